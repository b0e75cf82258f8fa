/*
 * Walks the records of a metafile's bytes and reads text out of single records. RecordReader::next
 * checks each frame, hands out a view of the record and advances by its size until the end-of-file
 * record or the end of the bytes. forEachRecord drives it with a callback that can stop early. A
 * strings are decoded through ansiToUnicode.
 */
#include "platform/metafile/records.h"

#include "platform/core/littleendian.h"

namespace talvik {

RecordReader::RecordReader(const Metafile& metafile)
    : data_(metafile.bytes().data()), size_(metafile.bytes().size()) {}

RecordReader::RecordReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

bool RecordReader::next(EmfRecord& record) {
    if (done_ || offset_ >= size_) return false;
    if (size_ - offset_ < 8) throwInvalidMetafile();
    const uint32_t size = readLE<uint32_t>(data_ + offset_ + 4);
    // Comparing size with the bytes left avoids overflowing offset_ + size, and size 8 or more
    // guarantees offset_ advances.
    if (size < 8 || size % 4 != 0 || size > size_ - offset_) throwInvalidMetafile();
    record = EmfRecord(data_ + offset_, size);
    offset_ += size;
    if (record.type() == emr::Eof) done_ = true;
    return true;
}

void forEachRecord(const Metafile& metafile, const std::function<bool(const EmfRecord&)>& visit) {
    RecordReader reader(metafile);
    EmfRecord record;
    while (reader.next(record)) {
        if (!visit(record)) return;
    }
}

std::optional<TextRun> textRun(const EmfRecord& record) {
    uint32_t type = record.type();
    if (type != emr::ExtTextOutW && type != emr::ExtTextOutA) return std::nullopt;
    // The EMRTEXT starts at 36, so nChars sits at 44 and offString at 48.
    if (!record.fits(0, 76)) return std::nullopt;
    TextRun run;
    run.wide = type == emr::ExtTextOutW;
    run.count = record.u32(44);
    uint32_t offString = record.u32(48);
    if (!record.fits(offString, run.count, run.wide ? 2 : 1)) return std::nullopt;
    run.chars = record.data() + offString;
    return run;
}

char16_t ansiToUnicode(uint8_t c) {
    // 0x80..0x9F are the only bytes where Windows-1252 differs from Latin-1; unassigned ones
    // map to themselves as Windows' conversion does.
    static constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Example: 0x80 gives kHigh[0], U+20AC, while 0xA0 and above pass through as Latin-1.
    if (c >= 0x80 && c < 0xA0) return kHigh[c - 0x80];
    return char16_t(c);
}

char16_t TextRun::utf16(uint32_t i) const {
    const uint16_t u = unit(i);
    return wide ? char16_t(u) : ansiToUnicode(uint8_t(u));
}

std::u16string fontFaceOf(const EmfRecord& r) {
    std::u16string face;
    // Bytes 40 to 103 hold at most 32 units, so a name filling them all has no zero and stops at
    // the bound.
    for (uint64_t at = 40; at < 104 && r.fits(at, 2); at += 2) {
        const char16_t c = char16_t(r.u16(at));
        if (!c) break;
        face.push_back(c);
    }
    return face;
}

std::u16string toUtf16(const TextRun& run) {
    std::u16string s;
    s.reserve(run.count);
    for (uint32_t i = 0; i < run.count; ++i) s.push_back(run.utf16(i));
    return s;
}

}  // namespace talvik
