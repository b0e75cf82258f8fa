#pragma once
// Byte-level encodings of Paradox files: little-endian header words, the big-endian "key"
// encoding of field values (memcmp order equals value order), dates, BCD and code pages.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/dbengine/definitions.h"

namespace talvik {

// Field type codes of the field descriptors.
enum FieldCode : uint8_t {
    pxAlpha = 0x01,
    pxDate = 0x02,
    pxShort = 0x03,
    pxLong = 0x04,
    pxMoney = 0x05,
    pxNumber = 0x06,
    pxLogical = 0x09,
    pxMemo = 0x0C,
    pxBlob = 0x0D,
    pxFmtMemo = 0x0E,
    pxOle = 0x0F,
    pxGraphic = 0x10,
    pxTime = 0x14,
    pxTimestamp = 0x15,
    pxAutoInc = 0x16,
    pxBCD = 0x17,
    pxBytes = 0x18,
};

bool isKnownFieldCode(uint8_t code);
bool isBlobCode(uint8_t code);
// Bytes a field takes in the record; BCD always 17 whatever its size byte says.
int storedWidth(uint8_t code, uint8_t size);
TFieldType fieldTypeOfCode(uint8_t code);

inline uint16_t getLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t getLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void putLE16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Integers: big-endian with the sign bit inverted; all zero bytes mean blank.
void encodeInt16(uint8_t* p, int16_t v);
int16_t decodeInt16(const uint8_t* p);
void encodeInt32(uint8_t* p, int32_t v);
int32_t decodeInt32(const uint8_t* p);
// Doubles: big-endian; non-negative values get the top bit set, negative ones are inverted.
void encodeDouble(uint8_t* p, double v);
double decodeDouble(const uint8_t* p);
bool isBlank(const uint8_t* p, int width);

// Day number with 0001-01-01 = 1.
int32_t dayNumber(Date d);
Date dateFromDayNumber(int32_t n);
constexpr int64_t kMsPerDay = 86'400'000;

// BCD with 'decimals' fraction digits. Text form: optional '-', digits, optional '.' digits.
void encodeBCD(uint8_t* p, int decimals, std::string_view text);
std::string decodeBCD(const uint8_t* p);

// Text conversion between UTF-8 and a table's code page (1252 unless the file says 437/850).
// Throws Invalid naming 'what' when a character has no byte in the code page.
std::string toCodePage(std::string_view utf8, uint16_t codePage, std::string_view what);
std::string fromCodePage(std::string_view bytes, uint16_t codePage);
// Upper-case folding of one code-page byte, for case-insensitive index order.
uint8_t foldCase(uint8_t c, uint16_t codePage);

}  // namespace talvik
