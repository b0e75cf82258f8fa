#include "tools/qrptool/args.h"

#include <iostream>

namespace qrptool {

std::optional<std::string> ParsedArgs::value(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void usageError(const std::string& message) {
    throw talvik::Error(talvik::Error::Kind::Invalid, message);
}

ParsedArgs parseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& options) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.positional_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            parsed.help_ = true;
            continue;
        }
        // "--name=value" is accepted for options that take a value.
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& o : options)
            if (o.name == name) spec = &o;
        if (!spec) usageError("unknown option " + name);
        if (parsed.values_.count(name)) usageError("option " + name + " given twice");
        if (!spec->takesValue) {
            if (inlineValue) usageError("option " + name + " takes no value");
            parsed.values_[name] = "";
        } else if (inlineValue) {
            parsed.values_[name] = *inlineValue;
        } else {
            if (i + 1 >= args.size()) usageError("option " + name + " needs a value");
            parsed.values_[name] = args[++i];
        }
    }
    return parsed;
}

void expectPositional(const ParsedArgs& parsed, size_t min, size_t max) {
    size_t n = parsed.positional().size();
    if (n < min) usageError(min == 1 && max == 1 ? "missing file argument" : "missing arguments");
    if (n > max) usageError("unexpected argument " + parsed.positional()[max]);
}

void printHelp(const std::string& text) {
    std::cout << text;
}

}  // namespace qrptool
