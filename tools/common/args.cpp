/*
 * Splits a command's arguments into positional arguments, option values and a help flag, checking
 * them against the given option specs and throwing UsageError on misuse. value() then looks up a
 * parsed option by name.
 */
#include "tools/common/args.h"

namespace talvik::tools {

std::optional<std::string> ParsedArgs::value(std::string_view name) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

ParsedArgs parseArgs(const Args& args, std::initializer_list<OptionSpec> options, ArgRules rules) {
    ParsedArgs parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "--" ends option parsing, and everything after it is positional.
        if (arg == "--") {
            parsed.positional_.insert(parsed.positional_.end(), args.begin() + std::ptrdiff_t(i) + 1, args.end());
            break;
        }
        // A lone "-" and any word not starting with '-' are positional.
        if (arg.size() < 2 || arg[0] != '-') {
            parsed.positional_.push_back(arg);
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            parsed.help_ = true;
            continue;
        }
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const OptionSpec* spec = nullptr;
        // If names repeat in the specs, the last match wins.
        for (const OptionSpec& o : options)
            if (o.name == name) spec = &o;
        if (eq != std::string::npos && !(spec && spec->takesValue)) {
            // With this rule, "--name=x" for an unknown option or one that takes no value is kept
            // as a positional argument instead of failing.
            if (rules.unknownWithEqualsIsPositional) {
                parsed.positional_.push_back(arg);
                continue;
            }
            if (spec) throw UsageError("option " + name + " takes no value");
        }
        if (!spec) throw UsageError("unknown option " + name);
        // A repeated option throws unless lastOfRepeatsCounts is set, in which case the later
        // value overwrites the earlier one.
        if (parsed.values_.contains(name) && !rules.lastOfRepeatsCounts)
            throw UsageError("option " + name + " given twice");
        std::string value;
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
        } else if (spec->takesValue) {
            if (i + 1 >= args.size()) throw UsageError("option " + name + " needs a value");
            value = args[++i];
        }
        // An option that takes no value is stored as an empty string, so value() returns "" for it
        // rather than nullopt.
        parsed.values_[name] = std::move(value);
    }
    return parsed;
}

}  // namespace talvik::tools
