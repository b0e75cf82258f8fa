#include "tools/qrptool/report.h"

#include "platform/core/error.h"

namespace qrptool {

std::unique_ptr<talvik::TQRPageList> loadReport(const std::string& path) {
    auto list = std::make_unique<talvik::TQRPageList>();
    try {
        list->LoadFromFile(path);
    } catch (const talvik::Error& e) {
        std::string what = e.what();
        if (what.find(path) != std::string::npos) throw;
        throw talvik::Error(e.kind(), path + ": " + what);
    }
    return list;
}

}  // namespace qrptool
