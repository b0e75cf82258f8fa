#include "tools/qrptool/pngfile.h"

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/core/error.h"

namespace qrptool {

namespace {

// Deflate level 2, and for RGB images the "up" row filter: drawn pages are mostly rows like the
// row above, which the filter turns into zeros that deflate's fastest levels take in long runs.
// No filter at level 4 would be a fifth smaller and take 60 % longer. Palette images go without a
// filter, which gives smaller files at the same speed.
constexpr int kDeflateLevel = 2;
constexpr int kRgbRowFilter = PNG_FILTER_UP;

// The colours of a page with at most 256 (most pages: text and lines on white), in order of first
// appearance, kept in a small open hash. Runs of one colour cost one comparison per pixel.
class Palette {
public:
    // Takes the colours of img; false when it has more than 256.
    bool take(const QImage& img) {
        slotIndex_.fill(-1);
        colours_.clear();
        const int width = img.width(), height = img.height();
        uint32_t last = 0;  // no RGB32 pixel: their top byte is 0xff
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                const uint32_t c = row[x] | 0xff000000u;
                if (c == last) continue;
                last = c;
                const size_t slot = slotOf(c);
                if (slotIndex_[slot] >= 0) continue;
                if (colours_.size() == 256) return false;
                colour_[slot] = c;
                slotIndex_[slot] = int16_t(colours_.size());
                colours_.push_back(c);
            }
        }
        return true;
    }

    const std::vector<uint32_t>& colours() const { return colours_; }
    int depth() const {
        const size_t n = colours_.size();
        return n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
    }

    // The palette index of each of width pixels of a row of the image taken, one byte each.
    void index(const uint32_t* row, int width, uint8_t* to) const {
        uint32_t last = 0;
        uint8_t lastIndex = 0;
        for (int x = 0; x < width; ++x) {
            const uint32_t c = row[x] | 0xff000000u;
            if (c != last) {
                last = c;
                lastIndex = uint8_t(slotIndex_[slotOf(c)]);
            }
            to[x] = lastIndex;
        }
    }

private:
    static constexpr size_t kSlots = 1024;  // four times the most colours kept, so probes stay short

    size_t slotOf(uint32_t c) const {
        size_t slot = (c * 0x9e3779b1u) >> 22;
        while (slotIndex_[slot] >= 0 && colour_[slot] != c) slot = (slot + 1) % kSlots;
        return slot;
    }

    std::array<uint32_t, kSlots> colour_{};
    std::array<int16_t, kSlots> slotIndex_{};
    std::vector<uint32_t> colours_;
};

// Everything libpng touches between setjmp and a longjmp is plain C: no destructor is skipped.
bool writeRows(std::FILE* out, const QImage& img, const Palette* pal, std::vector<uint8_t>& row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_compression_level(png, kDeflateLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, pal ? PNG_FILTER_NONE : kRgbRowFilter);
    png_set_IHDR(png, info, png_uint_32(img.width()), png_uint_32(img.height()), pal ? pal->depth() : 8,
                 pal ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    if (pal) {
        png_color colours[256];
        int n = 0;
        for (uint32_t c : pal->colours()) colours[n++] = {png_byte(c >> 16), png_byte(c >> 8), png_byte(c)};
        png_set_PLTE(png, info, colours, n);
    }
    if (img.dotsPerMeterX() > 0 && img.dotsPerMeterY() > 0)
        png_set_pHYs(png, info, png_uint_32(img.dotsPerMeterX()), png_uint_32(img.dotsPerMeterY()),
                     PNG_RESOLUTION_METER);
    png_write_info(png, info);
    if (pal) {
        // One index per byte in, packed to the depth by libpng.
        png_set_packing(png);
        for (int y = 0; y < img.height(); ++y) {
            pal->index(reinterpret_cast<const uint32_t*>(img.constScanLine(y)), img.width(), row.data());
            png_write_row(png, row.data());
        }
    } else {
        // RGB32 pixels are 0xffRRGGBB words: B, G, R, X in memory on a little-endian machine.
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
        for (int y = 0; y < img.height(); ++y) png_write_row(png, img.constScanLine(y));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void writePng(const QImage& image, const std::string& file) {
    const QImage img =
        image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    Palette palette;
    const bool fewColours = palette.take(img);
    std::vector<uint8_t> row(fewColours ? size_t(img.width()) : 0);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) throw talvik::Error(talvik::Error::Kind::Io, "cannot write " + file);
    const bool written = writeRows(out, img, fewColours ? &palette : nullptr, row);
    if (std::fclose(out) != 0 || !written) {
        std::remove(file.c_str());
        throw talvik::Error(talvik::Error::Kind::Io, "cannot write " + file);
    }
}

}  // namespace qrptool
