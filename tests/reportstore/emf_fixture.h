#pragma once
// Small, valid enhanced metafiles built in memory: a header record, text records
// (EMR_EXTTEXTOUTW) and EMR_EOF, with every size field right.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

namespace talvik::testing {

using test::get32;
using test::put32;

// One page: `lines` text records, each holding `text` followed by the line number.
inline std::vector<uint8_t> makeEmf(const std::u16string& text, int lines = 1) {
    std::vector<uint8_t> b(88, 0);
    put32(b, 0, 1);
    put32(b, 4, 88);
    put32(b, 16, 2479);
    put32(b, 20, 3507);
    put32(b, 32, 21000);
    put32(b, 36, 29700);
    put32(b, 40, 0x464D4520);
    put32(b, 44, 0x10000);
    put32(b, 72, 2480);
    put32(b, 76, 3508);
    put32(b, 80, 210);
    put32(b, 84, 297);
    uint32_t records = 1;
    for (int line = 0; line < lines; ++line) {
        std::u16string s = text + u" " + std::u16string(1, char16_t(u'0' + line % 10));
        uint32_t chars = uint32_t(s.size());
        uint32_t stringBytes = (chars * 2 + 3) / 4 * 4;
        uint32_t size = 76 + stringBytes + chars * 4;
        size_t at = b.size();
        b.resize(at + size, 0);
        put32(b, at + 0, 84);  // EMR_EXTTEXTOUTW
        put32(b, at + 4, size);
        put32(b, at + 24, 1);    // GM_COMPATIBLE
        put32(b, at + 36, 200);  // reference point
        put32(b, at + 40, 300 + uint32_t(line) * 60);
        put32(b, at + 44, chars);
        put32(b, at + 48, 76);                // string offset
        put32(b, at + 72, 76 + stringBytes);  // advances offset
        std::memcpy(b.data() + at + 76, s.data(), chars * 2);
        for (uint32_t c = 0; c < chars; ++c) put32(b, at + 76 + stringBytes + c * 4, 20 + c % 7);
        ++records;
    }
    size_t at = b.size();
    b.resize(at + 20, 0);
    put32(b, at + 0, 14);  // EMR_EOF
    put32(b, at + 4, 20);
    put32(b, at + 16, 20);
    ++records;
    put32(b, 48, uint32_t(b.size()));
    put32(b, 52, records);
    put32(b, 56, 1);
    return b;
}

}  // namespace talvik::testing
