#pragma once
// The argument reader every tabsmith command shares. A command names the options it takes (flags
// and options with a value), hands over the arguments that follow its name, and gets the
// positional ones in order. A command line that does not fit is a Usage error, which main() prints
// with a pointer to --help before it exits with status 2.

#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tabsmith_cli {

// A command line that does not fit; main prints it with a pointer to --help.
struct Usage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The arguments after the command's name.
using Args = std::vector<std::string>;

struct OptionSpec {
    std::string_view name;  // as typed, such as "--json"
    bool takesValue = false;
};

class ParsedArgs {
public:
    bool has(std::string_view name) const { return values_.contains(name); }
    // The value of an option that takes one, if it was given.
    std::optional<std::string> value(std::string_view name) const;
    const std::vector<std::string>& positional() const { return positional_; }

private:
    friend ParsedArgs parseArgs(const Args&, std::initializer_list<OptionSpec>);
    std::map<std::string, std::string, std::less<>> values_;
    std::vector<std::string> positional_;
};

// An option with a value takes the next argument, or is written NAME=VALUE; given twice, the last
// one counts. "--" ends the options. Any other argument that starts with '-' is an unknown option,
// unless it holds a '=' (insert's FIELD=VALUE): that one is positional, as is "-" alone.
ParsedArgs parseArgs(const Args& args, std::initializer_list<OptionSpec> options);

// A table level given on the command line: a whole number, nothing else.
int levelArgument(const std::string& text);

}  // namespace tabsmith_cli
