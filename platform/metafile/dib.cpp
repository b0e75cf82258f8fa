/*
 * Decodes a device-independent bitmap, given as a header with an optional colour table plus a
 * separate block of pixel bits, into a 32-bit ARGB QImage. decodeDib reads either a 12-byte core
 * header or an info header of 40 or more bytes, then refuses bad sizes, depths and compressions.
 * It gathers the channel masks and the palette before choosing a path: JPEG and PNG data go to
 * QImage, run-length data is expanded by decodeRle into palette indices, and plain rows are
 * unpacked pixel by pixel.
 */
#include "platform/metafile/dib.h"

#include <algorithm>
#include <cstring>

#include "platform/core/littleendian.h"

namespace talvik {

namespace {

enum : uint32_t {
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3,
    BI_JPEG = 4,
    BI_PNG = 5,
    BI_ALPHABITFIELDS = 6
};

// shift is the position of the lowest set bit and bits is the length of the unbroken run of set
// bits from there, so 0x03E0 gives shift 5 and bits 5; set bits after a gap are ignored.
struct Mask {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit Mask(uint32_t m = 0) : mask(m) {
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        while (bits + shift < 32 && ((m >> (shift + bits)) & 1)) ++bits;
    }
    // Scales the channel from 0..max to 0..255 with rounding: with 5 bits, 31 gives (7905+15)/31 =
    // 255 and 16 gives 4095/31 = 132.
    int value(uint32_t px) const {
        if (!bits) return 0;
        uint32_t v = (px & mask) >> shift;
        uint32_t max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        return int((uint64_t(v) * 255 + max / 2) / max);
    }
};

// RLE8/RLE4 into one palette index per pixel, rows bottom-up as stored. Runs that leave the
// bitmap are clipped; the stream stops at its end-of-bitmap mark or at the end of the bytes.
constexpr size_t kMaxRlePixels = size_t(32) << 20;

// Reads (count, value) byte pairs, where a nonzero count is a repeated run and a zero count is an
// escape. Rows are indexed as stored; the caller flips them. idx starts zeroed, so pixels no run
// reaches show palette entry 0.
void decodeRle(const uint8_t* p, size_t n, bool four, int w, int h, std::vector<uint8_t>& idx) {
    idx.assign(size_t(w) * size_t(h), 0);
    int x = 0, y = 0;
    size_t i = 0;
    // Pixels beyond the line are clipped; x stops growing there, so no run length can overflow it.
    auto put = [&](uint8_t v) {
        if (x >= w) return;
        if (y < h) idx[size_t(y) * size_t(w) + size_t(x)] = v;
        ++x;
    };
    while (i + 1 < n && y < h) {
        uint8_t count = p[i], value = p[i + 1];
        i += 2;
        if (count > 0) {
            // A 4-bit run alternates the high and low nibble: count 5 with value 0xAB writes A B A
            // B A.
            for (int k = 0; k < count; ++k) put(four ? ((k & 1) ? (value & 0x0F) : (value >> 4)) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0, ++y;
        } else if (value == 1) {  // end of bitmap
            return;
        } else if (value == 2) {  // delta
            if (i + 1 >= n) return;
            // The delta clamps x to the line, but y may pass h, which ends the outer loop.
            x = std::min(x + p[i], w), y += p[i + 1];
            i += 2;
        } else {  // absolute run of value pixels, padded to 16 bits
            size_t bytes = four ? (size_t(value) + 1) / 2 : size_t(value);
            if (i + bytes > n) return;
            for (int k = 0; k < value; ++k)
                put(four ? ((k & 1) ? (p[i + k / 2] & 0x0F) : (p[i + k / 2] >> 4)) : p[i + k]);
            // Absolute data is padded to an even byte count: 5 four-bit pixels take 3 bytes, and i
            // advances by 4.
            i += (bytes + 1) & ~size_t(1);
        }
    }
}

}  // namespace

QImage decodeDib(const uint8_t* bmi, size_t bmiSize, const uint8_t* bits, size_t bitsSize, uint32_t usage,
                 bool keepAlpha, const std::vector<QRgb>& palette, DibInfo* infoOut) {
    // A 12-byte core header has 16-bit dimensions; any other header must be at least 40 bytes and
    // lie wholly inside bmiSize.
    if (!bmi || bmiSize < 12) return {};
    const uint32_t hs = readLE<uint32_t>(bmi);
    DibInfo info;
    uint32_t clrUsed = 0;
    bool core = false;
    if (hs == 12) {
        core = true;
        info.width = readLE<uint16_t>(bmi + 4);
        info.height = readLE<uint16_t>(bmi + 6);
        info.bitCount = readLE<uint16_t>(bmi + 10);
    } else if (hs >= 40 && hs <= bmiSize) {
        info.width = readLE<int32_t>(bmi + 4);
        int32_t h = readLE<int32_t>(bmi + 8);
        // INT32_MIN cannot be negated into a positive height.
        if (h == INT32_MIN) return {};
        info.topDown = h < 0;
        info.height = h < 0 ? -h : h;
        info.bitCount = readLE<uint16_t>(bmi + 14);
        info.compression = readLE<uint32_t>(bmi + 16);
        clrUsed = readLE<uint32_t>(bmi + 32);
    } else {
        return {};
    }
    // The caller receives the header fields even when the checks below then refuse the bitmap.
    if (infoOut) *infoOut = info;
    const int w = info.width, h = info.height;
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return {};
    if (!bits) return {};

    if (info.compression == BI_JPEG || info.compression == BI_PNG) {
        // The bits are a whole compressed file; its length is clamped to what QImage takes as an
        // int.
        QImage img = QImage::fromData(bits, int(std::min<size_t>(bitsSize, INT32_MAX)),
                                      info.compression == BI_JPEG ? "JPG" : "PNG");
        if (img.isNull()) return {};
        return img.convertToFormat(QImage::Format_ARGB32);
    }

    const int bpp = info.bitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return {};
    const bool rle8 = info.compression == BI_RLE8, rle4 = info.compression == BI_RLE4;
    if ((rle8 && bpp != 8) || (rle4 && bpp != 4)) return {};
    const bool fields = info.compression == BI_BITFIELDS || info.compression == BI_ALPHABITFIELDS;
    if (!rle8 && !rle4 && !fields && info.compression != BI_RGB) return {};
    if (fields && bpp != 16 && bpp != 32) return {};

    // Masks: inside a V4/V5 header, or right after a plain info header.
    size_t tableAt = hs;
    Mask red, green, blue, alpha;
    if (fields) {
        int count = info.compression == BI_ALPHABITFIELDS ? 4 : 3;
        const uint8_t* m = nullptr;
        if (hs >= 52) {
            m = bmi + 40;
            // A header of 56 bytes or more also carries an alpha mask after the three colour
            // masks.
            if (hs >= 56) count = 4;
        } else {
            if (bmiSize < hs + size_t(count) * 4) return {};
            m = bmi + hs;
            // Masks that follow a plain 40-byte header push the colour table back by their size.
            tableAt += size_t(count) * 4;
        }
        red = Mask(readLE<uint32_t>(m)), green = Mask(readLE<uint32_t>(m + 4)),
        blue = Mask(readLE<uint32_t>(m + 8));
        if (count == 4) alpha = Mask(readLE<uint32_t>(m + 12));
    } else if (bpp == 16) {
        // A 16-bit bitmap without masks is read as 5-5-5.
        red = Mask(0x7C00), green = Mask(0x03E0), blue = Mask(0x001F);
    }

    QRgb table[256];
    std::fill(std::begin(table), std::end(table), qRgb(0, 0, 0));
    if (bpp <= 8) {
        // The entry count is clrUsed capped at 256, or 2^bpp when clrUsed is zero, and is then cut
        // to the entries the header bytes hold.
        size_t n = clrUsed ? std::min<uint32_t>(clrUsed, 256) : (size_t(1) << bpp);
        // With usage 1 each entry is a 16-bit index into the caller's palette, and an index past
        // its end becomes a grey made of the index's low byte. Otherwise entries are
        // blue-green-red triples in a core header, or quads.
        const size_t entry = usage == 1 ? 2 : (core ? 3 : 4);
        size_t have = tableAt <= bmiSize ? (bmiSize - tableAt) / entry : 0;
        n = std::min(n, have);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* e = bmi + tableAt + i * entry;
            if (usage == 1) {
                uint16_t k = readLE<uint16_t>(e);
                table[i] = k < palette.size() ? palette[k] : qRgb(k & 0xFF, k & 0xFF, k & 0xFF);
            } else {
                table[i] = qRgb(e[2], e[1], e[0]);
            }
        }
    }

    // The size in the header is only a claim: never allocate for pixels the record cannot hold.
    // Plain bits must cover every row; run-length data can describe large plain areas in a few
    // bytes, so it is held to a fixed pixel budget instead.
    const size_t stride = (size_t(w) * size_t(bpp) + 31) / 32 * 4;
    // Each row is padded to whole 4-byte words: w = 3 at 24 bits is 72 bits, so stride =
    // (72+31)/32*4 = 12.
    if (rle8 || rle4) {
        if (size_t(w) * size_t(h) > kMaxRlePixels) return {};
    } else if (bitsSize / stride < size_t(h)) {
        return {};
    }
    QImage img(w, h, QImage::Format_ARGB32);
    if (img.isNull()) return {};
    img.fill(qRgb(0, 0, 0));
    if (rle8 || rle4) {
        std::vector<uint8_t> idx;
        decodeRle(bits, bitsSize, rle4, w, h, idx);
        for (int y = 0; y < h; ++y) {
            // Stored rows run bottom-up unless the header's height was negative.
            QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(info.topDown ? y : h - 1 - y));
            const uint8_t* src = idx.data() + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) line[x] = table[src[x]];
        }
        return img;
    }

    // anyAlpha records whether any pixel carried a nonzero alpha, from the alpha mask or the top
    // byte; after the loop, pixels are forced opaque unless keepAlpha is set and such a pixel was
    // seen.
    bool anyAlpha = false;
    for (size_t r = 0; r < size_t(h); ++r) {
        const uint8_t* src = bits + r * stride;
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(info.topDown ? int(r) : h - 1 - int(r)));
        switch (bpp) {
            case 1:
                // One-bit pixels are packed with the most significant bit first, so x = 0 is bit 7
                // of the first byte.
                for (int x = 0; x < w; ++x) line[x] = table[(src[x >> 3] >> (7 - (x & 7))) & 1];
                break;
            case 4:
                for (int x = 0; x < w; ++x)
                    line[x] = table[(x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4)];
                break;
            case 8:
                for (int x = 0; x < w; ++x) line[x] = table[src[x]];
                break;
            case 16:
                for (int x = 0; x < w; ++x) {
                    uint32_t px = readLE<uint16_t>(src + 2 * x);
                    int a = alpha.bits ? alpha.value(px) : 255;
                    anyAlpha |= alpha.bits && a != 0;
                    line[x] = qRgba(red.value(px), green.value(px), blue.value(px), a);
                }
                break;
            case 24:
                for (int x = 0; x < w; ++x) line[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
                break;
            case 32:
                for (int x = 0; x < w; ++x) {
                    uint32_t px = readLE<uint32_t>(src + 4 * x);
                    if (fields) {
                        int a = alpha.bits ? alpha.value(px) : 255;
                        anyAlpha |= alpha.bits && a != 0;
                        line[x] = qRgba(red.value(px), green.value(px), blue.value(px), a);
                    } else {
                        // Plain 32-bit pixels are read as blue, green, red bytes with the top byte
                        // taken as alpha, before the opacity rule after the loop applies.
                        anyAlpha |= (px >> 24) != 0;
                        line[x] = qRgba(int((px >> 16) & 0xFF), int((px >> 8) & 0xFF), int(px & 0xFF),
                                        int(px >> 24));
                    }
                }
                break;
        }
    }
    // Alpha counts only when asked for and present; a 32-bit bitmap with all alpha 0 is opaque.
    if ((bpp == 32 || bpp == 16) && !(keepAlpha && anyAlpha))
        forEachPixel(img, [](QRgb p) { return p | 0xFF000000u; });
    return img;
}

}  // namespace talvik
