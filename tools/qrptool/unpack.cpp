#include <cstdio>
#include <filesystem>
#include <iostream>

#include "platform/core/error.h"
#include "tools/qrptool/args.h"
#include "tools/qrptool/commands.h"
#include "tools/qrptool/report.h"

namespace qrptool {

int runUnpack(const Args& args) {
    ParsedArgs parsed = parseArgs(args, {{"-o", true}});
    if (parsed.help()) {
        printHelp(
            "usage: qrptool unpack FILE -o DIR\n\n"
            "Writes each page as DIR/page-0001.emf, DIR/page-0002.emf, ... byte for byte as stored.\n"
            "DIR is created if missing; files of the same names are replaced.\n");
        return 0;
    }
    expectPositional(parsed, 1, 1);
    std::optional<std::string> dir = parsed.value("-o");
    if (!dir || dir->empty()) usageError("missing -o DIR");
    auto list = loadReport(parsed.positional()[0]);

    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    if (ec) throw talvik::Error(talvik::Error::Kind::Io, "cannot create " + *dir + ": " + ec.message());
    for (int32_t n = 1; n <= list->PageCount(); ++n) {
        std::unique_ptr<talvik::Metafile> page = list->GetPage(n);
        char name[32];
        std::snprintf(name, sizeof name, "page-%04d.emf", int(n));
        std::string path = (std::filesystem::path(*dir) / name).string();
        talvik::TFileStream file(path, talvik::TFileStream::Mode::Create);
        page->saveToStream(file);
    }
    std::cout << list->PageCount() << (list->PageCount() == 1 ? " page" : " pages") << " written to " << *dir
              << "\n";
    return 0;
}

}  // namespace qrptool
