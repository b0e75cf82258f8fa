/*
 * Helpers every qrptool command uses after parseArgs: a thrown usage error, a check on the count
 * of positional arguments, and help text on standard output.
 */
#include "tools/qrptool/args.h"

#include <iostream>

namespace qrptool {

void usageError(const std::string& message) {
    throw talvik::tools::UsageError(message);
}

void expectPositional(const ParsedArgs& parsed, std::size_t min, std::size_t max) {
    const std::size_t n = parsed.positional().size();
    if (n < min) usageError(min == 1 && max == 1 ? "missing file argument" : "missing arguments");
    // With max 2 and three positionals, positional()[2], the first one too many, is the one named.
    if (n > max) usageError("unexpected argument " + parsed.positional()[max]);
}

void printHelp(const std::string& text) {
    std::cout << text;
}

}  // namespace qrptool
