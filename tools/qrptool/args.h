#pragma once
// How every qrptool command reads its arguments: the shared reader (tools/common/args.h) with its
// strict rules, so that anything a command does not know is a usage error with a one-line
// message, which main() prints before exiting with status 1.

#include <cstddef>
#include <string>

#include "tools/common/args.h"

namespace qrptool {

using talvik::tools::OptionSpec;
using talvik::tools::ParsedArgs;

// An option given twice is an error; "-h" and "--help" set help().
inline ParsedArgs parseArgs(const talvik::tools::Args& args, std::initializer_list<OptionSpec> options) {
    return talvik::tools::parseArgs(args, options);
}

// Throws a usage error unless the count of positional arguments is within [min, max].
void expectPositional(const ParsedArgs& parsed, std::size_t min, std::size_t max);

[[noreturn]] void usageError(const std::string& message);

// Prints a command's help text (usage line first) on standard output.
void printHelp(const std::string& text);

}  // namespace qrptool
