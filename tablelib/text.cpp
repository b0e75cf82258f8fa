/*
 * Turns the exports' zero-terminated UTF-16 arguments into UTF-8 and fits text to what
 * Windows-1252 can hold. inWindows1252 is the one membership test, shared by windows1252Length and
 * fitWindows1252. fitWindows1252 hands only non-surrogate units to utf8FromUtf16, so the optional
 * it dereferences always has a value.
 */
#include "tablelib/text.h"

#include <QString>

namespace talvik::tabsmith {

namespace {

// Picks one to four bytes by the size of the code point; U+00E9 is below 0x800 and becomes 0xC3
// 0xA9 (0xC0 | 3, 0x80 | 0x29).
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The characters Windows-1252 puts in 0x80..0x9F (the rest of 0xA0..0xFF is Latin-1 itself).
constexpr char16_t kHighHalf[] = {u'€', u'‚', u'ƒ', u'„', u'…', u'†', u'‡', u'ˆ', u'‰',
                                  u'Š', u'‹', u'Œ', u'Ž', u'‘', u'’', u'“', u'”', u'•',
                                  u'–', u'—', u'˜', u'™', u'š', u'›', u'œ', u'ž', u'Ÿ'};

bool inWindows1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return true;
    for (char16_t h : kHighHalf)
        if (h == c) return true;
    return false;
}

}  // namespace

std::optional<std::string> utf8FromUtf16(const char16_t* text) {
    if (text == nullptr) return std::nullopt;
    std::string out;
    for (const char16_t* p = text; *p != 0; ++p) {
        char32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // The terminator 0 is below 0xDC00, so a high surrogate at the end fails here without
            // reading past the string. The pair 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200
            // = 0x1F600.
            if (p[1] < 0xDC00 || p[1] > 0xDFFF) return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::optional<std::size_t> windows1252Length(const char16_t* text) {
    if (text == nullptr) return std::nullopt;
    std::size_t n = 0;
    // Surrogates are never in the set, so each counted unit is one whole character.
    for (const char16_t* p = text; *p != 0; ++p, ++n)
        if (!inWindows1252(*p)) return std::nullopt;
    return n;
}

std::string fitWindows1252(const std::string& text, std::size_t maxChars) {
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    std::u16string fitted;
    for (qsizetype i = 0; i < decoded.size() && fitted.size() < maxChars; ++i) {
        const char16_t c = decoded[i].unicode();
        // A pair of surrogates is one character outside the code page: one '?'.
        if (QChar::isHighSurrogate(c) && i + 1 < decoded.size() && decoded[i + 1].isLowSurrogate()) ++i;
        // A lone surrogate, and the U+FFFD that QString puts for bytes that are no UTF-8, fail the
        // test and become '?'. Every unit in fitted is then a whole character, so its size counts
        // against maxChars.
        fitted += inWindows1252(c) && !QChar::isSurrogate(c) ? c : u'?';
    }
    return *utf8FromUtf16(fitted.c_str());
}

std::string truncateUtf8(const std::string& text, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // For "aé" (61 C3 A9) and maxChars 1, the byte C3 starts the second character, so the
            // result is "a". maxChars 0 gives an empty string.
            if (chars == maxChars) return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

}  // namespace talvik::tabsmith
