#pragma once
// The argument reader the commands (qrptool, tabsmith) share. A command names the options it
// takes (flags and options with a value), hands over the arguments that follow its name, and
// gets the positional ones in order. A command line that does not fit is thrown as UsageError,
// which each tool's main() prints in one line.

#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talvik::tools {

// A command line that does not fit.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The arguments after the command's name.
using Args = std::vector<std::string>;

struct OptionSpec {
    std::string_view name;  // as typed, such as "--json" or "-o"
    bool takesValue = false;
};

// Where the tools read a command line differently.
struct ArgRules {
    // An option given twice: the last one counts, or it is a usage error.
    bool lastOfRepeatsCounts = false;
    // An argument that starts with '-' and holds a '=' but is no option with a value (tabsmith
    // insert's FIELD=VALUE): positional, or an unknown option or a flag given a value.
    bool unknownWithEqualsIsPositional = false;
};

class ParsedArgs {
public:
    bool help() const { return help_; }
    bool has(std::string_view name) const { return values_.contains(name); }
    // The value of an option that takes one, if it was given.
    std::optional<std::string> value(std::string_view name) const;
    const std::vector<std::string>& positional() const { return positional_; }

private:
    friend ParsedArgs parseArgs(const Args&, std::initializer_list<OptionSpec>, ArgRules);
    bool help_ = false;
    std::map<std::string, std::string, std::less<>> values_;
    std::vector<std::string> positional_;
};

// "-h" and "--help" set help(). An option with a value takes the next argument, or is written
// NAME=VALUE. "--" ends the options; "-" alone is positional. Throws UsageError for an unknown
// option, a missing value, a flag given a value and (unless the rules allow it) an option given
// twice.
ParsedArgs parseArgs(const Args& args, std::initializer_list<OptionSpec> options, ArgRules rules = {});

}  // namespace talvik::tools
