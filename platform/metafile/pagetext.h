#pragma once
// The text a page draws, read from its text-output records without drawing anything, and the page
// search over it. Text is compared in Unicode: EXTTEXTOUTW strings are UTF-16 as stored (surrogate
// pairs stay whole), EXTTEXTOUTA strings are decoded from the character set of the font selected
// when the record is reached (Western, Windows-1252, when the font names none or no font is
// selected). Fonts are followed through EXTCREATEFONTINDIRECTW, SELECTOBJECT, DELETEOBJECT and
// SAVEDC/RESTOREDC.

#include <QString>
#include <QStringView>
#include <functional>

#include "platform/metafile/metafile.h"

namespace talvik {

// Calls visit with the text of each EXTTEXTOUTW/A record in order until it returns false. A record
// whose string does not lie wholly inside it gives no text and is passed over. Throws "Metadatei
// ist ungültig" for a broken record frame, as the record reader does.
void forEachPageText(const Metafile& page, const std::function<bool(QStringView text)>& visit);

// Whether one text-output record of the page holds text as a contiguous run. Without matchCase
// both sides are compared case-folded by Unicode's rules. An empty text occurs nowhere; a phrase
// the page drew with several records is not found. The walk stops at the first match.
bool PageContainsText(const QString& text, const Metafile& page, bool matchCase);

// The Unicode text of 8-bit characters drawn in a font of the GDI character set charSet
// (ANSI_CHARSET 0, RUSSIAN_CHARSET 204, SHIFTJIS_CHARSET 128, ...). Sets without a code page of
// their own (DEFAULT, SYMBOL, and unknown values) read as Windows-1252.
QString decodeAnsiText(const uint8_t* chars, uint32_t count, uint8_t charSet);

}  // namespace talvik
