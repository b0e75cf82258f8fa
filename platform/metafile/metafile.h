#pragma once
// One enhanced metafile (EMF): its bytes exactly as a .emf file holds them, and its parsed header
// record. A Metafile owns its bytes; loading checks the header before it trusts any length in it.

#include <cstdint>
#include <vector>

#include "platform/core/stream.h"

class QPainter;
class QRectF;

namespace talvik {

// Throws the error of bytes that are no sound metafile: "Metadatei ist ungültig".
[[noreturn]] void throwInvalidMetafile();

struct RectL {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct SizeL {
    int32_t cx = 0, cy = 0;
};

struct SizeMm {
    double width = 0, height = 0;
    bool empty() const { return !(width > 0 && height > 0); }
};

// EMR_HEADER, the first record of every enhanced metafile (offsets from the record start).
struct EmfHeader {
    static constexpr uint32_t kType = 1;
    static constexpr uint32_t kSignature = 0x464D4520;  // " EMF" at offset 40
    static constexpr uint32_t kMinSize = 88;            // up to and including szlMillimeters

    uint32_t type = 0;            // 0
    uint32_t size = 0;            // 4: size of the header record
    RectL bounds;                 // 8: inclusive bounds in device units
    RectL frame;                  // 24: inclusive picture frame in 0.01 mm
    uint32_t signature = 0;       // 40
    uint32_t version = 0;         // 44
    uint32_t nBytes = 0;          // 48: size of the whole metafile
    uint32_t nRecords = 0;        // 52
    uint16_t nHandles = 0;        // 56
    uint16_t reserved = 0;        // 58
    uint32_t nDescription = 0;    // 60
    uint32_t offDescription = 0;  // 64
    uint32_t nPalEntries = 0;     // 68
    SizeL device;                 // 72: reference device in pixels
    SizeL millimeters;            // 80: reference device in millimetres
    // The extensions, zero where the header has none. A header may be longer than what it holds:
    // its description and pixel format can lie inside the record, and where they begin the
    // fixed fields end (usableSize). Extension 1 needs 100 usable bytes, extension 2 108.
    uint32_t usableSize = 0;
    uint32_t cbPixelFormat = 0;   // 88
    uint32_t offPixelFormat = 0;  // 92
    uint32_t bOpenGL = 0;         // 96
    SizeL micrometers;            // 100: reference device in micrometres

    // Parses and checks the header record at the start of size bytes; throws "Metadatei ist
    // ungültig".
    static EmfHeader parse(const uint8_t* data, size_t size);
};

class Metafile {
public:
    Metafile() = default;

    // Takes bytes already in memory that begin with one metafile. Bytes after its nBytes are
    // dropped when the records up to nBytes end with EMR_EOF exactly there, and refused otherwise.
    void loadFromBytes(std::vector<uint8_t> bytes);
    // Writes the bytes back unchanged.
    void saveToStream(TStream& stream) const;

    bool empty() const { return bytes_.empty(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    const EmfHeader& header() const { return header_; }

    // Frame size in pixels of the reference device.
    int width() const;
    int height() const;
    // The page's size in millimetres: its frame, or for a metafile recorded without one, its
    // bounds on the reference device. Empty when neither gives a size.
    SizeMm sizeMm() const;

    // Plays the records so that the frame fills target (see player.h); the painter's state is
    // unchanged afterwards. Throws "Metadatei ist ungültig" when a record frame is broken.
    void drawStretched(QPainter& painter, const QRectF& target) const;

private:
    std::vector<uint8_t> bytes_;
    EmfHeader header_;
};

}  // namespace talvik
