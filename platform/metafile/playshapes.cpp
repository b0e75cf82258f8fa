// Lines, curves, shapes, paths and regions, with GDI's pixel rules for boxes and lines.
// Records: MOVETOEX, LINETO, SETPIXELV, POLYLINE, POLYGON, POLYBEZIER, POLYLINETO, POLYBEZIERTO
// (and their 16-bit forms), POLYPOLYLINE, POLYPOLYGON (and 16), POLYDRAW (and 16), RECTANGLE,
// ELLIPSE, ROUNDRECT, ARC, ARCTO, CHORD, PIE, ANGLEARC, BEGINPATH, ENDPATH, ABORTPATH,
// CLOSEFIGURE, FLATTENPATH, WIDENPATH, FILLPATH, STROKEPATH, STROKEANDFILLPATH, SELECTCLIPPATH,
// FILLRGN, PAINTRGN, INVERTRGN, FRAMERGN.

#include "platform/metafile/playcontext.h"

namespace talvik::play {

// Plays a record of this file's family; false for a record of another one.
bool Player::shapeRecord(const EmfRecord& r) {
    // Records too short for the fields their handler reads are consumed and skipped. A returned
    // false hands the record on to another family.
    const uint32_t size = r.size();
    switch (r.type()) {
        case emr::MoveToEx:
            if (size >= 16) {
                dc_.cur = QPointF(r.i32(8), r.i32(12));
                // Inside a path bracket this starts a new figure at the device point. Outside one,
                // only the logical current position moves.
                if (inPath_) path_.moveTo(dev(dc_.cur.x(), dc_.cur.y()));
            }
            break;
        case emr::LineTo:
            if (size >= 16) {
                QPointF to(r.i32(8), r.i32(12));
                if (inPath_) {
                    // A LINETO that opens an empty path first starts a figure at the current
                    // position, so its segment is not lost.
                    if (path_.elementCount() == 0) path_.moveTo(m_.map(dc_.cur));
                    path_.lineTo(m_.map(to));
                } else {
                    poly_.clear();
                    // Outside a path a single segment goes through drawPolyline. It therefore gets
                    // the same half-unit shift, clipping and ROP2 as a polyline.
                    poly_ << m_.map(dc_.cur) << m_.map(to);
                    drawPolyline(poly_);
                }
                dc_.cur = to;
            }
            break;
        case emr::SetPixelV:
            // Ignored inside a path. The point fills the one device pixel that contains it, found
            // by flooring. Example: -0.5 falls in pixel -1.
            if (size >= 20 && !inPath_) {
                applyClip();
                QPointF d = dev(r.i32(8), r.i32(12));
                p_.fillRect(QRectF(std::floor(d.x()), std::floor(d.y()), 1, 1), fromColorRef(r.u32(16)));
            }
            break;

        case emr::Polyline:
        case emr::Polygon:
        case emr::PolyBezier:
        case emr::PolylineTo:
        case emr::PolyBezierTo:
            // The bounds are at 8 to 23, the count at 24 and the points from 28. The 16-bit forms
            // have 4-byte points and the others 8-byte points.
            if (size >= 28) poly(r, false);
            break;
        case emr::Polyline16:
        case emr::Polygon16:
        case emr::PolyBezier16:
        case emr::PolylineTo16:
        case emr::PolyBezierTo16:
            if (size >= 28) poly(r, true);
            break;
        case emr::PolyPolyline:
        case emr::PolyPolygon:
            if (size >= 32) polyPoly(r, false);
            break;
        case emr::PolyPolyline16:
        case emr::PolyPolygon16:
            if (size >= 32) polyPoly(r, true);
            break;
        case emr::PolyDraw:
        case emr::PolyDraw16:
            if (size >= 28) polyDraw(r, r.type() == emr::PolyDraw16);
            break;

        case emr::Rectangle:
            if (size >= 24) drawBox(Box::Rect, r);
            break;
        case emr::Ellipse:
            if (size >= 24) drawBox(Box::Ellipse, r);
            break;
        case emr::RoundRect:
            if (size >= 32) drawBox(Box::Round, r, r.i32(24), r.i32(28));
            break;
        case emr::Arc:
        case emr::ArcTo:
        case emr::Chord:
        case emr::Pie:
            if (size >= 40) arc(r);
            break;
        case emr::AngleArc:
            if (size >= 28) angleArc(r);
            break;

        // Any earlier path is discarded, including one that was ended but never filled, stroked or
        // selected.
        case emr::BeginPath:
            inPath_ = true;
            path_ = QPainterPath();
            break;
        case emr::EndPath:
            inPath_ = false;
            break;
        case emr::AbortPath:
            inPath_ = false;
            path_ = QPainterPath();
            break;
        case emr::CloseFigure:
            if (inPath_) path_.closeSubpath();
            break;
        case emr::FlattenPath: {
            QPainterPath flat;
            // Curves become polygons. This works on path_ whether or not a bracket is open, and
            // the flattened figures are added without closing them.
            for (const QPolygonF& poly : path_.toSubpathPolygons()) flat.addPolygon(poly);
            path_ = flat;
            break;
        }
        case emr::WidenPath: {
            QPainterPathStroker stroker;
            // The widened outline is the pen's logical width times mScale_, but never under one
            // unit. A cosmetic pen widens to exactly 1.
            stroker.setWidth(std::max(dc_.pen.cosmetic ? 1.0 : dc_.pen.width * mScale_, 1.0));
            stroker.setCapStyle(dc_.pen.cap);
            stroker.setJoinStyle(dc_.pen.join);
            path_ = stroker.createStroke(path_);
            break;
        }
        case emr::FillPath:
        case emr::StrokePath:
        case emr::StrokeAndFillPath:
            // The path is used only after ENDPATH. It is cleared before drawing, so a second fill
            // or stroke finds it empty. If a bracket were open, drawPath would append the path to
            // itself instead of painting.
            if (!inPath_) {
                QPainterPath path = path_;
                path_ = QPainterPath();
                drawPath(path, r.type() != emr::StrokePath, r.type() != emr::FillPath);
            }
            break;
        case emr::SelectClipPath:
            // The fill rule is the polygon fill mode at the time of selection. The combine mode
            // comes from offset 8.
            if (size >= 12 && !inPath_) {
                QPainterPath path = path_;
                path.setFillRule(fillRule());
                path_ = QPainterPath();
                combineClip(pathClip(path), r.u32(8));
            }
            break;

        case emr::FillRgn:
        case emr::PaintRgn:
        case emr::InvertRgn:
        case emr::FrameRgn:
            // region() checks the record's size and layout itself.
            region(r);
            break;
        default:
            return false;
    }
    return true;
}

// Strokes and/or fills a path given in device units; the fill follows the polygon fill mode
// unless a rule is given.
void Player::drawPath(const QPainterPath& path, bool fill, bool stroke, std::optional<Qt::FillRule> rule) {
    // Inside a bracket, drawing records only add their outline in device units to path_. Nothing
    // is painted and the fill and stroke flags play no part.
    if (inPath_) {
        path_.addPath(path);
        return;
    }
    applyClip();
    // For the no-operation ROP2 nothing is painted. endRop2 pairs only with a beginRop2 that
    // returned true.
    if (!beginRop2()) return;
    if (fill && !dc_.brush.null) {
        prepareBackground();
        QPainterPath f = path;
        f.setFillRule(rule.value_or(fillRule()));
        p_.fillPath(f, dc_.brush.brush);
    }
    if (stroke && !dc_.pen.null) {
        // The stroke moves half a unit so a line on integer coordinates runs through pixel
        // centres. The fill is not shifted.
        p_.strokePath(path.translated(0.5, 0.5), pen());
    }
    endRop2();
}

void Player::drawPolyline(const QPolygonF& poly) {
    if (inPath_) {
        // A polyline in a path always starts a new figure at its first point.
        if (poly.isEmpty()) return;
        path_.moveTo(poly[0]);
        for (int i = 1; i < poly.size(); ++i) path_.lineTo(poly[i]);
        return;
    }
    // Fewer than two points draw nothing.
    if (dc_.pen.null || poly.size() < 2) return;
    applyClip();
    if (!beginRop2()) return;
    p_.setPen(pen());
    QPolygonF shifted = poly.translated(0.5, 0.5);
    p_.drawPolyline(shifted);
    endRop2();
}

void Player::drawBox(Box kind, const EmfRecord& r, double cw, double ch) {
    // The box is given as left, top, right and bottom at 8 to 20. Reversed edges are swapped, so
    // the sides' order in the record does not matter.
    double l = r.i32(8), t = r.i32(12), rr = r.i32(16), b = r.i32(20);
    if (l > rr) std::swap(l, rr);
    if (t > b) std::swap(t, b);
    QPainterPath path;
    // The pixel-exact route is taken only for a mapping without rotation or shear, and only
    // outside a path. Otherwise the logical box is mapped whole further below.
    if (axisAligned_ && !inPath_) {
        QRectF d = m_.mapRect(QRectF(QPointF(l, t), QPointF(rr, b)));
        // GDI leaves out the right and bottom edges. Example: logical (0,0)-(10,10) at scale 1
        // gives inner 0,0,9,9, so the fill covers pixels 0 to 8 and the shifted outline covers
        // pixels 0 to 9.
        QRectF inner(d.left(), d.top(), std::max(d.width() - 1, 0.0), std::max(d.height() - 1, 0.0));
        // An inside-frame pen keeps all of its width within the box.
        double inset = 0;
        if ((dc_.pen.style & 0xF) == 6 && !dc_.pen.cosmetic)
            inset = std::max(dc_.pen.width * mScale_ / 2 - 0.5, 0.0);
        QRectF outline = inner.adjusted(inset, inset, -inset, -inset);
        // An inset larger than half the box collapses the outline to a point at its centre.
        if (outline.width() < 0 || outline.height() < 0) outline = QRectF(inner.center(), QSizeF(0, 0));
        applyClip();
        if (!beginRop2()) return;
        if (kind == Box::Rect) {
            if (!dc_.brush.null) {
                prepareBackground();
                p_.fillRect(inner, dc_.brush.brush);
            }
            if (!dc_.pen.null) {
                p_.setPen(pen());
                p_.setBrush(Qt::NoBrush);
                p_.drawRect(outline.translated(0.5, 0.5));
            }
            endRop2();
            return;
        }
        // The ROP2 opened above is closed here because drawPath opens its own.
        endRop2();
        QRectF g = outline;
        if (kind == Box::Ellipse) {
            path.addEllipse(g);
        } else {
            // The corner size is the full ellipse width and height of the corner, mapped through
            // the current mapping. Qt takes radii, hence the halves.
            QSizeF c = m_.mapRect(QRectF(0, 0, cw, ch)).size();
            path.addRoundedRect(g, c.width() / 2, c.height() / 2);
        }
        // Winding fill makes the box fill solid, whatever the polygon fill mode is.
        drawPath(path, true, true, Qt::WindingFill);
        return;
    }
    QRectF lr(QPointF(l, t), QPointF(rr, b));
    if (kind == Box::Rect)
        path.addRect(lr);
    else if (kind == Box::Ellipse)
        path.addEllipse(lr);
    else
        path.addRoundedRect(lr, cw / 2, ch / 2);
    // Here the box is built in logical units and mapped as a path, with no one-unit trim.
    drawPath(m_.map(path), true, true, Qt::WindingFill);
}

void Player::poly(const EmfRecord& r, bool small) {
    const uint32_t n = r.u32(24);
    // All n points must lie inside the record, or the record is dropped.
    if (!r.fits(28, n, small ? 4 : 8)) return;
    const uint32_t type = r.type();
    const bool to = type == emr::PolylineTo || type == emr::PolylineTo16 || type == emr::PolyBezierTo ||
                    type == emr::PolyBezierTo16;
    const bool bezier = type == emr::PolyBezier || type == emr::PolyBezier16 || type == emr::PolyBezierTo ||
                        type == emr::PolyBezierTo16;
    const bool polygon = type == emr::Polygon || type == emr::Polygon16;
    poly_.clear();
    // The "To" forms start at the current position and leave it at their last point. The other
    // forms do not move it.
    if (to) poly_.append(m_.map(dc_.cur));
    QPointF last = dc_.cur;
    for (uint32_t i = 0; i < n; ++i) {
        last = pointAt(r, 28, i, small);
        poly_.append(m_.map(last));
    }
    if (to && n > 0) dc_.cur = last;
    if (poly_.isEmpty()) return;
    if (bezier) {
        QPainterPath path(poly_[0]);
        // After the first point, points are taken three at a time, and one or two leftovers are
        // dropped. Example: six points make one curve through [1] to [3]; [4] and [5] are dropped.
        for (int i = 1; i + 2 < poly_.size(); i += 3) path.cubicTo(poly_[i], poly_[i + 1], poly_[i + 2]);
        if (inPath_) {
            // A Bezier "To" form continues the open figure. Any other case adds the curve as a
            // figure of its own.
            if (to && path_.elementCount() > 0) {
                for (int i = 1; i + 2 < poly_.size(); i += 3)
                    path_.cubicTo(poly_[i], poly_[i + 1], poly_[i + 2]);
            } else {
                path_.addPath(path);
            }
            return;
        }
        drawPath(path, false, true);
    } else if (polygon) {
        QPainterPath path;
        path.addPolygon(poly_);
        path.closeSubpath();
        drawPath(path, true, true);
    } else {
        // A PolylineTo inside a path likewise extends the current figure instead of starting one.
        if (inPath_ && to && path_.elementCount() > 0) {
            for (int i = 1; i < poly_.size(); ++i) path_.lineTo(poly_[i]);
            return;
        }
        drawPolyline(poly_);
    }
}

void Player::polyPoly(const EmfRecord& r, bool small) {
    const uint32_t polys = r.u32(24), total = r.u32(28);
    // The count array must fit first. The points begin right after it.
    if (!r.fits(32, polys, 4)) return;
    const uint64_t ptsAt = 32 + uint64_t(polys) * 4;
    if (!r.fits(ptsAt, total, small ? 4 : 8)) return;
    const bool polygon = r.type() == emr::PolyPolygon || r.type() == emr::PolyPolygon16;
    QPainterPath path;
    uint64_t k = 0;
    for (uint32_t p = 0; p < polys; ++p) {
        uint32_t count = r.u32(32 + 4 * p);
        // Subtracting avoids overflow. On a bad count the whole record is abandoned, and the
        // figures read so far are not drawn.
        if (count > total - k) return;  // counts that add up past the points: damaged
        poly_.clear();
        for (uint32_t i = 0; i < count; ++i, ++k) {
            QPointF pt = pointAt(r, ptsAt, k, small);
            poly_.append(m_.map(pt));
        }
        if (polygon) {
            path.addPolygon(poly_);
            path.closeSubpath();
        } else if (!poly_.isEmpty()) {
            path.moveTo(poly_[0]);
            for (int i = 1; i < poly_.size(); ++i) path.lineTo(poly_[i]);
        }
    }
    // All figures go into one path, so where polygons overlap the fill mode decides for them
    // together.
    drawPath(path, polygon, true);
}

void Player::polyDraw(const EmfRecord& r, bool small) {
    const uint32_t n = r.u32(24);
    const uint64_t es = small ? 4 : 8;
    // n points come first, then one type byte per point, and both must fit.
    if (!r.fits(28, n, es) || !r.fits(28 + es * n, n, 1)) return;
    QPainterPath path;
    path.moveTo(m_.map(dc_.cur));
    for (uint32_t i = 0; i < n; ++i) {
        QPointF pt = pointAt(r, 28, i, small);
        uint8_t t = r.get<uint8_t>(28 + es * n + i);
        QPointF d = m_.map(pt);
        // The low bit is the close flag and is masked off. 6 starts a figure, 4 begins a Bezier,
        // and every other type is a line. A Bezier with fewer than two points after it is skipped,
        // but the current position still moves to its point.
        switch (t & ~1u) {
            case 6:
                path.moveTo(d);
                break;
            case 4:
                if (i + 2 < n) {
                    QPointF c2 = pointAt(r, 28, i + 1, small), e = pointAt(r, 28, i + 2, small);
                    path.cubicTo(d, m_.map(c2), m_.map(e));
                    pt = e;
                    // A Bezier closes on the flag of its end point, not of its first control
                    // point.
                    t = r.get<uint8_t>(28 + es * n + i + 2);
                    i += 2;
                }
                break;
            default:
                path.lineTo(d);
                break;
        }
        if (t & 1) path.closeSubpath();
        dc_.cur = pt;
    }
    drawPath(path, false, true);
}

void Player::arc(const EmfRecord& r) {
    // The box is at 8, the start radial point at 24 and the end point at 32.
    QRectF box = rectAt(r, 8).normalized();
    QPointF ps(r.i32(24), r.i32(28)), pe(r.i32(32), r.i32(36));
    double a0 = angleOf(box, ps), a1 = angleOf(box, pe);
    // The direction is counted in logical space; a flipped mapping turns it over on the page.
    bool cw = dc_.clockwise;
    // Example: a0 = 30 and a1 = 120 give a sweep of 90 counter-clockwise and -270 clockwise. Equal
    // angles make a full circle.
    double sweep = cw ? -std::fmod(a0 - a1 + 720, 360) : std::fmod(a1 - a0 + 720, 360);
    if (sweep == 0) sweep = cw ? -360 : 360;
    QPainterPath path;
    const uint32_t type = r.type();
    if (type == emr::Pie) {
        // A pie starts at the centre, so closing it draws both radii. A chord closes with a
        // straight line.
        path.moveTo(box.center());
    } else if (type == emr::ArcTo) {
        // ArcTo adds a line from the current position to the arc's start, then leaves the current
        // position at the arc's end.
        path.moveTo(dc_.cur);
    } else {
        path.arcMoveTo(box, a0);
    }
    path.arcTo(box, a0, sweep);
    if (type == emr::Pie || type == emr::Chord) path.closeSubpath();
    if (type == emr::ArcTo) dc_.cur = path.currentPosition();
    drawPath(m_.map(path), type == emr::Pie || type == emr::Chord, true);
}

void Player::angleArc(const EmfRecord& r) {
    QPointF c(r.i32(8), r.i32(12));
    double radius = r.u32(16);
    double start = r.f32(20), sweep = r.f32(24);
    // Non-finite angles or a radius over 1e9 drop the record, and the current position stays as it
    // was.
    if (!std::isfinite(start) || !std::isfinite(sweep) || radius > 1e9) return;
    QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    // Starting at the current position joins it to the arc's start with a line.
    QPainterPath path(dc_.cur);
    path.arcTo(box, start, sweep);
    dc_.cur = path.currentPosition();
    drawPath(m_.map(path), false, true);
}

}  // namespace talvik::play
