#include "tools/qrptool/report.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "platform/core/error.h"

namespace qrptool {

void rethrowNaming(const std::string& path, const talvik::Error& e) {
    std::string what = e.what();
    if (what.find(path) != std::string::npos) throw e;
    throw talvik::Error(e.kind(), path + ": " + what);
}

std::unique_ptr<talvik::TQRPageList> loadReport(const std::string& path) {
    auto list = std::make_unique<talvik::TQRPageList>();
    try {
        list->LoadFromFile(path);
    } catch (const talvik::Error& e) {
        rethrowNaming(path, e);
    }
    return list;
}

void makeFolder(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw talvik::Error(talvik::Error::Kind::Io, "cannot create " + dir + ": " + ec.message());
}

std::string pageFile(const std::string& dir, int32_t n, const char* ext) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%04d.%s", int(n), ext);
    return (std::filesystem::path(dir) / name).string();
}

void printWritten(int32_t pages, const std::string& where) {
    std::cout << pages << (pages == 1 ? " page" : " pages") << " written to " << where << "\n";
}

}  // namespace qrptool
