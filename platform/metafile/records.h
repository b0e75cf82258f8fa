#pragma once
// Walking the records of an enhanced metafile. Every record is framed by a type and a byte size;
// the reader checks the frame of each record before it hands it out, and the accessors of a
// record check every offset against that record, so nothing downstream reads past a record's end.

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "platform/metafile/metafile.h"

namespace talvik {

// Record types (EMR_*) that the engine reads or writes.
namespace emr {
enum : uint32_t {
    Header = 1,
    PolyBezier = 2,
    Polygon = 3,
    Polyline = 4,
    PolyBezierTo = 5,
    PolylineTo = 6,
    PolyPolyline = 7,
    PolyPolygon = 8,
    SetWindowExtEx = 9,
    SetWindowOrgEx = 10,
    SetViewportExtEx = 11,
    SetViewportOrgEx = 12,
    SetBrushOrgEx = 13,
    Eof = 14,
    SetPixelV = 15,
    SetMapperFlags = 16,
    SetMapMode = 17,
    SetBkMode = 18,
    SetPolyFillMode = 19,
    SetRop2 = 20,
    SetStretchBltMode = 21,
    SetTextAlign = 22,
    SetTextColor = 24,
    SetBkColor = 25,
    OffsetClipRgn = 26,
    MoveToEx = 27,
    SetMetaRgn = 28,
    ExcludeClipRect = 29,
    IntersectClipRect = 30,
    ScaleViewportExtEx = 31,
    ScaleWindowExtEx = 32,
    SaveDC = 33,
    RestoreDC = 34,
    SetWorldTransform = 35,
    ModifyWorldTransform = 36,
    SelectObject = 37,
    CreatePen = 38,
    CreateBrushIndirect = 39,
    DeleteObject = 40,
    AngleArc = 41,
    Ellipse = 42,
    Rectangle = 43,
    RoundRect = 44,
    Arc = 45,
    Chord = 46,
    Pie = 47,
    SelectPalette = 48,
    CreatePalette = 49,
    SetPaletteEntries = 50,
    ResizePalette = 51,
    RealizePalette = 52,
    ExtFloodFill = 53,
    LineTo = 54,
    ArcTo = 55,
    PolyDraw = 56,
    SetArcDirection = 57,
    SetMiterLimit = 58,
    BeginPath = 59,
    EndPath = 60,
    CloseFigure = 61,
    FillPath = 62,
    StrokeAndFillPath = 63,
    StrokePath = 64,
    FlattenPath = 65,
    WidenPath = 66,
    SelectClipPath = 67,
    AbortPath = 68,
    GdiComment = 70,
    FillRgn = 71,
    FrameRgn = 72,
    InvertRgn = 73,
    PaintRgn = 74,
    ExtSelectClipRgn = 75,
    BitBlt = 76,
    StretchBlt = 77,
    MaskBlt = 78,
    PlgBlt = 79,
    SetDIBitsToDevice = 80,
    StretchDIBits = 81,
    ExtCreateFontIndirectW = 82,
    ExtTextOutA = 83,
    ExtTextOutW = 84,
    PolyBezier16 = 85,
    Polygon16 = 86,
    Polyline16 = 87,
    PolyBezierTo16 = 88,
    PolylineTo16 = 89,
    PolyPolyline16 = 90,
    PolyPolygon16 = 91,
    PolyDraw16 = 92,
    CreateMonoBrush = 93,
    CreateDIBPatternBrushPt = 94,
    ExtCreatePen = 95,
    PolyTextOutA = 96,
    PolyTextOutW = 97,
    SmallTextOut = 108,
    AlphaBlend = 114,
    TransparentBlt = 116,
    GradientFill = 118,
};
}  // namespace emr

// The saved state that EMR_RESTOREDC with `which` goes back to, as an index into a stack of depth
// saved states: a negative value counts back from the latest save, a positive one names the n-th
// save. None for 0 or a value beyond the stack, which leave everything as it is.
inline std::optional<size_t> restoredStateIndex(size_t depth, int32_t which) {
    const int64_t target = which < 0 ? int64_t(depth) + which : int64_t(which) - 1;
    if (which == 0 || target < 0 || target >= int64_t(depth)) return std::nullopt;
    return size_t(target);
}

// One record: a view into the metafile's bytes, valid while the metafile lives.
class EmfRecord {
public:
    EmfRecord() = default;
    EmfRecord(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

    uint32_t type() const { return u32(0); }
    uint32_t size() const { return size_; }
    const uint8_t* data() const { return data_; }

    // True when count elements of elementSize bytes starting at offset lie inside the record.
    bool fits(uint64_t offset, uint64_t count, uint64_t elementSize = 1) const {
        if (offset > size_) return false;
        if (elementSize != 0 && count > (size_ - offset) / elementSize) return false;
        return true;
    }

    // Reads a little-endian value; the offset must have been checked with fits(). Reading past
    // the record returns zero rather than touching memory outside it.
    template <typename T>
    T get(uint64_t offset) const {
        T v{};
        if (fits(offset, sizeof(T))) std::memcpy(&v, data_ + offset, sizeof(T));
        return v;
    }
    uint32_t u32(uint64_t offset) const { return get<uint32_t>(offset); }
    int32_t i32(uint64_t offset) const { return get<int32_t>(offset); }
    uint16_t u16(uint64_t offset) const { return get<uint16_t>(offset); }
    int16_t i16(uint64_t offset) const { return get<int16_t>(offset); }
    float f32(uint64_t offset) const { return get<float>(offset); }

private:
    const uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
};

// Steps through the records of a metafile from the header on. next() throws "Metadatei ist
// ungültig" for a record whose size is below 8, not a multiple of 4, or runs past the end, and
// returns false after the end-of-file record or at the end of the bytes.
class RecordReader {
public:
    explicit RecordReader(const Metafile& metafile);
    RecordReader(const uint8_t* data, size_t size);

    bool next(EmfRecord& record);

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
    bool done_ = false;
};

// Calls visit for every record in order until it returns false or the records end. Frame errors
// throw as RecordReader::next does.
void forEachRecord(const Metafile& metafile, const std::function<bool(const EmfRecord&)>& visit);

// The string of a text-output record (EXTTEXTOUTW or EXTTEXTOUTA), checked against the record.
struct TextRun {
    bool wide = false;  // 16-bit code units (W) or 8-bit ANSI characters (A)
    const uint8_t* chars = nullptr;
    uint32_t count = 0;  // characters, not bytes

    // Code unit i: a UTF-16 unit for W, the byte for A.
    uint16_t unit(uint32_t i) const {
        if (!wide) return chars[i];
        uint16_t v;
        std::memcpy(&v, chars + 2 * size_t(i), 2);
        return v;
    }
    // Code unit i as UTF-16: W records as stored, A records decoded from Windows-1252.
    char16_t utf16(uint32_t i) const;
};

// The text of an EXTTEXTOUTW/A record; none for other records or when the string does not lie
// wholly inside the record.
std::optional<TextRun> textRun(const EmfRecord& record);

// The face name of an EXTCREATEFONTINDIRECTW record (LOGFONTW's lfFaceName, up to its first zero).
std::u16string fontFaceOf(const EmfRecord& record);

// Windows-1252 (the Western ANSI code page) to Unicode.
char16_t ansiToUnicode(uint8_t c);

// The text of a record as UTF-16: W records as stored, A records decoded from Windows-1252.
std::u16string toUtf16(const TextRun& run);

}  // namespace talvik
