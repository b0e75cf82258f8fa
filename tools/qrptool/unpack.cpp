/*
 * Writes each page of one report file as its own numbered .emf file in a folder. The report is
 * loaded first, then the folder is made, then each page is saved through pageFile's name in page
 * order, and the total is printed.
 */
#include "platform/core/stream.h"
#include "reportstore/qrpagefeed.h"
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
    // An empty -o counts as missing.
    if (!dir || dir->empty()) usageError("missing -o DIR");
    auto list = loadReport(parsed.positional()[0]);

    // The folder is made only after the report has loaded, so a file that cannot be read leaves no
    // folder behind.
    makeFolder(*dir);
    // Pages are read and expanded ahead on every core and written here in order.
    talvik::forEachPageInOrder(*list, 1, list->PageCount(), [&](int32_t n, const talvik::Metafile& page) {
        talvik::TFileStream file(pageFile(*dir, n, "emf"), talvik::TFileStream::Mode::Create);
        page.saveToStream(file);
    });
    printWritten(list->PageCount(), *dir);
    return 0;
}

}  // namespace qrptool
