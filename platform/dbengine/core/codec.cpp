/*
 * Tells field type codes apart and gives their record widths, and converts values between native
 * form and the bytes of a record or header: sign-flipped big-endian integers and doubles whose
 * byte order is their value order, day numbers, packed BCD and code-page text. The functions share
 * no state except the case-folding tables, which are built once at static initialisation. Encoders
 * write into caller buffers that must hold the field's stored width.
 */
#include "platform/dbengine/core/codec.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "platform/core/error.h"
#include "platform/dbengine/core/codepages.h"

namespace talvik {

// Accepts exactly the codes the FieldCode enum lists; anything else is unknown.
bool isKnownFieldCode(uint8_t code) {
    switch (code) {
        case pxAlpha:
        case pxDate:
        case pxShort:
        case pxLong:
        case pxMoney:
        case pxNumber:
        case pxLogical:
        case pxMemo:
        case pxBlob:
        case pxFmtMemo:
        case pxOle:
        case pxGraphic:
        case pxTime:
        case pxTimestamp:
        case pxAutoInc:
        case pxBCD:
        case pxBytes:
            return true;
        default:
            return false;
    }
}

bool isBlobCode(uint8_t code) {
    return code == pxMemo || code == pxBlob || code == pxFmtMemo || code == pxOle || code == pxGraphic;
}

// Fixed-size types ignore the size byte. BCD's 17 is one sign-and-decimals byte plus 16 bytes of
// two digits each, as encodeBCD writes them. Alpha, the blob types and Bytes take their declared
// size.
int storedWidth(uint8_t code, uint8_t size) {
    switch (code) {
        case pxDate:
        case pxLong:
        case pxTime:
        case pxAutoInc:
            return 4;
        case pxShort:
            return 2;
        case pxMoney:
        case pxNumber:
        case pxTimestamp:
            return 8;
        case pxLogical:
            return 1;
        case pxBCD:
            return 17;
        default:
            return size;
    }
}

TFieldType fieldTypeOfCode(uint8_t code) {
    switch (code) {
        case pxAlpha:
            return TFieldType::ftString;
        case pxDate:
            return TFieldType::ftDate;
        case pxShort:
            return TFieldType::ftSmallint;
        case pxLong:
            return TFieldType::ftInteger;
        case pxMoney:
            return TFieldType::ftCurrency;
        case pxNumber:
            return TFieldType::ftFloat;
        case pxLogical:
            return TFieldType::ftBoolean;
        case pxMemo:
            return TFieldType::ftMemo;
        case pxBlob:
            return TFieldType::ftBlob;
        case pxFmtMemo:
            return TFieldType::ftFmtMemo;
        case pxOle:
            return TFieldType::ftParadoxOle;
        case pxGraphic:
            return TFieldType::ftGraphic;
        case pxTime:
            return TFieldType::ftTime;
        case pxTimestamp:
            return TFieldType::ftDateTime;
        case pxAutoInc:
            return TFieldType::ftAutoInc;
        case pxBCD:
            return TFieldType::ftBCD;
        case pxBytes:
            return TFieldType::ftBytes;
        default:
            return TFieldType::ftUnknown;
    }
}

// Flipping the sign bit makes unsigned byte order match signed order. For example, 1 becomes 80 01
// and -1 becomes 7F FF, so -1 sorts first under memcmp. All-zero bytes, the blank, sit below
// -32768's encoding, which is 00 00 ^ ... i.e. exactly -32768.
void encodeInt16(uint8_t* p, int16_t v) {
    uint16_t u = static_cast<uint16_t>(v) ^ 0x8000u;
    p[0] = static_cast<uint8_t>(u >> 8);
    p[1] = static_cast<uint8_t>(u);
}
int16_t decodeInt16(const uint8_t* p) {
    uint16_t u = static_cast<uint16_t>((p[0] << 8) | p[1]) ^ 0x8000u;
    return static_cast<int16_t>(u);
}
void encodeInt32(uint8_t* p, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v) ^ 0x80000000u;
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (24 - 8 * i));
}
int32_t decodeInt32(const uint8_t* p) {
    uint32_t u = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                 (static_cast<uint32_t>(p[2]) << 8) | p[3];
    return static_cast<int32_t>(u ^ 0x80000000u);
}
void encodeDouble(uint8_t* p, double v) {
    uint64_t u = std::bit_cast<uint64_t>(v);
    if (std::signbit(v) && v != 0.0)
        u = ~u;
    else
        u = (u & ~(uint64_t{1} << 63)) | (uint64_t{1} << 63);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(u >> (56 - 8 * i));
}
// Reverses encodeDouble: a set top bit marks a non-negative value. A -0.0 that was written comes
// back as +0.0.
double decodeDouble(const uint8_t* p) {
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u = (u << 8) | p[i];
    if (u & (uint64_t{1} << 63))
        u &= ~(uint64_t{1} << 63);
    else
        u = ~u;
    return std::bit_cast<double>(u);
}
// Equal neighbouring bytes plus a zero first byte means every byte is zero. A width of 1 compares
// no bytes, so only p[0] decides.
bool isBlank(const uint8_t* p, int width) {
    // A zero first byte and every byte equal to the next: memcmp does that a vector at a time,
    // which counts when every field of a wide record is checked (copying, writing).
    return width <= 0 || (p[0] == 0 && std::memcmp(p, p + 1, static_cast<size_t>(width - 1)) == 0);
}

// The sys_days epoch, 1970-01-01, is day 719163 when 0001-01-01 is day 1.
int32_t dayNumber(Date d) {
    return static_cast<int32_t>(std::chrono::sys_days(d).time_since_epoch().count() + 719163);
}
Date dateFromDayNumber(int32_t n) {
    return Date(std::chrono::sys_days(std::chrono::days(static_cast<int64_t>(n) - 719163)));
}

// Extra fraction digits are cut off, not rounded, and a comma works as the point. For example,
// decimals 2 and "-12.5" give digits ...1250 padded to 32, p[0]=0x42, and inverted nibbles, so the
// last two bytes are ED AF and the leading zero bytes are FF.
void encodeBCD(uint8_t* p, int decimals, std::string_view text) {
    if (decimals < 0 || decimals > 32) throw Error(Error::Kind::Invalid, "BCD decimals out of range");
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::string intPart, fracPart;
    size_t dot = text.find_first_of(".,");
    intPart = std::string(text.substr(0, dot));
    if (dot != std::string_view::npos) fracPart = std::string(text.substr(dot + 1));
    for (char c : intPart + fracPart)
        if (c < '0' || c > '9')
            throw Error(Error::Kind::Invalid, "not a decimal number: " + std::string(text));
    while (intPart.size() > 1 && intPart[0] == '0') intPart.erase(0, 1);
    if (fracPart.size() > static_cast<size_t>(decimals)) fracPart.resize(static_cast<size_t>(decimals));
    fracPart.append(static_cast<size_t>(decimals) - fracPart.size(), '0');
    std::string digits = intPart + fracPart;
    // Integer digits plus decimals must fit in 32 digits; leading zeros were stripped first so
    // they do not count.
    if (digits.size() > 32) throw Error(Error::Kind::Invalid, "decimal number too long for a BCD field");
    digits.insert(0, 32 - digits.size(), '0');
    bool zero = digits.find_first_not_of('0') == std::string::npos;
    // Keeps "-0" and "0" byte-identical, so a zero never gets the negative sign byte.
    if (zero) negative = false;
    p[0] = static_cast<uint8_t>((negative ? 0x40 : 0xC0) | decimals);
    for (int i = 0; i < 16; ++i) {
        int hi = digits[static_cast<size_t>(2 * i)] - '0', lo = digits[static_cast<size_t>(2 * i + 1)] - '0';
        if (negative) {
            hi ^= 0xF;
            lo ^= 0xF;
        }
        p[1 + i] = static_cast<uint8_t>((hi << 4) | lo);
    }
}

// The sign is the top bit of p[0] and the decimals are its low six bits, as encodeBCD sets them.
// For example, 0x42 ... ED AF decodes to "-12.50"; trailing fraction zeros are kept.
std::string decodeBCD(const uint8_t* p) {
    bool negative = (p[0] & 0x80) == 0;
    int decimals = p[0] & 0x3F;
    if (decimals > 32) decimals = 32;
    std::string digits;
    for (int i = 0; i < 16; ++i) {
        int hi = p[1 + i] >> 4, lo = p[1 + i] & 0xF;
        if (negative) {
            hi ^= 0xF;
            lo ^= 0xF;
        }
        // Stored values are not always well formed; show a stray nibble as its last digit.
        digits += static_cast<char>('0' + hi % 10);
        digits += static_cast<char>('0' + lo % 10);
    }
    // Splits the 32 digits at 32 - decimals. An all-zero integer part prints as "0".
    std::string intPart = digits.substr(0, 32 - static_cast<size_t>(decimals));
    std::string frac = digits.substr(32 - static_cast<size_t>(decimals));
    size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
    std::string out = (negative ? "-" : "") + intPart;
    if (!frac.empty()) out += "." + frac;
    return out;
}

namespace {
// Any code page other than 437 or 850, including 0, uses the 1252 table.
const uint16_t* tableFor(uint16_t codePage) {
    switch (codePage) {
        case 437:
            return kCp437High;
        case 850:
            return kCp850High;
        default:
            return kCp1252High;
    }
}

// Three bytes are enough because the table entries are 16-bit.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}
}  // namespace

// Decodes UTF-8 by hand and maps each code point of 0x80 or above to 0x80 plus its index in the
// 128-entry table, by linear search. Truncated or malformed sequences throw through bad(), as do
// code points the table lacks; four-byte ones always lack an entry, since the entries are 16-bit.
std::string toCodePage(std::string_view utf8, uint16_t codePage, std::string_view what) {
    const uint16_t* high = tableFor(codePage);
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    auto bad = [&]() {
        throw Error(Error::Kind::Invalid, std::string(what) + ": text holds a character that code page " +
                                              std::to_string(codePage ? codePage : 1252) + " cannot store");
    };
    while (i < utf8.size()) {
        auto c = static_cast<uint8_t>(utf8[i]);
        // bad() throws; the initial values only keep compilers that cannot see that quiet.
        uint32_t cp = 0;
        size_t len = 0;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            bad();
        }
        // Checked before any continuation byte is read, so a sequence cut off at the end never
        // reads past the view.
        if (i + len > utf8.size()) bad();
        for (size_t k = 1; k < len; ++k) {
            auto cc = static_cast<uint8_t>(utf8[i + k]);
            if ((cc & 0xC0) != 0x80) bad();
            cp = (cp << 6) | (cc & 0x3F);
        }
        i += len;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        int found = -1;
        for (int b = 0; b < 128; ++b)
            if (high[b] == cp) {
                found = b;
                break;
            }
        if (found < 0) bad();
        out += static_cast<char>(0x80 + found);
    }
    return out;
}

// Inverse of toCodePage; every byte has a mapping, so it never throws.
std::string fromCodePage(std::string_view bytes, uint16_t codePage) {
    const uint16_t* high = tableFor(codePage);
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        auto c = static_cast<uint8_t>(ch);
        if (c < 0x80)
            out += static_cast<char>(c);
        else
            appendUtf8(out, high[c - 0x80]);
    }
    return out;
}

namespace {
// ASCII a-z folds in every code page, and for 437 and 850 nothing else does. For 1252, bytes 0xE0
// to 0xFE except 0xF7 drop by 32 and four further bytes map as listed.
uint8_t foldSlow(uint8_t c, uint16_t codePage) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
    if (codePage == 437 || codePage == 850) return c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<uint8_t>(c - 32);
    switch (c) {
        case 0x9A:
            return 0x8A;
        case 0x9C:
            return 0x8C;
        case 0x9E:
            return 0x8E;
        case 0xFF:
            return 0x9F;
        default:
            return c;
    }
}

// Precomputes foldSlow for all 256 bytes so that index comparisons pay a table lookup per byte.
// The dos table is built with 437 and also serves 850, because foldSlow treats the two alike.
struct FoldTable {
    uint8_t ansi[256], dos[256];
    FoldTable() {
        for (int c = 0; c < 256; ++c) {
            ansi[c] = foldSlow(static_cast<uint8_t>(c), 1252);
            dos[c] = foldSlow(static_cast<uint8_t>(c), 437);
        }
    }
};
const FoldTable kFold;
}  // namespace

uint8_t foldCase(uint8_t c, uint16_t codePage) {
    return (codePage == 437 || codePage == 850) ? kFold.dos[c] : kFold.ansi[c];
}

}  // namespace talvik
