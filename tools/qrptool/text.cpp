// qrptool text: the text of each page's text-output records, one record per line, pages
// separated by a form feed.

#include <QString>
#include <cstdint>
#include <iostream>

#include "platform/metafile/pagetext.h"
#include "tools/qrptool/args.h"
#include "tools/qrptool/commands.h"
#include "tools/qrptool/pages.h"

namespace qrptool {

int runText(const Args& args) {
    ParsedArgs parsed = parseArgs(args, {{"--pages", true}});
    if (parsed.help()) {
        printHelp(
            "usage: qrptool text IN... [--pages A-B]\n\n"
            "Prints the text of every text-output record of each page of IN (a report file, or\n"
            ".emf files: one page each, in the order given), one record per line in UTF-8; a\n"
            "form feed separates the pages.\n"
            "A page that cannot be read is named on standard error and left empty; the others\n"
            "are printed, and the exit status is 1.\n");
        return 0;
    }
    expectPositional(parsed, 1, SIZE_MAX);
    PageSource source(parsed.positional());
    auto [first, last] = pageRange(parsed.value("--pages"), std::max(source.count(), 1));
    if (source.count() < 1) return 0;
    bool anyError = false;
    source.each<std::string>(
        first, last,
        [](int32_t n, std::unique_ptr<talvik::Metafile> page) {
            std::string text;
            onPage(n, [&] {
                talvik::forEachPageText(*page, [&](QStringView record) {
                    text += record.toString().toStdString();
                    text += '\n';
                    return true;
                });
            });
            return text;
        },
        [&](talvik::TQRPageResult<std::string>& result) {
            // A page that cannot be read stays in the output as an empty page, so the form feeds
            // still count the pages.
            if (result.page > first) std::cout << '\f';
            if (result.error) {
                std::cout.flush();
                reportError("text", result.error);
                anyError = true;
            } else if (result.value) {
                std::cout << *result.value;
            }
            return true;
        });
    std::cout.flush();
    return anyError ? 1 : 0;
}

}  // namespace qrptool
