#include <iostream>
#include <string>

#include "tools/qrptool/args.h"
#include "tools/qrptool/commands.h"
#include "tools/qrptool/report.h"

namespace qrptool {

namespace {

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    static const char* hex = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += char(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace

int runInfo(const Args& args) {
    ParsedArgs parsed = parseArgs(args, {{"--json", false}});
    if (parsed.help()) {
        printHelp(
            "usage: qrptool info FILE [--json]\n\n"
            "Prints the page count, whether the pages are compressed, and the size of the file header.\n"
            "  --json   print one JSON object: file, pages, compressed, header_size, size\n");
        return 0;
    }
    expectPositional(parsed, 1, 1);
    const std::string& path = parsed.positional()[0];
    auto list = loadReport(path);
    int32_t headerSize = list->HeaderSize();
    int64_t size = list->Stream()->Size();
    if (parsed.has("--json")) {
        std::cout << "{\"file\":" << jsonString(path) << ",\"pages\":" << list->PageCount()
                  << ",\"compressed\":" << (list->Compression() ? "true" : "false")
                  << ",\"header_size\":" << headerSize << ",\"size\":" << size << "}\n";
    } else {
        std::cout << "file:        " << path << "\n"
                  << "pages:       " << list->PageCount() << "\n"
                  << "compressed:  " << (list->Compression() ? "yes" : "no") << "\n"
                  << "header size: " << headerSize << "\n"
                  << "size:        " << size << " bytes\n";
    }
    return 0;
}

}  // namespace qrptool
