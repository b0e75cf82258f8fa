#pragma once
// Text as a JSON string, for the commands that print JSON by hand (qrptool info, tabsmith dump)
// rather than through a document: the same bytes that Qt's JSON writer gives, so that output
// written either way reads alike.

#include <string>
#include <string_view>

namespace talvik::tools {

// Appends utf8 to out as a JSON string with its quotes: '"' and '\' escaped, the control
// characters as \b, \f, \n, \r, \t or \u00XX, everything else as it stands. Bytes that are not
// UTF-8 become U+FFFD, so the output is always valid JSON.
void appendJsonString(std::string& out, std::string_view utf8);

// utf8 as a JSON string with its quotes (see appendJsonString).
std::string jsonString(std::string_view utf8);

}  // namespace talvik::tools
