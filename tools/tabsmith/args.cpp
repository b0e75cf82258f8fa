/*
 * Reads a tabsmith table level as a whole number.
 */
#include "tools/tabsmith/args.h"

#include <charconv>

namespace tabsmith_cli {

int levelArgument(const std::string& text) {
    int level = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), level);
    // "4x" parses 4 but leaves "x", so the end check throws.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw Usage("the table level must be a number, not \"" + text + "\"");
    return level;
}

}  // namespace tabsmith_cli
