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

namespace {

void reportError(const std::exception& e) {
    std::string message = e.what();
    for (char& ch : message)
        if (ch == '\n' || ch == '\r') ch = ' ';
    std::cerr << "qrptool search: " << message << "\n";
}

}  // namespace

int runSearch(const Args& args) {
    bool anyError = false;
    std::vector<int32_t> found;
    bool json = false;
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
        const QString text = QString::fromLocal8Bit(parsed.positional()[1]);
        const bool matchCase = parsed.has("--match-case");
        PageSource source(parsed.positional()[0]);
        for (int32_t n = 1; n <= source.count(); ++n) {
            try {
                onPage(n, [&] {
                    std::unique_ptr<talvik::Metafile> page = source.page(n);
                    if (page && talvik::PageContainsText(text, *page, matchCase)) found.push_back(n);
                });
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {
                reportError(e);
                anyError = true;
            }
        }
    } catch (const std::exception& e) {
        reportError(e);
        return 2;
    }
    std::ostringstream out;
    if (json) {
        out << "{\"pages\":[";
        for (size_t i = 0; i < found.size(); ++i) out << (i ? "," : "") << found[i];
        out << "]}\n";
    } else {
        for (int32_t n : found) out << n << '\n';
    }
    std::cout << out.str() << std::flush;
    if (anyError) return 2;
    return found.empty() ? 1 : 0;
}

}  // namespace qrptool
