#include "tools/tabsmith/args.h"

#include <charconv>

namespace tabsmith_cli {

std::optional<std::string> ParsedArgs::value(std::string_view name) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

ParsedArgs parseArgs(const Args& args, std::initializer_list<OptionSpec> options) {
    ParsedArgs parsed;
    auto find = [&](std::string_view name) -> const OptionSpec* {
        for (const OptionSpec& o : options)
            if (o.name == name) return &o;
        return nullptr;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            parsed.positional_.insert(parsed.positional_.end(), args.begin() + i + 1, args.end());
            break;
        }
        if (const OptionSpec* o = find(a)) {
            if (!o->takesValue) {
                parsed.values_[a] = "";
            } else {
                if (i + 1 >= args.size()) throw Usage(a + " needs a value");
                parsed.values_[a] = args[++i];
            }
            continue;
        }
        const std::size_t eq = a.find('=');
        if (eq != std::string::npos && a.size() > 1 && a[0] == '-') {
            if (const OptionSpec* o = find(std::string_view(a).substr(0, eq));
                o != nullptr && o->takesValue) {
                parsed.values_[a.substr(0, eq)] = a.substr(eq + 1);
                continue;
            }
        }
        if (a.size() > 1 && a[0] == '-' && eq == std::string::npos) throw Usage("unknown option " + a);
        parsed.positional_.push_back(a);
    }
    return parsed;
}

int levelArgument(const std::string& text) {
    int level = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), level);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw Usage("the table level must be a number, not \"" + text + "\"");
    return level;
}

}  // namespace tabsmith_cli
