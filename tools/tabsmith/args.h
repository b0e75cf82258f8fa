#pragma once
// How every tabsmith command reads its arguments: the shared reader (tools/common/args.h), where
// an option given twice counts with its last value and an argument that holds a '=' without
// being an option with a value is positional (insert's FIELD=VALUE). A command line that does
// not fit is thrown as Usage, which main() prints with a pointer to --help before it exits with
// status 2.

#include <initializer_list>
#include <string>

#include "tools/common/args.h"

namespace tabsmith_cli {

using Usage = talvik::tools::UsageError;
using talvik::tools::Args;
using talvik::tools::OptionSpec;
using talvik::tools::ParsedArgs;

inline ParsedArgs parseArgs(const Args& args, std::initializer_list<OptionSpec> options) {
    return talvik::tools::parseArgs(args, options,
                                    {.lastOfRepeatsCounts = true, .unknownWithEqualsIsPositional = true});
}

// A table level given on the command line: a whole number, nothing else.
int levelArgument(const std::string& text);

}  // namespace tabsmith_cli
