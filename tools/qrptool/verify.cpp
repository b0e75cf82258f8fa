/*
 * Checks a report file by loading it, fetching every page in order and then requiring that its
 * stream ends right after the last page; any fault is thrown, so "ok" is printed only when every
 * step passed.
 */
#include <iostream>

#include "platform/core/error.h"
#include "tools/qrptool/args.h"
#include "tools/qrptool/commands.h"
#include "tools/qrptool/report.h"

namespace qrptool {

int runVerify(const Args& args) {
    ParsedArgs parsed = parseArgs(args, {});
    if (parsed.help()) {
        printHelp(
            "usage: qrptool verify FILE\n\n"
            "Walks every page: checks each link, page number, page length and metafile header.\n"
            "Prints \"ok\" and exits 0, or prints the first fault and exits 1.\n");
        return 0;
    }
    expectPositional(parsed, 1, 1);
    const std::string& path = parsed.positional()[0];
    // Loading walks the whole chain once; fetching each page in order then decodes every body.
    auto list = loadReport(path);
    // The fetched page is discarded: GetPage is called only for the checks it makes while
    // decoding.
    for (int32_t n = 1; n <= list->PageCount(); ++n) list->GetPage(n);
    talvik::TQRStream& stream = *list->Stream();
    // Bytes left after the last page are a fault: a Size of 1000 with the Position at 960 reports
    // 40 bytes. A report with no pages skips this check.
    if (list->PageCount() > 0 && stream.Position() != stream.Size())
        throw talvik::Error(talvik::Error::Kind::Corrupt,
                            "damaged report file: " + path + ": " +
                                std::to_string(stream.Size() - stream.Position()) +
                                " bytes follow the last page " + std::to_string(list->PageCount()));
    std::cout << "ok\n";
    return 0;
}

}  // namespace qrptool
