/*
 * Parses and checks the EMF header record, loads a metafile's bytes, and derives its pixel and
 * millimetre sizes from the stored header. parse reads the fixed 88 bytes, then the extension
 * fields only where no description or pixel format inside the record overlaps them. loadFromBytes
 * trusts nBytes only after parse has checked it, and drops trailing bytes only after walking the
 * record chain.
 */
#include "platform/metafile/metafile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/error.h"
#include "platform/core/littleendian.h"
#include "platform/metafile/records.h"

namespace talvik {

void throwInvalidMetafile() {
    throw Error(Error::Kind::Corrupt, "Metadatei ist ungültig");
}

namespace {

// Frame extent (0.01 mm) to reference-device pixels, rounded as MulDiv rounds.
int framePixels(int32_t lo, int32_t hi, int32_t devicePixels, int32_t deviceMm) {
    // A zero or negative size in millimetres gives 0 instead of dividing by zero.
    if (deviceMm <= 0) return 0;
    // The difference is taken in 64 bits so extreme frames cannot overflow. For example, a frame
    // of 0..21000 on 1920 px over 508 mm gives 21000 * 1920 / 50800 = 793.7, rounded to 794.
    double px = double(int64_t(hi) - lo) * devicePixels / (double(deviceMm) * 100.0);
    return int(std::lround(px));
}

// Whether the records of data[0, size) are a sound chain whose EMR_EOF ends exactly at size.
bool chainEndsWithEofAt(const uint8_t* data, size_t size) {
    RecordReader reader(data, size);
    EmfRecord record;
    size_t end = 0;
    try {
        while (reader.next(record)) {
            end += record.size();
            // The first EOF decides the result, whether or not more records follow it.
            if (record.type() == emr::Eof) return end == size;
        }
    } catch (const Error&) {
    }
    // Reached when the chain ends without EOF or the reader throws on a broken frame.
    return false;
}

}  // namespace

EmfHeader EmfHeader::parse(const uint8_t* d, size_t size) {
    // All 88 fixed bytes must be present before any field is read.
    if (size < kMinSize) throwInvalidMetafile();
    EmfHeader h;
    h.type = readLE<uint32_t>(d + 0);
    h.size = readLE<uint32_t>(d + 4);
    h.bounds = {readLE<int32_t>(d + 8), readLE<int32_t>(d + 12), readLE<int32_t>(d + 16),
                readLE<int32_t>(d + 20)};
    h.frame = {readLE<int32_t>(d + 24), readLE<int32_t>(d + 28), readLE<int32_t>(d + 32),
               readLE<int32_t>(d + 36)};
    h.signature = readLE<uint32_t>(d + 40);
    h.version = readLE<uint32_t>(d + 44);
    h.nBytes = readLE<uint32_t>(d + 48);
    h.nRecords = readLE<uint32_t>(d + 52);
    h.nHandles = readLE<uint16_t>(d + 56);
    h.reserved = readLE<uint16_t>(d + 58);
    h.nDescription = readLE<uint32_t>(d + 60);
    h.offDescription = readLE<uint32_t>(d + 64);
    h.nPalEntries = readLE<uint32_t>(d + 68);
    h.device = {readLE<int32_t>(d + 72), readLE<int32_t>(d + 76)};
    h.millimeters = {readLE<int32_t>(d + 80), readLE<int32_t>(d + 84)};
    if (h.type != kType || h.signature != kSignature) throwInvalidMetafile();
    // The header record must hold the fixed fields, be 4-byte aligned and fit inside the metafile
    // it describes.
    if (h.size < kMinSize || h.size % 4 != 0 || h.nBytes < h.size) throwInvalidMetafile();
    // Gallery clip art writes its description at 88 inside a longer header: those bytes are
    // text, not extensions.
    uint32_t usable = uint32_t(std::min<size_t>(h.size, size));
    // A description starting at 88 makes usable 88, so no extension is read.
    if (h.nDescription > 0 && h.offDescription >= kMinSize) usable = std::min(usable, h.offDescription);
    if (usable >= 100) {
        h.cbPixelFormat = readLE<uint32_t>(d + 88);
        h.offPixelFormat = readLE<uint32_t>(d + 92);
        h.bOpenGL = readLE<uint32_t>(d + 96);
        if (h.cbPixelFormat > 0 && h.offPixelFormat >= kMinSize) usable = std::min(usable, h.offPixelFormat);
    }
    // Clears fields already read when a pixel format at, say, offset 92 cut usable below 100.
    if (usable < 100) h.cbPixelFormat = h.offPixelFormat = h.bOpenGL = 0;
    if (usable >= 108) h.micrometers = {readLE<int32_t>(d + 100), readLE<int32_t>(d + 104)};
    h.usableSize = usable;
    return h;
}

void Metafile::loadFromBytes(std::vector<uint8_t> bytes) {
    EmfHeader h = EmfHeader::parse(bytes.data(), bytes.size());
    // A buffer shorter than the size the header claims is refused.
    if (h.nBytes > bytes.size()) throwInvalidMetafile();
    // Some writers leave bytes after the metafile. Windows plays the first nBytes, so do we, but
    // only when those are a whole metafile by themselves.
    if (h.nBytes < bytes.size()) {
        if (!chainEndsWithEofAt(bytes.data(), h.nBytes)) throwInvalidMetafile();
        // Resizing and shrinking releases the memory held by the dropped tail.
        bytes.resize(h.nBytes);
        bytes.shrink_to_fit();
    }
    bytes_ = std::move(bytes);
    // Members are assigned only after every check, so a throw leaves the object as it was.
    header_ = h;
}

void Metafile::saveToStream(TStream& stream) const {
    stream.WriteBuffer(bytes_.data(), int64_t(bytes_.size()));
}

int Metafile::width() const {
    return framePixels(header_.frame.left, header_.frame.right, header_.device.cx, header_.millimeters.cx);
}

int Metafile::height() const {
    return framePixels(header_.frame.top, header_.frame.bottom, header_.device.cy, header_.millimeters.cy);
}

SizeMm Metafile::sizeMm() const {
    const EmfHeader& h = header_;
    // Frame units are 0.01 mm, so dividing by 100 gives millimetres.
    SizeMm mm{(double(h.frame.right) - h.frame.left) / 100, (double(h.frame.bottom) - h.frame.top) / 100};
    if (!mm.empty()) return mm;
    if (h.device.cx > 0 && h.millimeters.cx > 0 && h.device.cy > 0 && h.millimeters.cy > 0) {
        // Bounds are inclusive device pixels, hence the +1, converted at the reference device's
        // millimetres per pixel.
        mm = {(double(h.bounds.right) - h.bounds.left + 1) * h.millimeters.cx / h.device.cx,
              (double(h.bounds.bottom) - h.bounds.top + 1) * h.millimeters.cy / h.device.cy};
        if (!mm.empty()) return mm;
    }
    return {};
}

}  // namespace talvik
