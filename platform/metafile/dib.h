#pragma once
// Device-independent bitmaps as metafile records carry them: a BITMAPINFO (core, info, V4 or V5
// header, then bit-field masks and a colour table) and the pixel bits, each given as a byte
// range that the caller has checked against its record. Decoding checks every size against
// those ranges and refuses what does not fit instead of reading past it.

#include <QImage>
#include <QRgb>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace talvik {

struct DibInfo {
    int32_t width = 0;
    int32_t height = 0;  // positive; topDown says how the rows are stored
    bool topDown = false;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
};

// Replaces every pixel p of a 32-bit image (Format_ARGB32 and its kin) with f(p).
template <typename F>
void forEachPixel(QImage& img, F f) {
    for (int y = 0; y < img.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) line[x] = f(line[x]);
    }
}

// Decodes a DIB to a top-down image (Format_ARGB32; opaque unless keepAlpha and the bitmap has
// an alpha channel that is not all zero). palette maps the 16-bit entries of a DIB_PAL_COLORS
// colour table (usage 1); with an empty palette they become grey levels. Returns a null image
// for a bitmap that is damaged, unsupported or larger than 16384 x 16384 pixels.
QImage decodeDib(const uint8_t* bmi, size_t bmiSize, const uint8_t* bits, size_t bitsSize, uint32_t usage = 0,
                 bool keepAlpha = false, const std::vector<QRgb>& palette = {}, DibInfo* info = nullptr);

}  // namespace talvik
