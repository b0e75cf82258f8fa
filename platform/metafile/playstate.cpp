// The device context's state: mapping mode, window and viewport, world transform, saved states,
// the settings later records draw with, and clipping; and the helpers that turn that state into
// the painter's (mapping, pen, raster operation, clip).
// Records: SETMAPMODE, SETWINDOWEXTEX, SETWINDOWORGEX, SETVIEWPORTEXTEX, SETVIEWPORTORGEX,
// SCALEVIEWPORTEXTEX, SCALEWINDOWEXTEX, SETWORLDTRANSFORM, MODIFYWORLDTRANSFORM, SAVEDC, RESTOREDC,
// SETTEXTCOLOR, SETBKCOLOR, SETBKMODE, SETTEXTALIGN, SETPOLYFILLMODE, SETROP2, SETSTRETCHBLTMODE,
// SETARCDIRECTION, SETMITERLIMIT, INTERSECTCLIPRECT, EXCLUDECLIPRECT, EXTSELECTCLIPRGN,
// OFFSETCLIPRGN, SETMETARGN.

#include "platform/metafile/playcontext.h"

namespace talvik::play {

// Plays a record of this file's family; false for a record of another one.
bool Player::stateRecord(const EmfRecord& r) {
    // Each handler reads only after checking the record is long enough for its fields. A shorter
    // record is consumed without effect.
    const uint32_t size = r.size();
    switch (r.type()) {
        case emr::SetMapMode:
            if (size >= 12) {
                // Every mapping change goes through updateMapping, which rebuilds m_, mScale_ and
                // the pen cache.
                dc_.map.setMode(int(r.u32(8)));
                updateMapping();
            }
            break;
        case emr::SetWindowExtEx:
        case emr::SetWindowOrgEx:
        case emr::SetViewportExtEx:
        case emr::SetViewportOrgEx:
            if (size >= 16) {
                double x = r.i32(8), y = r.i32(12);
                switch (r.type()) {
                    case emr::SetWindowExtEx:
                        dc_.map.setWindowExt(x, y);
                        break;
                    case emr::SetWindowOrgEx:
                        dc_.map.windowOrg = {x, y};
                        break;
                    case emr::SetViewportExtEx:
                        dc_.map.setViewportExt(x, y);
                        break;
                    default:
                        dc_.map.viewportOrg = {x, y};
                        break;
                }
                updateMapping();
            }
            break;
        case emr::ScaleViewportExtEx:
        case emr::ScaleWindowExtEx:
            // Scaling is ignored when the mode does not allow extents, and when any factor is 0.
            // Example: an extent of 100 with xn 3 and xd 2 becomes 150.
            if (size >= 24 && dc_.map.extentsSettable()) {
                int32_t xn = r.i32(8), xd = r.i32(12), yn = r.i32(16), yd = r.i32(20);
                if (xn && xd && yn && yd) {
                    QPointF& e =
                        r.type() == emr::ScaleViewportExtEx ? dc_.map.viewportExt : dc_.map.windowExt;
                    e = QPointF(e.x() * xn / xd, e.y() * yn / yd);
                    updateMapping();
                }
            }
            break;
        case emr::SetWorldTransform:
            if (size >= 32) {
                // xform gives the identity for any non-finite element.
                dc_.map.world = xform(r, 8);
                updateMapping();
            }
            break;
        case emr::ModifyWorldTransform:
            if (size >= 36) {
                dc_.map.modifyWorld(xform(r, 8), r.u32(32));
                updateMapping();
            }
            break;

        case emr::SaveDC:
            // Saves beyond 4096 are ignored, while RESTOREDC still works on the states kept.
            if (stack_.size() < 4096) stack_.push_back(dc_);
            break;
        case emr::RestoreDC:
            if (size >= 12) restoreDC(r.i32(8));
            break;

        case emr::SetTextColor:
            if (size >= 12) dc_.textColor = fromColorRef(r.u32(8));
            break;
        case emr::SetBkColor:
            if (size >= 12) dc_.bkColor = fromColorRef(r.u32(8));
            break;
        case emr::SetBkMode:
            // The mode values are stored as given, with no range check here.
            if (size >= 12) dc_.bkMode = int(r.u32(8));
            break;
        case emr::SetTextAlign:
            if (size >= 12) dc_.textAlign = r.u32(8);
            break;
        case emr::SetPolyFillMode:
            if (size >= 12) dc_.fillMode = int(r.u32(8));
            break;
        case emr::SetRop2:
            if (size >= 12) dc_.rop2 = int(r.u32(8));
            break;
        case emr::SetStretchBltMode:
            if (size >= 12) dc_.stretchMode = int(r.u32(8));
            break;
        case emr::SetArcDirection:
            // Only 2 means clockwise; every other value is counter-clockwise.
            if (size >= 12) dc_.clockwise = r.u32(8) == 2;
            break;
        case emr::SetMiterLimit:
            if (size >= 12) {
                // Written as a float by some producers and as an integer by others.
                float f = r.f32(8);
                // A float 4.0 reads as 4. An integer 10 read as a float is a tiny subnormal, so
                // the integer path takes it and clamps it to 1 to 1000, giving 10.
                dc_.miterLimit = (f >= 1 && f < 1e6) ? f : std::max(1u, std::min(r.u32(8), 1000u));
                penDirty_ = true;
            }
            break;

        case emr::IntersectClipRect:
        case emr::ExcludeClipRect:
            if (size >= 24) clipRect(r);
            break;
        case emr::ExtSelectClipRgn:
            if (size >= 16) selectClipRgn(r);
            break;
        case emr::OffsetClipRgn:
            if (size >= 16 && dc_.clip.kind != Clip::None) {
                // The offset is mapped as a vector, the difference of two mapped points, so the
                // mapping's translation cancels out.
                QPointF o = m_.map(QPointF(r.i32(8), r.i32(12))) - m_.map(QPointF(0, 0));
                if (dc_.clip.kind == Clip::Pixels) {
                    // A pixel clip lives in output pixels, so the vector is mapped again through
                    // device_ and rounded. Offsets of 1e9 or more are ignored.
                    QPointF t = device_.map(o) - device_.map(QPointF(0, 0));
                    if (std::abs(t.x()) < 1e9 && std::abs(t.y()) < 1e9)
                        dc_.clip.region.translate(int(std::lround(t.x())), int(std::lround(t.y())));
                } else {
                    dc_.clip.path.translate(o);
                }
                // The painter's clip is updated lazily, at the next applyClip before drawing.
                clipDirty_ = true;
            }
            break;
        case emr::SetMetaRgn:
            // Unlike the other cases, this needs no size check because it reads no fields.
            setMetaRgn();
            break;
        default:
            return false;
    }
    return true;
}

void Player::updateMapping() {
    m_ = dc_.map.transform();
    // A non-finite result first drops the world transform, then falls back to the identity.
    if (!finite(m_)) {
        // A world transform that overflowed (multiplied up by a damaged file) is dropped.
        dc_.map.world = QTransform();
        m_ = dc_.map.transform();
        if (!finite(m_)) m_ = QTransform();
    }
    // mScale_ is the geometric mean of the two axis scales, used for pen widths. Example: scales 2
    // and 8 give sqrt(16) = 4.
    mScale_ = std::sqrt(std::abs(m_.determinant()));
    // Without rotation or shear, rectangles can take the pixel-exact routes.
    axisAligned_ = m_.m12() == 0 && m_.m21() == 0;
    penDirty_ = true;
}

void Player::applyClip() {
    if (!clipDirty_) return;
    clipDirty_ = false;
    Clip eff = dc_.clip;
    // The meta region is always intersected with the current clip.
    if (dc_.meta.kind != Clip::None) {
        if (eff.kind == Clip::None)
            eff = dc_.meta;
        else
            combine(eff, dc_.meta, 1);
    }
    // The painter's own clip is set again under its original transform. The DC's clip is then
    // intersected with it; without an initial clip, the DC's clip replaces the old one.
    if (initialClip_) {
        p_.setTransform(painter0_);
        p_.setClipPath(initialClipPath_, Qt::ReplaceClip);
    }
    const Qt::ClipOperation op = initialClip_ ? Qt::IntersectClip : Qt::ReplaceClip;
    switch (eff.kind) {
        case Clip::None:
            if (!initialClip_) p_.setClipping(false);
            break;
        case Clip::Pixels:
            // Regions are in output pixels, so they are set under the identity transform.
            p_.setTransform(QTransform());
            p_.setClipRegion(eff.region, op);
            break;
        case Clip::Path:
            p_.setTransform(device_);
            p_.setClipPath(eff.path, op);
            break;
    }
    // Drawing always resumes under the device transform.
    p_.setTransform(device_);
}

// Pen in reference-device units for the current mapping.
const QPen& Player::pen() {
    // The QPen is rebuilt only after penDirty_ is set by a pen, mapping or miter change.
    if (!penDirty_) return pen_;
    penDirty_ = false;
    const PenState& s = dc_.pen;
    if (s.null) {
        pen_ = QPen(Qt::NoPen);
        return pen_;
    }
    QPen pen(s.color);
    double w = std::min(s.width * mScale_, 32767.0);  // the widest pen Qt takes
    // A geometric pen thinner than one output pixel is drawn cosmetic. The negated comparison also
    // catches a NaN width.
    bool cosmetic = s.cosmetic || !(w * deviceScale_ >= 1.0);
    uint32_t dash = s.style & 0xF;
    if (cosmetic) {
        pen.setWidth(0);
        pen.setCosmetic(true);
        pen.setCapStyle(Qt::FlatCap);  // GDI leaves out a line's last pixel
        switch (dash) {
            case 1:
                // Cosmetic dash lengths are in pixels, since the pen has width 0.
                pen.setDashPattern({18, 6});
                break;
            case 2:
                pen.setDashPattern({3, 3});
                break;
            case 3:
                pen.setDashPattern({9, 6, 3, 6});
                break;
            case 4:
                pen.setDashPattern({9, 3, 3, 3, 3, 3});
                break;
            case 8:
                pen.setDashPattern({1, 1});
                break;
            default:
                break;
        }
    } else {
        pen.setWidthF(w);
        pen.setCapStyle(s.cap);
        pen.setJoinStyle(s.join);
        pen.setMiterLimit(dc_.miterLimit);
        switch (dash) {
            case 1:
                pen.setStyle(Qt::DashLine);
                break;
            case 2:
                pen.setStyle(Qt::DotLine);
                break;
            case 3:
                pen.setStyle(Qt::DashDotLine);
                break;
            case 4:
                pen.setStyle(Qt::DashDotDotLine);
                break;
            default:
                break;
        }
    }
    if (dash == 7 && !s.userDashes.isEmpty()) {
        QList<qreal> d = s.userDashes;
        // A geometric pen's dashes are logical lengths: Qt takes them in pen widths, or in
        // output pixels where a pen thinner than a pixel is drawn one pixel wide.
        const double scale = s.cosmetic ? 1 : cosmetic ? mScale_ * deviceScale_ : mScale_ / std::max(w, 1e-9);
        for (qreal& v : d) v = std::max<qreal>(v * scale, 0.01);
        // An odd list is doubled, so dashes and gaps alternate evenly as Qt's pattern needs.
        if (d.size() % 2) d.append(d);
        pen.setDashPattern(d);
    }
    pen_ = pen;
    return pen_;
}

// Raster operation of lines and fills (SetROP2): the ones that change the outcome.
bool Player::beginRop2() {
    // Only three modes are treated. Every other mode draws normally, and without rasterOps_ XOR
    // and NOT also draw normally.
    switch (dc_.rop2) {
        case 11:
            return false;  // R2_NOP
        case 6:            // R2_NOT
            if (rasterOps_) p_.setCompositionMode(QPainter::RasterOp_NotDestination);
            return true;
        case 7:  // R2_XORPEN
            if (rasterOps_) p_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            return true;
        default:
            return true;
    }
}

void Player::prepareBackground() {
    // Only a hatched brush in background mode 2 paints its gaps in the background colour.
    if (dc_.brush.hatched && dc_.bkMode == 2) {
        p_.setBackgroundMode(Qt::OpaqueMode);
        p_.setBackground(dc_.bkColor);
    } else {
        p_.setBackgroundMode(Qt::TransparentMode);
    }
}

Clip Player::rectClip(const QRectF& deviceRect) const {
    Clip c;
    // pixelClips_ picks between pixel regions and device-unit paths for every new clip rectangle.
    if (pixelClips_) {
        c.kind = Clip::Pixels;
        c.region = pixelRect(deviceRect);
    } else {
        c.kind = Clip::Path;
        c.path.addRect(deviceRect);
    }
    return c;
}

// "No clip" takes part in clip arithmetic as a plane far beyond the frame, yet small enough
// for the rasteriser's fixed-point coordinates.
QPainterPath Player::toPath(const Clip& c) const {
    QPainterPath p;
    switch (c.kind) {
        case Clip::None:
            p.addRect(plane_);
            return p;
        case Clip::Pixels:
            p.addRegion(c.region);
            return deviceInverse_.map(p);
        case Clip::Path:
            return c.path;
    }
    return p;
}

// Combines other into c: 1 AND, 2 OR, 3 XOR, 4 DIFF, 5 COPY.
void Player::combine(Clip& c, const Clip& other, uint32_t mode) const {
    // Modes outside 1 to 5 leave the clip unchanged.
    if (mode < 1 || mode > 5) return;
    if (mode == 5) {
        c = other;
        return;
    }
    if (mode == 2 && c.kind == Clip::None) return;  // the whole plane stays the whole plane
    // If neither clip is a path, the arithmetic stays in pixels, and "no clip" becomes the plane's
    // pixel rectangle.
    if (c.kind != Clip::Path && other.kind == Clip::Pixels) {
        QRegion cur = c.kind == Clip::None ? pixelRect(plane_) : c.region;
        switch (mode) {
            case 1:
                cur &= other.region;
                break;
            case 2:
                cur |= other.region;
                break;
            case 3:
                cur ^= other.region;
                break;
            default:
                cur -= other.region;
                break;
        }
        c.kind = Clip::Pixels;
        c.region = cur;
        return;
    }
    // Path arithmetic keeps odd-even holes; the fill rule of the results must stay as it is.
    QPainterPath cur = toPath(c), o = toPath(other);
    switch (mode) {
        case 1:
            cur = cur.intersected(o);
            break;
        case 2:
            cur = cur.united(o);
            break;
        case 3:
            // XOR is computed as the union minus the intersection.
            cur = cur.united(o).subtracted(cur.intersected(o));
            break;
        default:
            cur = cur.subtracted(o);
            break;
    }
    c.kind = Clip::Path;
    c.region = QRegion();
    c.path = cur;
}

void Player::clipRect(const EmfRecord& r) {
    // Clip rectangles are in logical units and are mapped through m_, as a rectangle or as a path
    // when rotated.
    QRectF lr = rectAt(r, 8).normalized();
    Clip other;
    if (axisAligned_) {
        other = rectClip(m_.mapRect(lr));
    } else {
        QPainterPath p;
        p.addRect(lr);
        other = pathClip(m_.map(p));
    }
    combineClip(other, r.type() == emr::IntersectClipRect ? 1 : 4);
}

// The rectangles of the RGNDATA at offset (a 32-byte header, then nCount RECTLs); false when
// the data does not fit its record.
bool Player::regionRects(const EmfRecord& r, uint64_t at, uint64_t length, std::vector<QRectF>& out) const {
    // The count at +8 is bounded by the length, so the loop never reads past the data. Empty or
    // reversed rectangles are dropped.
    if (length < 32 || !r.fits(at, length)) return false;
    uint32_t count = r.u32(at + 8);
    if (count > (length - 32) / 16) return false;
    out.clear();
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t o = at + 32 + 16 * uint64_t(i);
        double l = r.i32(o), t = r.i32(o + 4), rr = r.i32(o + 8), b = r.i32(o + 12);
        if (rr > l && b > t) out.emplace_back(QPointF(l, t), QPointF(rr, b));
    }
    return true;
}

// A region record's area as a path in device units (the rectangles are logical units).
bool Player::regionPath(const EmfRecord& r, uint64_t at, uint64_t length, QPainterPath& out) const {
    std::vector<QRectF> rects;
    if (!regionRects(r, at, length, rects)) return false;
    std::vector<QRegion> parts;
    parts.reserve(rects.size());
    for (const QRectF& q : rects) {
        // Clamping to 1e9 keeps the int conversion from overflowing. QRect is inclusive, hence the
        // -1. Example: (0,0)-(10,10) becomes QRect (0,0)-(9,9), which is 10 by 10.
        QRectF c = q.intersected(QRectF(-1e9, -1e9, 2e9, 2e9));
        parts.emplace_back(
            QRect(QPoint(int(c.left()), int(c.top())), QPoint(int(c.right()) - 1, int(c.bottom()) - 1)));
    }
    QPainterPath p;
    p.addRegion(uniteAll(parts));
    out = m_.map(p);
    return true;
}

void Player::selectClipRgn(const EmfRecord& r) {
    uint32_t cb = r.u32(8), mode = r.u32(12);
    // The byte count is at 8, the mode at 12 and the data at 16.
    if (mode == 5 && cb == 0) {  // an empty region copied in: no clipping
        dc_.clip = Clip();
        clipDirty_ = true;
        return;
    }
    std::vector<QRectF> rects;
    // These rectangles are device units and are not mapped through m_.
    if (!regionRects(r, 16, cb, rects)) return;  // device units
    Clip other;
    if (pixelClips_) {
        std::vector<QRegion> parts;
        parts.reserve(rects.size());
        for (const QRectF& q : rects) parts.push_back(pixelRect(q));
        other.kind = Clip::Pixels;
        other.region = uniteAll(parts);
    } else {
        QPainterPath p;
        p.setFillRule(Qt::WindingFill);
        for (const QRectF& q : rects) p.addRect(q);
        // simplified() merges overlapping rectangles into one outline before clipping with it.
        other = pathClip(p.simplified());
    }
    combineClip(other, mode);
}

void Player::setMetaRgn() {
    // The current clip is folded into the meta region by intersection and then cleared. Later clip
    // records therefore work inside the meta region.
    if (dc_.clip.kind != Clip::None) {
        if (dc_.meta.kind == Clip::None)
            dc_.meta = dc_.clip;
        else
            combine(dc_.meta, dc_.clip, 1);
    }
    dc_.clip = Clip();
    clipDirty_ = true;
}

void Player::region(const EmfRecord& r) {
    if (r.size() < 32) return;
    QPainterPath p;
    const uint32_t cb = r.u32(24);
    const uint32_t type = r.type();
    // The byte count is at 24. FILLRGN and FRAMERGN carry a brush handle at 28, and FRAMERGN a
    // frame width and height at 32 and 36. The data starts at 32, 40 or 28.
    uint64_t at = type == emr::FillRgn ? 32 : type == emr::FrameRgn ? 40 : 28;
    if (!regionPath(r, at, cb, p)) return;
    applyClip();
    QBrush b = brush();
    if (type == emr::FillRgn || type == emr::FrameRgn) {
        // A stock handle gets a stock colour. A slot that is not a brush keeps the current brush.
        Object* o = r.u32(28) & 0x80000000u ? nullptr : slot(r.u32(28));
        if (o && o->kind == Object::Brush)
            b = o->brush.null ? QBrush(Qt::NoBrush) : o->brush.brush;
        else if (r.u32(28) & 0x80000000u)
            b = QBrush(stockBrushColor(r.u32(28) & 0x7FFFFFFFu));
    }
    if (type == emr::InvertRgn) {
        // Inverting needs raster operations; without them nothing is drawn.
        if (!rasterOps_) return;
        p_.setCompositionMode(QPainter::RasterOp_NotDestination);
        p_.fillPath(p, Qt::black);
        p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (type == emr::FrameRgn) {
        // A stroke twice the larger frame size, cut to the region, leaves a band of that size
        // inside the edge. Example: w 2 and h 1 at scale 1 give a width 4 stroke and a 2-unit
        // band.
        double w = std::clamp(r.i32(32), 1, 10000) * mScale_, h = std::clamp(r.i32(36), 1, 10000) * mScale_;
        QPainterPathStroker s;
        s.setWidth(2 * std::max(w, h));
        p_.fillPath(s.createStroke(p).intersected(p), b);
    } else {
        p_.fillPath(p, b);
    }
}

QTransform Player::xform(const EmfRecord& r, uint32_t at) {
    double v[6];
    for (int i = 0; i < 6; ++i) {
        v[i] = r.f32(at + 4 * i);
        if (!std::isfinite(v[i])) return QTransform();
    }
    return QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
}

void Player::restoreDC(int32_t which) {
    // The target state replaces the DC and the stack is cut back to it. An index that does not
    // resolve leaves everything as it was.
    const std::optional<size_t> target = restoredStateIndex(stack_.size(), which);
    if (!target) return;
    dc_ = stack_[*target];
    stack_.resize(*target);
    // A restored DC has its own mapping and clip, so both are recomputed.
    updateMapping();
    clipDirty_ = true;
}

}  // namespace talvik::play
