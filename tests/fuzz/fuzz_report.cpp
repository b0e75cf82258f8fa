// Report files: the header, the record chain and every page, compressed or not, as the viewer
// loads and pages through them.

#include <cstdint>
#include <fstream>

#include "platform/core/error.h"
#include "reportstore/qrpagelist.h"
#include "tests/fuzz/unpack.h"
#include "tests/support/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const talvik::test::TempDir folder("talvik-fuzz");
    const std::string path = folder.path() + "/r.qrp";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    try {
        talvik::TQRPageList list;
        list.LoadFromFile(path);
        for (int32_t n = 1; n <= list.PageCount(); ++n) list.GetPage(n);
        for (int32_t n = list.PageCount(); n >= 1; --n) list.GetPage(n);
    } catch (const talvik::Error&) {
    }
    return 0;
}
