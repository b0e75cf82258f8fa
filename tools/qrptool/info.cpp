/*
 * Implements qrptool info: loads one report file, reads its page count, compression flag, header
 * size and stream size, and deduces orientation and paper size from page 1 the way the viewer
 * does. The result is printed either as one JSON object built by hand, with every string going
 * through jsonString, or as aligned text lines.
 */
#include <iostream>
#include <optional>
#include <string>

#include "reportstore/qrprinter.h"
#include "tools/common/json_text.h"
#include "tools/qrptool/args.h"
#include "tools/qrptool/commands.h"
#include "tools/qrptool/report.h"

namespace qrptool {

using talvik::tools::jsonString;

int runInfo(const Args& args) {
    ParsedArgs parsed = parseArgs(args, {{"--json", false}});
    if (parsed.help()) {
        printHelp(
            "usage: qrptool info FILE [--json]\n\n"
            "Prints the page count, whether the pages are compressed, the size of the file header, and the\n"
            "orientation and paper size the viewer deduces from the first page.\n"
            "  --json   print one JSON object: file, pages, compressed, header_size, size,\n"
            "           orientation, paper_size, paper_name (null for a report without pages)\n");
        return 0;
    }
    // Exactly one FILE; none, or a second one, is a usage error.
    expectPositional(parsed, 1, 1);
    const std::string& path = parsed.positional()[0];
    auto list = loadReport(path);
    int32_t headerSize = list->HeaderSize();
    int64_t size = list->Stream()->Size();
    // What the viewer deduces from page 1 when it loads the file, measured on a 96 dpi screen
    // and free of any printer's limits.
    std::optional<talvik::TQRPageShape> shape;
    if (list->PageCount() > 0)
        if (auto first = list->GetPage(1)) shape = talvik::DeducePageShape(*first, 96.0L / 254.0L);
    const char* orientation = !shape                                      ? nullptr
                              : shape->orientation == talvik::poLandscape ? "landscape"
                                                                          : "portrait";
    std::optional<talvik::TQRPaperSize> paper;
    // The last candidate is the one reported; a shape with no candidates leaves the paper unknown
    // while the orientation is still printed.
    if (shape && !shape->candidates.empty()) paper = shape->candidates.back();
    if (parsed.has("--json")) {
        // Numbers and booleans go out bare, text through jsonString, and anything unknown as the
        // literal null: a report of 0 pages gives null for orientation, paper_size and paper_name.
        std::cout << "{\"file\":" << jsonString(path) << ",\"pages\":" << list->PageCount()
                  << ",\"compressed\":" << (list->Compression() ? "true" : "false")
                  << ",\"header_size\":" << headerSize << ",\"size\":" << size
                  << ",\"orientation\":" << (orientation ? jsonString(orientation) : "null")
                  << ",\"paper_size\":" << (paper ? std::to_string(static_cast<int>(*paper)) : "null")
                  << ",\"paper_name\":" << (paper ? jsonString(talvik::paperInfo(*paper).name) : "null")
                  << "}\n";
    } else {
        // The text form shows the paper as its number followed by its name in parentheses, or "-"
        // when none was deduced.
        std::cout << "file:        " << path << "\n"
                  << "pages:       " << list->PageCount() << "\n"
                  << "compressed:  " << (list->Compression() ? "yes" : "no") << "\n"
                  << "header size: " << headerSize << "\n"
                  << "size:        " << size << " bytes\n"
                  << "orientation: " << (orientation ? orientation : "-") << "\n"
                  << "paper size:  "
                  << (paper ? std::to_string(static_cast<int>(*paper)) + " (" +
                                  talvik::paperInfo(*paper).name + ")"
                            : std::string("-"))
                  << "\n";
    }
    return 0;
}

}  // namespace qrptool
