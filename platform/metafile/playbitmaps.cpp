// Bitmaps with their raster operations, and gradients.
// Records: BITBLT, STRETCHBLT, MASKBLT, ALPHABLEND, TRANSPARENTBLT, STRETCHDIBITS,
// SETDIBITSTODEVICE, GRADIENTFILL.

#include "platform/metafile/playcontext.h"

namespace talvik::play {

// Plays a record of this file's family; false for a record of another one.
bool Player::bitmapRecord(const EmfRecord& r) {
    // A record too short for the fields its reader takes still counts as played (true) but draws
    // nothing; each threshold is the end of the last fixed field read, e.g. blt reads up to offset
    // 96 + 4 = 100 and gradientFill up to 32 + 4 = 36.
    const uint32_t size = r.size();
    switch (r.type()) {
        case emr::BitBlt:
        case emr::StretchBlt:
        case emr::MaskBlt:
        case emr::AlphaBlend:
        case emr::TransparentBlt:
            if (size >= 100) blt(r);
            break;
        case emr::StretchDIBits:
            if (size >= 80) stretchDIBits(r);
            break;
        case emr::SetDIBitsToDevice:
            if (size >= 76) setDIBitsToDevice(r);
            break;
        case emr::GradientFill:
            if (size >= 36) gradientFill(r);
            break;
        default:
            return false;
    }
    return true;
}

// The bitmap whose header and bits the record places at the offsets and sizes read at the
// given positions; null when either does not lie inside the record.
QImage Player::dib(const EmfRecord& r, uint64_t offBmiAt, uint64_t cbBmiAt, uint64_t offBitsAt,
                   uint64_t cbBitsAt, uint32_t usage, bool keepAlpha, DibInfo* info) {
    uint32_t offBmi = r.u32(offBmiAt), cbBmi = r.u32(cbBmiAt), offBits = r.u32(offBitsAt),
             cbBits = r.u32(cbBitsAt);
    // A zero-length header yields a null image, as does an offset and size pair that runs past the
    // end of the record; a zero-length bits block is left for decodeDib to judge.
    if (cbBmi == 0 || !r.fits(offBmi, cbBmi) || !r.fits(offBits, cbBits)) return {};
    // Static, so the empty palette handed over when no palette is selected is a reference that
    // outlives the call.
    static const std::vector<QRgb> none;
    return decodeDib(r.data() + offBmi, cbBmi, r.data() + offBits, cbBits, usage, keepAlpha,
                     dc_.palette ? dc_.palette->entries : none, info);
}

// Draws src's rectangle s into the logical rectangle (x, y, w, h) with a raster operation.
void Player::drawImage(const QImage& src, QRectF s, double x, double y, double w, double h, uint32_t rop) {
    // Bitmaps inside a path bracket draw nothing, and a zero destination size or empty source
    // rectangle returns before the division below.
    if (inPath_ || w == 0 || h == 0 || s.width() <= 0 || s.height() <= 0) return;
    applyClip();
    // Maps source pixels onto the logical rectangle: with s = (10, 20, 100, 50), w = 200 and h =
    // -100, the point (10, 20) lands on (x, y) and (110, 70) on (x + 200, y - 100), so a negative
    // size mirrors the image.
    QTransform place(w / s.width(), 0, 0, h / s.height(), x - s.left() * w / s.width(),
                     y - s.top() * h / s.height());
    QImage img = src;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (rop) {
        case SRCCOPY:
            break;
        case NOTSRCCOPY:
            img.invertPixels();
            break;
        case SRCPAINT:
            mode = rasterOps_    ? QPainter::RasterOp_SourceOrDestination
                   : blendModes_ ? QPainter::CompositionMode_Lighten
                                 : mode;
            break;
        case SRCAND:
            mode = rasterOps_    ? QPainter::RasterOp_SourceAndDestination
                   : blendModes_ ? QPainter::CompositionMode_Multiply
                                 : mode;
            break;
        case SRCINVERT:
            mode = rasterOps_    ? QPainter::RasterOp_SourceXorDestination
                   : blendModes_ ? QPainter::CompositionMode_Difference
                                 : mode;
            break;
        case SRCERASE:
            if (rasterOps_) mode = QPainter::RasterOp_SourceAndNotDestination;
            break;
        case NOTSRCERASE:
            if (rasterOps_) mode = QPainter::RasterOp_NotSourceAndNotDestination;
            break;
        case MERGEPAINT:
            if (rasterOps_) mode = QPainter::RasterOp_NotSourceOrDestination;
            break;
        case MERGECOPY: {
            // Source AND brush colour.
            QRgb b = dc_.brush.brush.color().rgb();
            img = img.convertToFormat(QImage::Format_ARGB32);
            // Each pixel is ANDed with the brush colour and made opaque: 0xFF80FF40 with brush
            // 0xFFFF0000 gives 0xFF800000.
            forEachPixel(img, [b](QRgb p) { return (p & b) | 0xFF000000u; });
            break;
        }
        default:
            break;
    }
    // Source pixels go through place into logical units, m_ into reference-device units and
    // device_ onto the painter. Afterwards the transform goes back to device_ alone, which the
    // other drawing code expects.
    p_.setTransform(place * m_ * device_);
    p_.setCompositionMode(mode);
    // Smooth scaling only for stretch mode 4; the hint is switched off again so later images are
    // not smoothed.
    p_.setRenderHint(QPainter::SmoothPixmapTransform, dc_.stretchMode == 4);
    p_.drawImage(s, img, s);
    p_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p_.setTransform(device_);
}

// Blits without a source: the brush, a constant, or the destination inverted.
void Player::fillRop(double x, double y, double w, double h, uint32_t rop) {
    if (inPath_) return;
    applyClip();
    QPainterPath path;
    // Normalised so a negative width or height covers the same area; mapped by m_ because the
    // painter holds only device_.
    path.addRect(QRectF(x, y, w, h).normalized());
    QPainterPath d = m_.map(path);
    switch (rop) {
        case PATCOPY:
            if (!dc_.brush.null) {
                prepareBackground();
                p_.fillPath(d, dc_.brush.brush);
            }
            break;
        case BLACKNESS:
            p_.fillPath(d, Qt::black);
            break;
        case WHITENESS:
            p_.fillPath(d, Qt::white);
            break;
        case DSTINVERT:
            if (rasterOps_) {
                // The fill colour is irrelevant here; NotDestination inverts whatever lies under
                // the rectangle.
                p_.setCompositionMode(QPainter::RasterOp_NotDestination);
                p_.fillPath(d, Qt::black);
            }
            break;
        case PATINVERT:
            if (rasterOps_ && !dc_.brush.null) {
                p_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
                p_.fillPath(d, dc_.brush.brush);
            }
            break;
        case PATPAINT:
            if (!dc_.brush.null) p_.fillPath(d, dc_.brush.brush);
            break;
        default:
            break;  // DSTCOPY and the rest leave the destination alone
    }
    // DSTINVERT and PATINVERT change the mode; resetting it keeps later drawing plain.
    p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void Player::blt(const EmfRecord& r) {
    const uint32_t type = r.type();
    double x = r.i32(24), y = r.i32(28), w = r.i32(32), h = r.i32(36);
    uint32_t rop = r.u32(40);
    double sx = r.i32(44), sy = r.i32(48);
    uint32_t usage = r.u32(80);
    // Without a stretching record, or one shorter than 108 bytes, the source rectangle takes the
    // destination size.
    double sw = w, sh = h;
    if ((type == emr::StretchBlt || type == emr::AlphaBlend || type == emr::TransparentBlt) &&
        r.size() >= 108) {
        sw = r.i32(100), sh = r.i32(104);
    }
    bool hasSource = r.u32(88) != 0;  // cbBmiSrc
    if (type == emr::BitBlt || type == emr::StretchBlt) {
        // BitBlt and StretchBlt without a source bitmap, or whose operation ignores the source,
        // become plain fills; the other three types always need their bitmap.
        if (!hasSource || !needsSource(rop)) {
            fillRop(x, y, w, h, rop);
            return;
        }
    }
    bool alphaBlend = type == emr::AlphaBlend;
    uint32_t blend = rop;
    // For AlphaBlend the raster-operation field holds the blend settings: a top byte of 1 keeps
    // the bitmap's own alpha, and the next byte is a constant opacity, e.g. 128 gives 128/255,
    // about 0.5.
    bool srcAlpha = alphaBlend && ((blend >> 24) & 0xFF) == 1;
    QImage img = dib(r, 84, 88, 92, 96, usage, srcAlpha);
    if (img.isNull()) return;
    QRectF s(sx, sy, sw, sh);
    if (type == emr::TransparentBlt) {
        // The field holds the key colour: COLORREF 0x000000FF becomes 0xFF0000, and every pixel
        // with that RGB turns fully transparent.
        QRgb key = rgbFromColorRef(rop) & 0xFFFFFF;
        forEachPixel(img, [key](QRgb p) { return (p & 0xFFFFFF) == key ? 0 : p; });
        drawImage(img, s, x, y, w, h, SRCCOPY);
        return;
    }
    // The mask's header and bits are read at 108 to 127, so 128 bytes are needed; a mask that
    // fails to decode leaves the whole source drawn.
    if (type == emr::MaskBlt && r.size() >= 128) {
        QImage mask = dib(r, 112, 116, 120, 124, r.u32(108), false);
        if (!mask.isNull()) {
            int mx = r.i32(100), my = r.i32(104);
            img = img.convertToFormat(QImage::Format_ARGB32);
            for (int yy = 0; yy < img.height(); ++yy) {
                QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(yy));
                int64_t myy = int64_t(yy) - int64_t(sy) + my;
                for (int xx = 0; xx < img.width(); ++xx) {
                    // Image pixel (xx, yy) uses mask pixel (xx - sx + mx, yy - sy + my): with sx =
                    // 10 and mx = 0, column 10 reads mask column 0. The 64-bit arithmetic keeps
                    // large offsets from overflowing, and pixels outside the mask count as off.
                    int64_t mxx = int64_t(xx) - int64_t(sx) + mx;
                    bool on = myy >= 0 && myy < mask.height() && mxx >= 0 && mxx < mask.width() &&
                              qGray(mask.pixel(int(mxx), int(myy))) > 127;
                    if (!on) line[xx] = 0;  // the background raster operation keeps the destination
                }
            }
        }
        drawImage(img, s, x, y, w, h, SRCCOPY);
        return;
    }
    if (alphaBlend) {
        if (srcAlpha) {
            img = img.convertToFormat(QImage::Format_ARGB32);
            // Premultiplied pixels: clamp the colours to the alpha before reinterpreting them.
            forEachPixel(img, [](QRgb p) {
                const int a = qAlpha(p);
                return qRgba(std::min(qRed(p), a), std::min(qGreen(p), a), std::min(qBlue(p), a), a);
            });
            img.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        }
        p_.setOpacity(((blend >> 16) & 0xFF) / 255.0);
        drawImage(img, s, x, y, w, h, SRCCOPY);
        // Opacity is painter state and would otherwise fade everything drawn after.
        p_.setOpacity(1);
        return;
    }
    // BitBlt and StretchBlt with a source reach here with their own raster operation.
    drawImage(img, s, x, y, w, h, rop);
}

void Player::stretchDIBits(const EmfRecord& r) {
    double x = r.i32(24), y = r.i32(28), sx = r.i32(32), sy = r.i32(36), sw = r.i32(40), sh = r.i32(44);
    uint32_t usage = r.u32(64), rop = r.u32(68);
    double w = r.i32(72), h = r.i32(76);
    // No bitmap is decoded when the operation ignores the source.
    if (!needsSource(rop)) {
        fillRop(x, y, w, h, rop);
        return;
    }
    DibInfo info;
    QImage img = dib(r, 48, 52, 56, 60, usage, false, &info);
    if (img.isNull()) return;
    // The source rectangle of a bottom-up DIB counts its y from the bottom row.
    if (!info.topDown) sy = img.height() - sy - sh;
    drawImage(img, QRectF(sx, sy, sw, sh), x, y, w, h, rop);
}

void Player::setDIBitsToDevice(const EmfRecord& r) {
    double x = r.i32(24), y = r.i32(28), sx = r.i32(32), sy = r.i32(36), sw = r.i32(40), sh = r.i32(44);
    DibInfo info;
    QImage img = dib(r, 48, 52, 56, 60, r.u32(64), false, &info);
    if (img.isNull()) return;
    if (!info.topDown) sy = img.height() - sy - sh;
    // The bitmap is drawn at its source size, unstretched and copied.
    drawImage(img, QRectF(sx, sy, sw, sh), x, y, sw, sh, SRCCOPY);
}

void Player::gradientFill(const EmfRecord& r) {
    uint32_t nv = r.u32(24), nt = r.u32(28), mode = r.u32(32);
    // Vertices take 16 bytes each: x, y, then 16-bit red, green and blue whose high byte is kept
    // (0xFF00 gives 255). The mesh follows the vertices with 12 bytes per triangle in mode 2 and 8
    // per rectangle otherwise.
    if (!r.fits(36, nv, 16)) return;
    uint64_t at = 36 + 16 * uint64_t(nv);
    if (!r.fits(at, nt, mode == 2 ? 12 : 8)) return;
    applyClip();
    auto vertex = [&](uint32_t i, QPointF& pt, QColor& c) {
        uint64_t o = 36 + 16 * uint64_t(i);
        pt = QPointF(r.i32(o), r.i32(o + 4));
        c = QColor(r.u16(o + 8) >> 8, r.u16(o + 10) >> 8, r.u16(o + 12) >> 8);
    };
    for (uint32_t k = 0; k < nt; ++k) {
        if (mode == 2) {
            QPointF p[3];
            QColor c[3];
            bool ok = true;
            for (int j = 0; j < 3; ++j) {
                uint32_t i = r.u32(at + 12 * k + 4 * j);
                // A vertex index past the table skips only that triangle; the rest are still
                // drawn.
                if (i >= nv)
                    ok = false;
                else
                    vertex(i, p[j], c[j]);
            }
            if (!ok) continue;
            // Triangles are filled flat with the mean of their corner colours: pure red, green and
            // blue give (85, 85, 85).
            QColor avg((c[0].red() + c[1].red() + c[2].red()) / 3,
                       (c[0].green() + c[1].green() + c[2].green()) / 3,
                       (c[0].blue() + c[1].blue() + c[2].blue()) / 3);
            QPainterPath path;
            path.addPolygon(QPolygonF({m_.map(p[0]), m_.map(p[1]), m_.map(p[2])}));
            p_.fillPath(path, avg);
        } else {
            uint32_t i0 = r.u32(at + 8 * k), i1 = r.u32(at + 8 * k + 4);
            if (i0 >= nv || i1 >= nv) continue;
            QPointF a, b;
            QColor ca, cb;
            vertex(i0, a, ca);
            vertex(i1, b, cb);
            QRectF rect = QRectF(a, b).normalized();
            QLinearGradient g(
                m_.map(QPointF(rect.left(), rect.top())),
                m_.map(mode == 0 ? QPointF(rect.right(), rect.top()) : QPointF(rect.left(), rect.bottom())));
            // The rectangle is normalised, so colours are swapped to stay with their vertex: with
            // a.x = 100 and b.x = 0 in mode 0, the left edge takes b's colour. Mode 0 runs left to
            // right and every other mode top to bottom.
            bool swapped = mode == 0 ? a.x() > b.x() : a.y() > b.y();
            g.setColorAt(0, swapped ? cb : ca);
            g.setColorAt(1, swapped ? ca : cb);
            QPainterPath path;
            path.addRect(rect);
            p_.fillPath(m_.map(path), g);
        }
    }
}

}  // namespace talvik::play
