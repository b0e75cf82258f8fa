#pragma once
// The small argument reader every qrptool command shares. A command declares the options it knows
// (flags and options that take a value), hands over its arguments, and gets the positional
// arguments in order. Anything it does not know is a usage error with a one-line message, which
// main() prints before exiting with status 1.

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/error.h"

namespace qrptool {

struct OptionSpec {
    std::string name;  // as typed, e.g. "--json" or "-o"
    bool takesValue = false;
};

class ParsedArgs {
public:
    bool help() const { return help_; }
    bool has(const std::string& name) const { return values_.count(name) != 0; }
    // The value of an option that takes one, if it was given.
    std::optional<std::string> value(const std::string& name) const;
    const std::vector<std::string>& positional() const { return positional_; }

private:
    friend ParsedArgs parseArgs(const std::vector<std::string>&, const std::vector<OptionSpec>&);
    bool help_ = false;
    std::map<std::string, std::string> values_;
    std::vector<std::string> positional_;
};

// "-h" and "--help" are always known. "--" ends the options; "-" alone is a positional argument.
// Throws talvik::Error(Invalid) for an unknown option, a missing value or a repeated option.
ParsedArgs parseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& options);

// Throws talvik::Error(Invalid) unless the count of positional arguments is within [min, max].
void expectPositional(const ParsedArgs& parsed, size_t min, size_t max);

[[noreturn]] void usageError(const std::string& message);

// Prints a command's help text (usage line first) on standard output.
void printHelp(const std::string& text);

}  // namespace qrptool
