// Text: glyphs placed by the record's advances in the substitute face, turned by escapement (and
// orientation in the advanced graphics mode), aligned, clipped and boxed as GDI does.
// Records: EXTTEXTOUTW, EXTTEXTOUTA, POLYTEXTOUTW, POLYTEXTOUTA, SMALLTEXTOUT.

#include "platform/metafile/playcontext.h"

namespace talvik::play {

// Plays a record of this file's family; false for a record of another one.
bool Player::textRecord(const EmfRecord& r) {
    const uint32_t size = r.size();
    switch (r.type()) {
        case emr::ExtTextOutW:
        case emr::ExtTextOutA:
            if (size >= 76) textOut(r, 36, r.type() == emr::ExtTextOutW);
            break;
        case emr::PolyTextOutW:
        case emr::PolyTextOutA:
            if (size >= 40) {
                uint32_t n = r.u32(36);
                if (r.fits(40, n, 40))
                    for (uint32_t i = 0; i < n; ++i) textOut(r, 40 + 40 * i, r.type() == emr::PolyTextOutW);
            }
            break;
        case emr::SmallTextOut:
            if (size >= 36) smallTextOut(r);
            break;
        default:
            return false;
    }
    return true;
}

void Player::drawText(QPointF ref, const TextRun& run, uint32_t options, const EmfRecord& r, uint64_t rclAt,
                      uint64_t dxAt, bool hasDx, bool pdy) {
    if (inPath_) return;
    const FontState& f = dc_.font;
    // Every text record says which graphics mode it was drawn in (GM_ADVANCED is 2).
    const bool advanced = r.u32(24) == 2;
    const double cellRatio = f.height > 0 ? cachedCellToEm(f) : 1;
    double em = f.height < 0 ? -double(f.height) : f.height > 0 ? f.height / cellRatio : 12;

    // Escapement is an angle in logical space: the baseline runs along (cos a, -sin a) in logical
    // units and goes through the mapping, so a mapping that mirrors y turns the text the other
    // way on the page (charts with y up write their vertical axis titles at 2700 to read
    // upwards). The glyphs stay upright: "down" is chosen so glyph space is never mirrored.
    const double a = f.escapement / 10.0 * std::numbers::pi / 180;
    const bool flipped = m_.determinant() < 0;
    const QPointF base(std::cos(a), -std::sin(a));
    const QPointF down = flipped ? QPointF(base.y(), -base.x()) : QPointF(-base.y(), base.x());
    QTransform toLogical(base.x(), base.y(), down.x(), down.y(), ref.x(), ref.y());
    QTransform full = toLogical * m_ * device_;
    // Fonts are made at the size they appear on the output, so hinting and glyph caches see
    // plain pixel sizes; the rest of the transform goes to the painter.
    double pxScale = std::hypot(full.m21(), full.m22());
    if (!(pxScale > 0) || !std::isfinite(pxScale)) return;
    const QRawFont& raw = cachedFont(f, em * pxScale);
    if (!raw.isValid()) return;
    double stretch = 1;
    if (f.width > 0) {
        double avg = raw.averageCharWidth() / pxScale;
        if (avg > 0) stretch = f.width / avg;
    }

    const uint32_t n = std::min<uint32_t>(run.count, 1u << 20);
    glyphs_.resize(int(n));
    positions_.resize(int(n));
    if (options & ETO_GLYPH_INDEX) {
        // Indexes of the recording machine's font; ones our face does not have become .notdef.
        const uint32_t glyphCount = glyphCountOf(raw);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t g = run.unit(i);
            glyphs_[int(i)] = g < glyphCount ? g : 0;
        }
    } else if (f.symbols) {
        // One glyph per code, whether its character needs one UTF-16 unit or two, so the
        // record's advances still place each; a code that shows nothing we know, or nothing the
        // face has, is an empty box.
        const auto glyphOf = [&raw](char32_t c) {
            const QString one = QString::fromUcs4(&c, 1);
            // Room for one glyph per unit: with less, a character beyond U+FFFF finds none.
            quint32 glyphs[2] = {};
            int count = 2;
            return raw.glyphIndexesForChars(one.constData(), int(one.size()), glyphs, &count) ? glyphs[0] : 0;
        };
        const quint32 box = glyphOf(U'\u25A1');
        for (uint32_t i = 0; i < n; ++i) {
            const char32_t c = symbolCharacter(f.symbols, run.unit(i));
            const quint32 glyph = c ? glyphOf(c) : 0;
            glyphs_[int(i)] = glyph ? glyph : box;
        }
    } else {
        chars_.resize(int(n));
        for (uint32_t i = 0; i < n; ++i) chars_[int(i)] = QChar(run.utf16(i));
        int count = int(n);
        if (n > 0 && !raw.glyphIndexesForChars(chars_.constData(), int(n), glyphs_.data(), &count)) return;
        if (count != int(n)) {  // surrogate pairs give fewer glyphs; place them one per unit
            glyphs_.resize(count);
            positions_.resize(count);
        }
    }
    const int glyphCount = int(glyphs_.size());
    // Advances in logical units: the record's own, else the font's.
    advances_.resize(glyphCount);
    bool useDx = hasDx && r.fits(dxAt, n, pdy ? 8 : 4) && glyphCount == int(n);
    double width = 0;
    if (useDx) {
        for (int i = 0; i < glyphCount; ++i) {
            advances_[i] = QPointF(r.i32(dxAt + (pdy ? 8 : 4) * uint64_t(i)),
                                   pdy ? -double(r.i32(dxAt + 8 * uint64_t(i) + 4)) : 0.0);
            width += advances_[i].x();
        }
    } else {
        raw.advancesForGlyphIndexes(glyphs_.constData(), advances_.data(), glyphCount);
        for (int i = 0; i < glyphCount; ++i) {
            advances_[i] = QPointF(advances_[i].x() / pxScale * stretch, 0);
            width += advances_[i].x();
        }
    }
    const double ascent = raw.ascent() / pxScale, descent = raw.descent() / pxScale;

    uint32_t align = dc_.textAlign;
    if (align & TA_UPDATECP) {
        ref = dc_.cur;
        toLogical = QTransform(base.x(), base.y(), down.x(), down.y(), ref.x(), ref.y());
        full = toLogical * m_ * device_;
    }
    double x0 = 0;
    switch (align & TA_CENTER) {
        case TA_RIGHT:
            x0 = -width;
            break;
        case TA_CENTER:
            x0 = -width / 2;
            break;
        default:
            break;
    }
    double y0 = 0;  // baseline offset below the reference point
    switch (align & TA_BASELINE) {
        case TA_BASELINE:
            y0 = 0;
            break;
        case TA_BOTTOM:
            y0 = -descent;
            break;
        default:
            y0 = ascent;
            break;
    }
    if (align & TA_UPDATECP) {
        // The current position moves along the baseline past the text.
        double move = (align & TA_CENTER) == TA_RIGHT ? -width : (align & TA_CENTER) == TA_CENTER ? 0 : width;
        dc_.cur = ref + base * move;
    }

    applyClip();
    const bool hasRect = r.fits(rclAt, 16);
    QRectF rcl;
    if (hasRect) rcl = rectAt(r, rclAt);
    if ((options & ETO_OPAQUE) && hasRect && !rcl.isEmpty()) {
        p_.setTransform(device_);
        if (axisAligned_) {
            p_.fillRect(m_.mapRect(rcl.normalized()), dc_.bkColor);
        } else {
            QPainterPath pp;
            pp.addRect(rcl.normalized());
            p_.fillPath(m_.map(pp), dc_.bkColor);
        }
    }
    bool clipped = (options & ETO_CLIPPED) && hasRect;
    if (clipped) {
        p_.save();
        p_.setTransform(device_);
        QPainterPath pp;
        pp.addRect(rcl.normalized());
        if (axisAligned_)
            p_.setClipRect(m_.mapRect(rcl.normalized()), Qt::IntersectClip);
        else
            p_.setClipPath(m_.map(pp), Qt::IntersectClip);
    }

    // Glyph space: the raw font's pixels along the baseline, stretched by the font width.
    QTransform glyphSpace = QTransform::fromScale(stretch / pxScale, 1 / pxScale) * full;
    if (dc_.bkMode == 2 && !(options & ETO_OPAQUE)) {
        p_.setTransform(full);
        p_.fillRect(QRectF(x0, y0 - ascent, width, ascent + descent), dc_.bkColor);
    }
    double x = x0, yy = 0;
    for (int i = 0; i < glyphCount; ++i) {
        positions_[i] = QPointF(x * pxScale / stretch, (y0 + yy) * pxScale);
        x += advances_[i].x();
        yy += advances_[i].y();
    }
    if (onText && glyphCount == int(n) && !(options & ETO_GLYPH_INDEX)) {
        TextPlacement placed{QString(), {}, y0 - ascent, y0 + descent, full};
        placed.text.resize(glyphCount);
        for (int i = 0; i < glyphCount; ++i) {
            placed.text[i] = QChar(run.utf16(uint32_t(i)));
            placed.edges.push_back(positions_[i].x() * stretch / pxScale);
        }
        placed.edges.push_back(x);
        onText(placed);
    }
    // In the advanced graphics mode each glyph turns by the font's orientation while the
    // baseline follows the escapement; in the compatible mode both follow the escapement.
    const double turn = advanced ? (f.orientation - f.escapement) / 10.0 : 0;
    p_.setPen(dc_.textColor);
    if (glyphCount > 0 && turn == 0)
        drawGlyphs(raw, glyphSpace, glyphs_.constData(), positions_.constData(), glyphCount);
    for (int i = 0; i < glyphCount && turn != 0; ++i) {
        const QPointF origin(0, 0);
        const QPointF at(positions_[i].x() * stretch / pxScale, positions_[i].y() / pxScale);
        drawGlyphs(raw,
                   QTransform::fromScale(stretch / pxScale, 1 / pxScale) * QTransform().rotate(-turn) *
                       QTransform::fromTranslate(at.x(), at.y()) * full,
                   &glyphs_[i], &origin, 1);
    }
    if (f.underline || f.strikeOut) {
        p_.setTransform(full);
        double thick = std::max(raw.lineThickness() / pxScale, 1 / pxScale);
        if (f.underline) {
            double pos = raw.underlinePosition() / pxScale;
            p_.fillRect(QRectF(x0, y0 + pos - thick / 2, width, thick), dc_.textColor);
        }
        if (f.strikeOut) p_.fillRect(QRectF(x0, y0 - ascent / 3 - thick / 2, width, thick), dc_.textColor);
    }
    if (clipped) {
        p_.restore();
    } else {
        p_.setTransform(device_);
    }
}

double Player::cachedCellToEm(const FontState& f) {
    if (!(lastCell_ > 0) || !sameFace(f)) {
        last_ = f;
        lastSize_ = -1;
        lastCell_ = cellToEm(f.face, f.weight, f.italic);
    }
    return lastCell_;
}

const QRawFont& Player::cachedFont(const FontState& f, double pixelSize) {
    if (lastSize_ != pixelSize || !sameFace(f)) {
        if (!sameFace(f)) lastCell_ = -1;
        last_ = f;
        lastSize_ = pixelSize;
        lastRaw_ = rawFont(f.face, f.weight, f.italic, pixelSize);
    }
    return lastRaw_;
}

// The raster engine caches glyphs as bitmaps, made at the font's pixel size and then transformed.
// Glyphs far larger than any text on a page (a font made huge by a broken mapping) or stretched far
// from that size (a page squeezed in one direction, an absurd font width) would ask for bitmaps the
// font engine does not survive, so they are filled as outlines instead.
void Player::drawGlyphs(const QRawFont& raw, const QTransform& t, const quint32* glyphs,
                        const QPointF* positions, int count) {
    constexpr double kMaxStretch = 16, kMaxGlyphPixels = 4096;
    p_.setTransform(t);
    const double sx = std::hypot(t.m11(), t.m12()), sy = std::hypot(t.m21(), t.m22());
    if (sx <= kMaxStretch && sy <= kMaxStretch && raw.pixelSize() * std::max(sx, sy) <= kMaxGlyphPixels) {
        QGlyphRun run;
        run.setRawFont(raw);
        run.setRawData(glyphs, positions, count);
        p_.drawGlyphRun(QPointF(0, 0), run);
        return;
    }
    QPainterPath outlines;
    for (int i = 0; i < count; ++i) outlines.addPath(raw.pathForGlyph(glyphs[i]).translated(positions[i]));
    p_.fillPath(outlines, dc_.textColor);
}

void Player::textOut(const EmfRecord& r, uint64_t at, bool wide) {
    // EMRTEXT: reference (8), nChars, offString, options, rcl (16), offDx.
    if (!r.fits(at, 40)) return;
    TextRun run;
    run.wide = wide;
    run.count = r.u32(at + 8);
    uint32_t offString = r.u32(at + 12);
    if (run.count == 0) {
        // Nothing to write, but an opaque rectangle still paints (table cell backgrounds).
    } else if (!r.fits(offString, run.count, wide ? 2 : 1)) {
        return;
    }
    run.chars = run.count ? r.data() + offString : nullptr;
    uint32_t options = r.u32(at + 16);
    uint32_t offDx = r.u32(at + 36);
    QPointF ref(r.i32(at), r.i32(at + 4));
    drawText(ref, run, options, r, at + 20, offDx, offDx != 0, options & ETO_PDY);
}

void Player::smallTextOut(const EmfRecord& r) {
    TextRun run;
    run.count = r.u32(16);
    uint32_t options = r.u32(20);
    uint64_t at = 36;
    uint64_t rclAt = ~uint64_t(0) >> 1;
    if (!(options & ETO_NO_RECT)) {
        rclAt = 36;
        at += 16;
    }
    run.wide = !(options & ETO_SMALL_CHARS);
    if (!r.fits(at, run.count, run.wide ? 2 : 1)) return;
    run.chars = r.data() + at;
    drawText(QPointF(r.i32(8), r.i32(12)), run, options & ~ETO_PDY, r, rclAt, 0, false, false);
}

}  // namespace talvik::play
