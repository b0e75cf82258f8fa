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

// The first maxChars characters of UTF-8 text (whole characters, never a split sequence).
std::string truncateUtf8(const std::string& text, std::size_t maxChars);

}  // namespace talvik::tabsmith
