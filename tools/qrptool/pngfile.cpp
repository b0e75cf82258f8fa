#include "tools/qrptool/pngfile.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "platform/core/error.h"

namespace qrptool {

namespace {

// The "up" row filter and deflate level 2. Drawn pages are mostly rows like the row above, which
// the filter turns into zeros that deflate's fastest levels take in long runs: on the fidelity set
// fitted to A4 size this writes in about a quarter of the CPU time of Qt's writer (every filter
// tried per row, level 6) files about 45 % larger, and about half the size of LibreOffice's. No
// filter at level 4 would be a fifth smaller and take 60 % longer.
constexpr int kDeflateLevel = 2;
constexpr int kRowFilter = PNG_FILTER_UP;

// Everything libpng touches between setjmp and a longjmp is plain C: no destructor is skipped.
bool writeRows(std::FILE* out, const QImage& img) {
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
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kRowFilter);
    png_set_IHDR(png, info, png_uint_32(img.width()), png_uint_32(img.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (img.dotsPerMeterX() > 0 && img.dotsPerMeterY() > 0)
        png_set_pHYs(png, info, png_uint_32(img.dotsPerMeterX()), png_uint_32(img.dotsPerMeterY()),
                     PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // RGB32 pixels are 0xffRRGGBB words: B, G, R, X in memory on a little-endian machine.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < img.height(); ++y) png_write_row(png, img.constScanLine(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void writePng(const QImage& image, const std::string& file) {
    const QImage img =
        image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) throw talvik::Error(talvik::Error::Kind::Io, "cannot write " + file);
    const bool written = writeRows(out, img);
    if (std::fclose(out) != 0 || !written) {
        std::remove(file.c_str());
        throw talvik::Error(talvik::Error::Kind::Io, "cannot write " + file);
    }
}

}  // namespace qrptool
