#include "tools/qrptool/pages.h"

#include <charconv>
#include <iostream>

#include "platform/core/error.h"
#include "platform/core/littleendian.h"
#include "platform/core/stream.h"
#include "tools/qrptool/args.h"
#include "tools/qrptool/report.h"

namespace qrptool {

namespace {
bool looksLikeEmf(const std::string& path) {
    talvik::TFileStream file(path, talvik::TFileStream::Mode::OpenRead);
    uint8_t head[44];
    if (file.Read(head, sizeof head) != int64_t(sizeof head)) return false;
    return talvik::readLE<uint32_t>(head) == talvik::EmfHeader::kType &&
           talvik::readLE<uint32_t>(head + 40) == talvik::EmfHeader::kSignature;
}
}  // namespace

PageSource::PageSource(const std::string& path) {
    if (looksLikeEmf(path)) {
        single_ = std::make_unique<talvik::Metafile>();
        try {
            single_->loadFromBytes(talvik::readWholeFile(path));
        } catch (const talvik::Error& e) {
            throw talvik::Error(e.kind(), path + ": " + e.what());
        }
    } else {
        report_ = loadReport(path);
    }
}

int32_t PageSource::count() const {
    return single_ ? 1 : report_->PageCount();
}

std::unique_ptr<talvik::Metafile> PageSource::page(int32_t n) {
    if (single_) return n == 1 ? std::make_unique<talvik::Metafile>(*single_) : nullptr;
    return report_->GetPage(n);
}

void reportError(const std::string& command, const std::exception_ptr& error) {
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        message = "out of memory";
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "unexpected error";
    }
    for (char& ch : message)
        if (ch == '\n' || ch == '\r') ch = ' ';
    std::cerr << "qrptool " << command << ": " << message << "\n";
}

std::pair<int32_t, int32_t> pageRange(const std::optional<std::string>& text, int32_t count) {
    if (!text) return {1, count};
    const std::string& s = *text;
    auto number = [&](std::string_view part, int32_t fallback) {
        if (part.empty()) return fallback;
        int32_t v = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
        if (ec != std::errc() || end != part.data() + part.size())
            usageError("bad page range " + s + " (use A-B)");
        return v;
    };
    size_t dash = s.find('-');
    int32_t a, b;
    if (dash == std::string::npos) {
        a = b = number(s, -1);
    } else {
        a = number(std::string_view(s).substr(0, dash), 1);
        b = number(std::string_view(s).substr(dash + 1), count);
    }
    if (s.empty() || a < 1 || b < a || b > count)
        usageError("page range " + s + " is outside the report's pages 1-" + std::to_string(count));
    return {a, b};
}

}  // namespace qrptool
