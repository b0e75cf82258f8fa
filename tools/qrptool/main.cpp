// qrptool: the report store on the command line. main() picks the command from the table below
// by its name, passes it the remaining arguments and turns any error it throws into one line on
// standard error and exit status 1. The commands live in their own files (info.cpp, verify.cpp,
// ...), share the argument reader in args.h and work through the page list of reportstore/.

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "tools/qrptool/commands.h"

namespace {

struct Command {
    const char* name;
    const char* summary;
    int (*run)(const qrptool::Args& args);
};

const Command kCommands[] = {
    {"info", "page count, compression and header size of a report file", qrptool::runInfo},
    {"verify", "walk every page and check links, page numbers and metafiles", qrptool::runVerify},
    {"pack", "make a report file from enhanced-metafile pages", qrptool::runPack},
    {"unpack", "write each page of a report file as an .emf file", qrptool::runUnpack},
    {"render", "draw pages as PNG images, one PDF document or SVG files", qrptool::runRender},
    {"text", "print the text of each page's text records", qrptool::runText},
    {"print", "print a report file on a CUPS printer queue", qrptool::runPrint},
    {"search", "list the pages that show a text (exit 0 found, 1 none, 2 error)", qrptool::runSearch},
};

void printUsage(std::ostream& out) {
    out << "usage: qrptool COMMAND [ARGS...]\n"
           "       qrptool COMMAND --help\n\n"
           "Reads, checks and writes .qrp report files.\n\ncommands:\n";
    for (const Command& c : kCommands) {
        std::string name = c.name;
        out << "  " << name << std::string(name.size() < 10 ? 10 - name.size() : 1, ' ') << c.summary << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.empty()) {
        std::cerr << "qrptool: missing command (try qrptool --help)\n";
        return 1;
    }
    const std::string& name = args.front();
    if (name == "--help" || name == "-h" || name == "help") {
        printUsage(std::cout);
        return 0;
    }
    for (const Command& c : kCommands) {
        if (name != c.name) continue;
        try {
            return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
        } catch (const std::bad_alloc&) {
            std::cerr << "qrptool " << name << ": out of memory\n";
        } catch (const std::exception& e) {
            std::string message = e.what();
            for (char& ch : message)
                if (ch == '\n' || ch == '\r') ch = ' ';
            std::cerr << "qrptool " << name << ": " << message << "\n";
        } catch (...) {
            std::cerr << "qrptool " << name << ": unexpected error\n";
        }
        return 1;
    }
    std::cerr << "qrptool: unknown command " << name << " (try qrptool --help)\n";
    return 1;
}
