#pragma once
// Conversions of the exports' UTF-16 arguments.

#include <optional>
#include <string>

namespace talvik::tabsmith {

// UTF-8 of a zero-terminated UTF-16 string; nothing for a null pointer or an unpaired surrogate.
std::optional<std::string> utf8FromUtf16(const char16_t* text);

// Number of characters of text when every one of them exists in Windows-1252 (the character set
// of the suite's tables and passwords); nothing when one does not.
std::optional<std::size_t> windows1252Length(const char16_t* text);

// text (UTF-8) as a text field of the suite's tables can hold it: every character that Windows-1252
// does not have (and every byte that is no UTF-8) becomes '?', and the result is cut to maxChars
// characters.
std::string fitWindows1252(const std::string& text, std::size_t maxChars);

// The first maxChars characters of UTF-8 text (whole characters, never a split sequence).
std::string truncateUtf8(const std::string& text, std::size_t maxChars);

}  // namespace talvik::tabsmith
