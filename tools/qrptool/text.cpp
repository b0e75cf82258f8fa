// qrptool text: the text of each page's text-output records, one record per line, pages
// separated by a form feed.

#include <QString>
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
            "usage: qrptool text IN [--pages A-B]\n\n"
            "Prints the text of every text-output record of each page of IN (a report file or a\n"
            "single .emf), one record per line in UTF-8; a form feed separates the pages.\n");
        return 0;
    }
    expectPositional(parsed, 1, 1);
    PageSource source(parsed.positional()[0]);
    auto [first, last] = pageRange(parsed.value("--pages"), std::max(source.count(), 1));
    if (source.count() < 1) return 0;
    for (int32_t n = first; n <= last; ++n) {
        if (n > first) std::cout << '\f';
        std::unique_ptr<talvik::Metafile> page = source.page(n);
        onPage(n, [&] {
            talvik::forEachPageText(*page, [](QStringView text) {
                std::cout << text.toString().toStdString() << '\n';
                return true;
            });
        });
    }
    std::cout.flush();
    return 0;
}

}  // namespace qrptool
