#pragma once
// Shared pieces of the printer-object tests (their Qt application comes from talvik_test_gui):
// hand-built metafile pages of a given frame, report files made with the page list, and a scripted
// printer installed as the application's printer for one test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/metafile/metafile.h"
#include "platform/printing/scriptedprinter.h"
#include "reportstore/qrpagelist.h"
#include "reportstore/qrstream.h"
#include "tests/support/bytes.h"
#include "tests/support/temp_dir.h"

namespace talvik::testing {

// An enhanced metafile of a header and an end record whose frame is widthMm x heightMm, recorded
// on a reference device of dpi dots per inch (96: the screen the report was made on).
inline Metafile pageOfSize(double widthMm, double heightMm, int dpi = 96) {
    std::vector<uint8_t> bytes(108, 0);
    auto put = [&](size_t offset, int32_t value) { test::put32(bytes, offset, uint32_t(value)); };
    const int32_t frameRight = static_cast<int32_t>(widthMm * 100.0 + 0.5);
    const int32_t frameBottom = static_cast<int32_t>(heightMm * 100.0 + 0.5);
    put(0, 1);                                            // EMR_HEADER
    put(4, 88);                                           // header size
    put(16, static_cast<int32_t>(widthMm / 25.4 * dpi));  // bounds
    put(20, static_cast<int32_t>(heightMm / 25.4 * dpi));
    put(32, frameRight);  // frame in 0.01 mm
    put(36, frameBottom);
    put(40, 0x464D4520);  // " EMF"
    put(44, 0x10000);
    put(48, 108);       // whole size
    put(52, 2);         // records
    put(72, dpi * 10);  // reference device: 10 inches square
    put(76, dpi * 10);
    put(80, 254);
    put(84, 254);
    put(88, 14);  // EMR_EOF
    put(92, 20);
    put(104, 20);
    Metafile page;
    page.loadFromBytes(std::move(bytes));
    return page;
}

// Writes a report file whose pages have the given sizes in millimetres.
inline void writeReport(const std::string& path, const std::vector<std::pair<double, double>>& pages,
                        bool compression = false, int dpi = 96) {
    TQRPageList list;
    list.SetStream(std::make_unique<TQRStream>(1000000));
    list.SetCompression(compression);
    for (const auto& [w, h] : pages) list.AddPage(pageOfSize(w, h, dpi));
    list.Finish();
    list.SaveToFile(path);
}

inline std::vector<uint8_t> fileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

using test::TempDir;

// The scripted standard printer both test files start from.
inline ScriptedPrinter::Printer laser() {
    return ScriptedPrinter::standardPrinter("Laser");
}

// Installs a scripted printer as the application's printer for the lifetime of the object.
class ScopedPrinter {
public:
    explicit ScopedPrinter(std::vector<ScriptedPrinter::Printer> printers) {
        auto device = std::make_unique<ScriptedPrinter>(std::move(printers));
        device_ = device.get();
        previous_ = setApplicationPrinter(std::move(device));
    }
    ~ScopedPrinter() { setApplicationPrinter(std::move(previous_)); }
    ScriptedPrinter& operator*() { return *device_; }
    ScriptedPrinter* operator->() { return device_; }

private:
    ScriptedPrinter* device_;
    std::unique_ptr<PrinterDevice> previous_;
};

}  // namespace talvik::testing
