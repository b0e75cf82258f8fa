#pragma once
// Windows symbol fonts (Symbol, Wingdings, Wingdings 2 and 3, Webdings) store their own codes,
// 0x20-0xFF, or U+F020-U+F0FF in wide strings, not characters. This machine has none of those
// fonts, so their codes are turned into the Unicode characters they show and drawn with a face
// that has them; search and the page's text see the same characters.

#include <QString>
#include <QStringView>
#include <cstdint>

#include "platform/metafile/records.h"

namespace talvik {

// The codes of one symbol font; nullptr for a face that is no symbol font we know.
using SymbolTable = const char32_t*;
SymbolTable symbolTableOf(QStringView face);

// The character a code unit of the font shows; 0 where it shows none we can name (drawn as an
// empty box, never as the letter of the code).
char32_t symbolCharacter(SymbolTable table, uint16_t unit);

// The text of a run in the font as it shows it; codes without a character become U+FFFD.
QString symbolText(SymbolTable table, const TextRun& run);

// The face symbol text is drawn with.
QString symbolFamily();

}  // namespace talvik
