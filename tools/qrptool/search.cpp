// qrptool search: the pages whose text holds a given text, found as the preview's search finds
// them (the same PageContainsText). Exit status as grep's: 0 when a page matches, 1 when none
// does, 2 on any error.

#include <QString>
#include <iostream>
#include <sstream>

#include "platform/metafile/pagetext.h"
#include "tools/qrptool/args.h"
#include "tools/qrptool/commands.h"
#include "tools/qrptool/pages.h"

namespace qrptool {

int runSearch(const Args& args) {
    bool anyError = false;
    std::vector<int32_t> found;
    bool json = false;
    // Any exception from the arguments, opening the file or the walk ends the command with status
    // 2 before anything is printed; a fault in one page arrives instead as result.error, and the
    // other pages are still searched.
    try {
        ParsedArgs parsed = parseArgs(args, {{"--match-case", false}, {"--json", false}});
        if (parsed.help()) {
            printHelp(
                "usage: qrptool search FILE TEXT [--match-case] [--json]\n\n"
                "Prints the numbers of the pages of FILE (a report file or a single .emf) that show\n"
                "TEXT within one text record, one per line, as the viewer's search finds them.\n"
                "Letter case is ignored unless --match-case is given.\n"
                "  --json   print {\"pages\":[...]} instead\n"
                "Exit status: 0 when a page matches, 1 when none does, 2 on an error (an\n"
                "unreadable page is reported and searched no further; the other pages are).\n");
            return 0;
        }
        expectPositional(parsed, 2, 2);
        json = parsed.has("--json");
        // The search text is decoded from the locale's encoding, as the command line gives it.
        const QString text = QString::fromLocal8Bit(parsed.positional()[1]);
        const bool matchCase = parsed.has("--match-case");
        PageSource source({parsed.positional()[0]});
        // Pages 1 to count are searched. The first lambda yields a page's hit, and the second
        // receives it with its page number or with its error.
        source.each<bool>(
            1, source.count(),
            [&](int32_t n, std::unique_ptr<talvik::Metafile> page) {
                bool hit = false;
                onPage(n, [&] { hit = talvik::PageContainsText(text, *page, matchCase); });
                return hit;
            },
            [&](talvik::TQRPageResult<bool>& result) {
                if (result.error) {
                    reportError("search", result.error);
                    anyError = true;
                } else if (result.value.value_or(false)) {
                    found.push_back(result.page);
                }
                return true;
            });
    } catch (...) {
        reportError("search", std::current_exception());
        return 2;
    }
    // The whole output is built first and written at once with a flush.
    std::ostringstream out;
    if (json) {
        out << "{\"pages\":[";
        // For hits on pages 2 and 5 this prints {"pages":[2,5]}; for no hits it prints
        // {"pages":[]}.
        for (size_t i = 0; i < found.size(); ++i) out << (i ? "," : "") << found[i];
        out << "]}\n";
    } else {
        for (int32_t n : found) out << n << '\n';
    }
    std::cout << out.str() << std::flush;
    // An error outranks matches: status 2 even when pages were found, though they are still
    // printed.
    if (anyError) return 2;
    return found.empty() ? 1 : 0;
}

}  // namespace qrptool
