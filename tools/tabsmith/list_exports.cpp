// tabsmith list-exports: the library's export table, the suite's numbering included.

#include <cstddef>
#include <iostream>

#include "tabsmith.h"
#include "tools/tabsmith/commands.h"

namespace tabsmith_cli {

int runListExports(const Args& args) {
    if (!parseArgs(args, {}).positional().empty()) throw Usage("list-exports takes no arguments");
    std::size_t count = 0;
    const TabsmithExport* exports = TabsmithExports(&count);
    // The third column said whether a build carried the export; every build carries them all, and
    // the column stays for the scripts that read it.
    for (std::size_t i = 0; i < count; ++i)
        std::cout << exports[i].name << "\t" << exports[i].ordinal << "\tyes\n";
    return 0;
}

}  // namespace tabsmith_cli
