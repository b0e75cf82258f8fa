#pragma once
// What a printer driver's device mode was to the report printer object: a field mask telling
// which fields the driver fills, and the 16-bit fields themselves. The numbers are those the
// report files and dialogs of the suite were written against, so they stay as they were.

#include <cstdint>

namespace talvik {

struct DeviceMode {
    enum Field : uint32_t {
        Orientation = 0x1,
        PaperSize = 0x2,
        PaperLength = 0x4,
        PaperWidth = 0x8,
        Copies = 0x100,
        DefaultSource = 0x200,
        PrintQuality = 0x400,
        Color = 0x800,
        Duplex = 0x1000,
        Collate = 0x8000,
    };

    uint32_t fields = 0;
    int16_t orientation = 0;  // 1 portrait, 2 landscape
    int16_t paperSize = 0;    // paper code: Windows paper number, 256 custom
    int16_t paperLength = 0;  // 0.1 mm
    int16_t paperWidth = 0;   // 0.1 mm
    int16_t copies = 0;
    int16_t defaultSource = 0;  // paper source (bin) code
    int16_t printQuality = 0;   // negative: named quality (-1 draft .. -4 high); positive: dots per inch
    int16_t color = 0;          // 1 monochrome, 2 colour
    int16_t duplex = 0;         // 1 simplex, 2 vertical (long edge), 3 horizontal (short edge)
    int16_t collate = 0;        // 0 off, 1 on

    bool has(Field field) const { return (fields & field) != 0; }
    void mark(Field field) { fields |= field; }

    bool operator==(const DeviceMode&) const = default;
};

// Named print qualities (negative print-quality values).
constexpr int16_t kQualityDraft = -1;
constexpr int16_t kQualityLow = -2;
constexpr int16_t kQualityMedium = -3;
constexpr int16_t kQualityHigh = -4;

// Device capabilities of the selected printer, in its device pixels.
struct DeviceCaps {
    int logPixelsX = 0;  // logical pixels per inch
    int logPixelsY = 0;
    int physicalOffsetX = 0;  // unprintable margin left, pixels
    int physicalOffsetY = 0;  // unprintable margin top, pixels
    int physicalWidth = 0;    // whole sheet, pixels
    int physicalHeight = 0;
    int printableWidth = 0;  // the area the printer can print, pixels
    int printableHeight = 0;
};

}  // namespace talvik
