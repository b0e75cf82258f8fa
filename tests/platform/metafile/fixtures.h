#pragma once
// Shared helpers of the metafile tests: a GUI application for fonts, pages made with the writer,
// and rendering into images whose pixels the tests inspect.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cstring>
#include <vector>

#include "platform/metafile/metafile.h"
#include "platform/metafile/writer.h"
#include "tests/support/bytes.h"

namespace talvik::test {

// Little-endian 32-bit words: the payload of a record written by hand.
inline std::vector<uint8_t> words(std::initializer_list<uint32_t> v) {
    std::vector<uint8_t> b;
    for (uint32_t x : v) append32(b, x);
    return b;
}

// A 200 x 200 pixel page at 96 dpi: logical units of MM_TEXT are image pixels.
constexpr int kPx = 200;
inline MetafileWriter pixelPage(int px = kPx) {
    return MetafileWriter(px * 2540 / 96, px * 2540 / 96, 96);
}

// Renders the metafile onto a white image of its frame's pixel size (or the size given).
inline QImage render(const Metafile& mf, int w = 0, int h = 0) {
    if (w == 0) w = mf.width(), h = mf.height();
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    mf.drawStretched(p, QRectF(0, 0, w, h));
    return img;
}

inline QRgb at(const QImage& img, int x, int y) {
    return img.pixel(x, y) & 0xFFFFFF;
}
constexpr QRgb kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

// Bounding box of the pixels that are not white.
inline QRect ink(const QImage& img) {
    int l = img.width(), t = img.height(), r = -1, b = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (at(img, x, y) != kWhite)
                l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

}  // namespace talvik::test
