// Sort orders of Paradox indexes: the byte tables a key is compared through, and the order of a
// secondary index over a table's records.
#include <algorithm>
#include <cstring>

#include "platform/dbengine/core/codec.h"
#include "platform/dbengine/paradox/image.h"

namespace talvik::paradox {

// Builds one 256-entry table per kind of byte: plain, case-folded through the code page, and each
// of these inverted by XOR 0xFF. Inverting reverses the order, which gives descending segments:
// 'A' (0x41) becomes 0xBE and 'B' (0x42) becomes 0xBD, so B sorts before A. A segment picks its
// table by its Byte value used as an index.
SortOrder::SortOrder(std::vector<Segment> segments, uint16_t codePage) : segments_(std::move(segments)) {
    for (int c = 0; c < 256; ++c) {
        const auto plain = static_cast<uint8_t>(c), folded = foldCase(plain, codePage);
        tables_[0][static_cast<size_t>(c)] = plain;
        tables_[1][static_cast<size_t>(c)] = folded;
        tables_[2][static_cast<size_t>(c)] = static_cast<uint8_t>(plain ^ 0xFF);
        tables_[3][static_cast<size_t>(c)] = static_cast<uint8_t>(folded ^ 0xFF);
    }
}

// The key is the segments' bytes concatenated after each is mapped through its table, so keys
// compare with a plain byte comparison. The record must reach at least span() bytes.
std::string SortOrder::key(std::string_view record) const {
    size_t width = 0;
    for (const Segment& s : segments_) width += s.length;
    std::string k(width, '\0');
    char* out = k.data();
    for (const Segment& s : segments_) {
        if (s.how == Byte::plain) {
            std::memcpy(out, record.data() + s.offset, s.length);
            out += s.length;
            continue;
        }
        const auto& table = tables_[static_cast<size_t>(s.how)];
        for (size_t i = s.offset; i < s.offset + s.length; ++i)
            *out++ = static_cast<char>(table[static_cast<uint8_t>(record[i])]);
    }
    return k;
}

// The furthest byte any segment reads. Callers copy only this prefix of a record before comparing
// it.
size_t SortOrder::span() const {
    size_t n = 0;
    for (const Segment& s : segments_) n = std::max(n, s.offset + s.length);
    return n;
}

// The first segment that differs decides. Within it, the first byte that differs after mapping
// decides, and fully equal records give 0.
int SortOrder::compare(std::string_view a, std::string_view b) const {
    for (const Segment& s : segments_) {
        // Bytes that are equal stay equal through any table: most segments end here.
        const int raw = std::memcmp(a.data() + s.offset, b.data() + s.offset, s.length);
        if (raw == 0) continue;
        // A plain segment needs no table, so memcmp's sign is the answer.
        if (s.how == Byte::plain) return raw;
        const auto& table = tables_[static_cast<size_t>(s.how)];
        for (size_t i = s.offset; i < s.offset + s.length; ++i) {
            const uint8_t x = table[static_cast<uint8_t>(a[i])], y = table[static_cast<uint8_t>(b[i])];
            if (x != y) return x < y ? -1 : 1;
        }
    }
    return 0;
}

// Folding applies only to alpha fields of a case-insensitive index. The descending flag inverts
// every field of the index alike.
std::vector<SortOrder::Segment> secondarySegments(const TableData& data, const SecondaryIndex& index,
                                                  const std::vector<int>& offsets) {
    std::vector<SortOrder::Segment> segments;
    for (size_t i = 0; i < index.fields.size(); ++i) {
        const Field& fd = data.fields[static_cast<size_t>(index.fields[i])];
        const bool fold = index.caseInsensitive && fd.code == pxAlpha;
        using B = SortOrder::Byte;
        const B how = fold ? (index.descending ? B::foldedInverted : B::folded)
                           : (index.descending ? B::inverted : B::plain);
        segments.push_back({static_cast<size_t>(offsets[i]), static_cast<size_t>(fd.width), how});
    }
    return segments;
}

SortOrder secondaryOrder(const TableData& data, const SecondaryIndex& index, bool withPrimaryKey) {
    std::vector<int> offsets;
    for (int f : index.fields) offsets.push_back(data.fields[static_cast<size_t>(f)].offset);
    auto segments = secondarySegments(data, index, offsets);
    // The primary key is appended as a final plain segment over the record's first keyWidth bytes.
    // Records with equal index keys then fall back to primary-key order.
    if (withPrimaryKey) segments.push_back({0, static_cast<size_t>(data.keyWidth()), SortOrder::Byte::plain});
    return SortOrder(std::move(segments), data.codePage);
}

}  // namespace talvik::paradox
