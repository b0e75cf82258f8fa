#include "platform/metafile/player.h"

#include <QGlyphRun>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRawFont>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "platform/core/littleendian.h"
#include "platform/metafile/dib.h"
#include "platform/metafile/fonts.h"
#include "platform/metafile/mapping.h"
#include "platform/metafile/records.h"

namespace talvik {

namespace {

// Text alignment and output options.
constexpr uint32_t TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24;
constexpr uint32_t ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_GLYPH_INDEX = 0x10, ETO_PDY = 0x2000;
constexpr uint32_t ETO_NO_RECT = 0x100, ETO_SMALL_CHARS = 0x200;
// Raster operations.
constexpr uint32_t SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
                   SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008, NOTSRCERASE = 0x001100A6,
                   MERGECOPY = 0x00C000CA, MERGEPAINT = 0x00BB0226, PATCOPY = 0x00F00021,
                   PATPAINT = 0x00FB0A09, PATINVERT = 0x005A0049, DSTINVERT = 0x00550009,
                   BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062, DSTCOPY = 0x00AA0029;

// A COLORREF is 0x00BBGGRR.
QRgb rgbFromColorRef(uint32_t c) {
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
QColor fromColorRef(uint32_t c) {
    return QColor(rgbFromColorRef(c));
}

struct PenState {
    bool null = false;
    bool cosmetic = true;  // one output pixel whatever the zoom
    double width = 1;      // logical units, for geometric pens
    QColor color = Qt::black;
    uint32_t style = 0;  // PS_SOLID etc.
    Qt::PenCapStyle cap = Qt::RoundCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;
    QList<qreal> userDashes;  // logical units (geometric) or pixels (cosmetic)
};

struct BrushState {
    bool null = false;
    QBrush brush{Qt::white};
    bool hatched = false;
};

struct FontState {
    int32_t height = 16;  // the stock system font: 16 pixels of cell height
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;  // the glyphs' own turn; counts only in the advanced graphics mode
    int32_t weight = 700;
    bool italic = false, underline = false, strikeOut = false;
    QString face = QStringLiteral("System");
};

// A clip: none; a region in output pixels, which is what rectangles make and stays cheap to
// combine however many records add to it; or a path in reference-device units, which is what
// clip paths and turned mappings make.
struct Clip {
    enum Kind { None, Pixels, Path } kind = None;
    QRegion region;
    QPainterPath path;
};

struct Palette {
    std::vector<QRgb> entries;
};

struct Object {
    enum Kind { None, Pen, Brush, Font, PaletteObj } kind = None;
    PenState pen;
    BrushState brush;
    FontState font;
    std::shared_ptr<Palette> palette;
};

struct DcState {
    PageMapping map;
    PenState pen;
    BrushState brush;
    FontState font;
    QColor textColor = Qt::black;
    QColor bkColor = Qt::white;
    int bkMode = 2;  // OPAQUE, as a fresh device context has it
    uint32_t textAlign = 0;
    int fillMode = 1;  // ALTERNATE
    int rop2 = 13;     // R2_COPYPEN
    int stretchMode = 1;
    bool clockwise = false;
    double miterLimit = 10;
    QPointF cur;
    Clip clip, meta;
    std::shared_ptr<Palette> palette;
};

class Player {
public:
    Player(const Metafile& mf, QPainter& p, const QRectF& target) : mf_(mf), p_(p) {
        const EmfHeader& h = mf.header();
        // Pixels per millimetre of the reference device; micrometres when the header has them.
        double mmX = h.millimeters.cx, mmY = h.millimeters.cy;
        if (h.size >= 108 && mf.bytes().size() >= 108) {
            const int32_t umX = readLE<int32_t>(mf.bytes().data() + 100),
                          umY = readLE<int32_t>(mf.bytes().data() + 104);
            if (umX > 0 && umY > 0) mmX = umX / 1000.0, mmY = umY / 1000.0;
        }
        double ppmX = mmX > 0 && h.device.cx > 0 ? h.device.cx / mmX : 96 / 25.4;
        double ppmY = mmY > 0 && h.device.cy > 0 ? h.device.cy / mmY : 96 / 25.4;
        dc_.map.pixelsPerMmX = ppmX;
        dc_.map.pixelsPerMmY = ppmY;
        // The frame (0.01 mm) places the picture; the ink bounds only when there is no frame.
        QRectF frame(QPointF(h.frame.left * ppmX / 100, h.frame.top * ppmY / 100),
                     QPointF(h.frame.right * ppmX / 100, h.frame.bottom * ppmY / 100));
        if (!(frame.width() > 0 && frame.height() > 0))
            frame = QRectF(QPointF(h.bounds.left, h.bounds.top),
                           QPointF(h.bounds.right + 1.0, h.bounds.bottom + 1.0));
        if (!(frame.width() > 0 && frame.height() > 0)) frame = QRectF(0, 0, 1, 1);
        dc_.map.frameDevice = QPointF(frame.width(), frame.height());
        const double margin = 4 * (frame.width() + frame.height()) + 1000;
        plane_ = frame.adjusted(-margin, -margin, margin, margin);
        QTransform base =
            QTransform::fromTranslate(-frame.left(), -frame.top()) *
            QTransform::fromScale(target.width() / frame.width(), target.height() / frame.height()) *
            QTransform::fromTranslate(target.left(), target.top());
        painter0_ = p.transform();
        device_ = base * painter0_;
        deviceInverse_ = device_.inverted();
        pixelClips_ = device_.m12() == 0 && device_.m21() == 0 && device_.m11() != 0 && device_.m22() != 0;
        pixelPlane_ = device_.mapRect(plane_).intersected(QRectF(-1e9, -1e9, 2e9, 2e9));
        deviceScale_ = std::sqrt(std::abs(device_.determinant()));
        initialClip_ = p.hasClipping();
        if (initialClip_) initialClipPath_ = p.clipPath();
        rasterOps_ = p.paintEngine() && p.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
        blendModes_ = p.paintEngine() && p.paintEngine()->hasFeature(QPaintEngine::BlendModes);
        objects_.resize(std::max<size_t>(h.nHandles, 1));
        updateMapping();
    }

    void play() {
        RecordReader reader(mf_);
        EmfRecord r;
        p_.setTransform(device_);
        p_.setRenderHint(QPainter::Antialiasing, false);
        p_.setRenderHint(QPainter::TextAntialiasing, true);
        p_.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p_.setBackgroundMode(Qt::TransparentMode);
        p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p_.setOpacity(1);
        while (reader.next(r)) {
            if (!record(r)) break;
        }
    }

private:
    // ---- state helpers -------------------------------------------------------------------

    static bool finite(const QTransform& t) {
        for (double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})
            if (!std::isfinite(v) || std::abs(v) > 1e15) return false;
        return true;
    }

    void updateMapping() {
        m_ = dc_.map.transform();
        if (!finite(m_)) {
            // A world transform that overflowed (multiplied up by a damaged file) is dropped.
            dc_.map.world = QTransform();
            m_ = dc_.map.transform();
            if (!finite(m_)) m_ = QTransform();
        }
        mScale_ = std::sqrt(std::abs(m_.determinant()));
        axisAligned_ = m_.m12() == 0 && m_.m21() == 0;
        penDirty_ = true;
    }

    QPointF dev(double x, double y) const { return m_.map(QPointF(x, y)); }

    void applyClip() {
        if (!clipDirty_) return;
        clipDirty_ = false;
        Clip eff = dc_.clip;
        if (dc_.meta.kind != Clip::None) {
            if (eff.kind == Clip::None)
                eff = dc_.meta;
            else
                combine(eff, dc_.meta, 1);
        }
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
                p_.setTransform(QTransform());
                p_.setClipRegion(eff.region, op);
                break;
            case Clip::Path:
                p_.setTransform(device_);
                p_.setClipPath(eff.path, op);
                break;
        }
        p_.setTransform(device_);
    }

    // Pen in reference-device units for the current mapping.
    const QPen& pen() {
        if (!penDirty_) return pen_;
        penDirty_ = false;
        const PenState& s = dc_.pen;
        if (s.null) {
            pen_ = QPen(Qt::NoPen);
            return pen_;
        }
        QPen pen(s.color);
        double w = std::min(s.width * mScale_, 32767.0);  // the widest pen Qt takes
        bool cosmetic = s.cosmetic || !(w * deviceScale_ >= 1.0);
        uint32_t dash = s.style & 0xF;
        if (cosmetic) {
            pen.setWidth(0);
            pen.setCosmetic(true);
            pen.setCapStyle(Qt::FlatCap);  // GDI leaves out a line's last pixel
            switch (dash) {
                case 1:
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
            const double scale = s.cosmetic ? 1
                                 : cosmetic ? mScale_ * deviceScale_
                                            : mScale_ / std::max(w, 1e-9);
            for (qreal& v : d) v = std::max<qreal>(v * scale, 0.01);
            if (d.size() % 2) d.append(d);
            pen.setDashPattern(d);
        }
        pen_ = pen;
        return pen_;
    }

    QBrush brush() const {
        if (dc_.brush.null) return Qt::NoBrush;
        return dc_.brush.brush;
    }

    // Raster operation of lines and fills (SetROP2): the ones that change the outcome.
    bool beginRop2() {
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
    void endRop2() {
        if (dc_.rop2 == 6 || dc_.rop2 == 7) p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    void prepareBackground() {
        if (dc_.brush.hatched && dc_.bkMode == 2) {
            p_.setBackgroundMode(Qt::OpaqueMode);
            p_.setBackground(dc_.bkColor);
        } else {
            p_.setBackgroundMode(Qt::TransparentMode);
        }
    }

    Qt::FillRule fillRule() const { return dc_.fillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill; }

    // Strokes and/or fills a path given in device units; the fill follows the polygon fill mode
    // unless a rule is given.
    void drawPath(const QPainterPath& path, bool fill, bool stroke, std::optional<Qt::FillRule> rule = {}) {
        if (inPath_) {
            path_.addPath(path);
            return;
        }
        applyClip();
        if (!beginRop2()) return;
        if (fill && !dc_.brush.null) {
            prepareBackground();
            QPainterPath f = path;
            f.setFillRule(rule.value_or(fillRule()));
            p_.fillPath(f, dc_.brush.brush);
        }
        if (stroke && !dc_.pen.null) {
            p_.strokePath(path.translated(0.5, 0.5), pen());
        }
        endRop2();
    }

    void drawPolyline(const QPolygonF& poly) {
        if (inPath_) {
            if (poly.isEmpty()) return;
            path_.moveTo(poly[0]);
            for (int i = 1; i < poly.size(); ++i) path_.lineTo(poly[i]);
            return;
        }
        if (dc_.pen.null || poly.size() < 2) return;
        applyClip();
        if (!beginRop2()) return;
        p_.setPen(pen());
        QPolygonF shifted = poly.translated(0.5, 0.5);
        p_.drawPolyline(shifted);
        endRop2();
    }

    // GDI boxes: the outline runs through the pixel centres inside the box and the fill stops
    // one pixel short of the right and bottom edges, so right and bottom stay free of ink.
    enum class Box { Rect, Ellipse, Round };
    void drawBox(Box kind, const EmfRecord& r, double cw = 0, double ch = 0) {
        double l = r.i32(8), t = r.i32(12), rr = r.i32(16), b = r.i32(20);
        if (l > rr) std::swap(l, rr);
        if (t > b) std::swap(t, b);
        QPainterPath path;
        if (axisAligned_ && !inPath_) {
            QRectF d = m_.mapRect(QRectF(QPointF(l, t), QPointF(rr, b)));
            QRectF inner(d.left(), d.top(), std::max(d.width() - 1, 0.0), std::max(d.height() - 1, 0.0));
            // An inside-frame pen keeps all of its width within the box.
            double inset = 0;
            if ((dc_.pen.style & 0xF) == 6 && !dc_.pen.cosmetic)
                inset = std::max(dc_.pen.width * mScale_ / 2 - 0.5, 0.0);
            QRectF outline = inner.adjusted(inset, inset, -inset, -inset);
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
            endRop2();
            QRectF g = outline;
            if (kind == Box::Ellipse) {
                path.addEllipse(g);
            } else {
                QSizeF c = m_.mapRect(QRectF(0, 0, cw, ch)).size();
                path.addRoundedRect(g, c.width() / 2, c.height() / 2);
            }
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
        drawPath(m_.map(path), true, true, Qt::WindingFill);
    }

    // ---- records ------------------------------------------------------------------------

    bool record(const EmfRecord& r) {
        const uint32_t size = r.size();
        switch (r.type()) {
            case emr::Header:
                break;
            case emr::Eof:
                return false;
            case emr::GdiComment:
                break;  // EMF+ and private data: the GDI records that follow draw the page

            case emr::SetMapMode:
                if (size >= 12) {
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
                if (size >= 12) dc_.clockwise = r.u32(8) == 2;
                break;
            case emr::SetMiterLimit:
                if (size >= 12) {
                    // Written as a float by some producers and as an integer by others.
                    float f = r.f32(8);
                    dc_.miterLimit = (f >= 1 && f < 1e6) ? f : std::max(1u, std::min(r.u32(8), 1000u));
                    penDirty_ = true;
                }
                break;

            case emr::CreatePen:
                if (size >= 28) createPen(r);
                break;
            case emr::ExtCreatePen:
                if (size >= 52) createExtPen(r);
                break;
            case emr::CreateBrushIndirect:
                if (size >= 24) createBrush(r);
                break;
            case emr::CreateDIBPatternBrushPt:
            case emr::CreateMonoBrush:
                if (size >= 32) createPatternBrush(r);
                break;
            case emr::ExtCreateFontIndirectW:
                if (size >= 104) createFont(r);
                break;
            case emr::CreatePalette:
                if (size >= 16) createPalette(r);
                break;
            case emr::SetPaletteEntries:
                if (size >= 20) setPaletteEntries(r);
                break;
            case emr::SelectObject:
                if (size >= 12) selectObject(r.u32(8));
                break;
            case emr::SelectPalette:
                if (size >= 12) {
                    uint32_t i = r.u32(8);
                    if (i < objects_.size() && objects_[i].kind == Object::PaletteObj)
                        dc_.palette = objects_[i].palette;
                }
                break;
            case emr::DeleteObject:
                if (size >= 12) {
                    uint32_t i = r.u32(8);
                    if (i > 0 && i < objects_.size()) objects_[i] = Object();
                }
                break;

            case emr::MoveToEx:
                if (size >= 16) {
                    dc_.cur = QPointF(r.i32(8), r.i32(12));
                    if (inPath_) path_.moveTo(dev(dc_.cur.x(), dc_.cur.y()));
                }
                break;
            case emr::LineTo:
                if (size >= 16) {
                    QPointF to(r.i32(8), r.i32(12));
                    if (inPath_) {
                        if (path_.elementCount() == 0) path_.moveTo(m_.map(dc_.cur));
                        path_.lineTo(m_.map(to));
                    } else {
                        poly_.clear();
                        poly_ << m_.map(dc_.cur) << m_.map(to);
                        drawPolyline(poly_);
                    }
                    dc_.cur = to;
                }
                break;
            case emr::SetPixelV:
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
                for (const QPolygonF& poly : path_.toSubpathPolygons()) flat.addPolygon(poly);
                path_ = flat;
                break;
            }
            case emr::WidenPath: {
                QPainterPathStroker stroker;
                stroker.setWidth(std::max(dc_.pen.cosmetic ? 1.0 : dc_.pen.width * mScale_, 1.0));
                stroker.setCapStyle(dc_.pen.cap);
                stroker.setJoinStyle(dc_.pen.join);
                path_ = stroker.createStroke(path_);
                break;
            }
            case emr::FillPath:
            case emr::StrokePath:
            case emr::StrokeAndFillPath:
                if (!inPath_) {
                    QPainterPath path = path_;
                    path_ = QPainterPath();
                    drawPath(path, r.type() != emr::StrokePath, r.type() != emr::FillPath);
                }
                break;
            case emr::SelectClipPath:
                if (size >= 12 && !inPath_) {
                    QPainterPath path = path_;
                    path.setFillRule(fillRule());
                    path_ = QPainterPath();
                    combineClip(pathClip(path), r.u32(8));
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
                    QPointF o = m_.map(QPointF(r.i32(8), r.i32(12))) - m_.map(QPointF(0, 0));
                    if (dc_.clip.kind == Clip::Pixels) {
                        QPointF t = device_.map(o) - device_.map(QPointF(0, 0));
                        if (std::abs(t.x()) < 1e9 && std::abs(t.y()) < 1e9)
                            dc_.clip.region.translate(int(std::lround(t.x())), int(std::lround(t.y())));
                    } else {
                        dc_.clip.path.translate(o);
                    }
                    clipDirty_ = true;
                }
                break;
            case emr::SetMetaRgn:
                setMetaRgn();
                break;

            case emr::FillRgn:
            case emr::PaintRgn:
            case emr::InvertRgn:
            case emr::FrameRgn:
                region(r);
                break;

            case emr::ExtTextOutW:
            case emr::ExtTextOutA:
                if (size >= 76) textOut(r, 36, r.type() == emr::ExtTextOutW);
                break;
            case emr::PolyTextOutW:
            case emr::PolyTextOutA:
                if (size >= 40) {
                    uint32_t n = r.u32(36);
                    if (r.fits(40, n, 40))
                        for (uint32_t i = 0; i < n; ++i)
                            textOut(r, 40 + 40 * i, r.type() == emr::PolyTextOutW);
                }
                break;
            case emr::SmallTextOut:
                if (size >= 36) smallTextOut(r);
                break;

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
                break;  // records that do not draw on a page, or that we do not know
        }
        return true;
    }

    static QTransform xform(const EmfRecord& r, uint32_t at) {
        double v[6];
        for (int i = 0; i < 6; ++i) {
            v[i] = r.f32(at + 4 * i);
            if (!std::isfinite(v[i])) return QTransform();
        }
        return QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
    }

    void restoreDC(int32_t which) {
        const std::optional<size_t> target = restoredStateIndex(stack_.size(), which);
        if (!target) return;
        dc_ = stack_[*target];
        stack_.resize(*target);
        updateMapping();
        clipDirty_ = true;
    }

    // ---- objects --------------------------------------------------------------------------

    Object* slot(uint32_t i) {
        if (i == 0 || i >= objects_.size()) return nullptr;
        return &objects_[i];
    }

    // The slot a record that creates an object fills (its index at offset 8), emptied and given
    // its kind; nullptr for an index outside the table.
    Object* newObject(const EmfRecord& r, Object::Kind kind) {
        Object* o = slot(r.u32(8));
        if (!o) return nullptr;
        *o = Object();
        o->kind = kind;
        return o;
    }

    static void penStyleBits(PenState& s, uint32_t style) {
        s.style = style;
        s.null = (style & 0xF) == 5;
        switch (style & 0xF00) {
            case 0x100:
                s.cap = Qt::SquareCap;
                break;
            case 0x200:
                s.cap = Qt::FlatCap;
                break;
            default:
                s.cap = Qt::RoundCap;
                break;
        }
        switch (style & 0xF000) {
            case 0x1000:
                s.join = Qt::BevelJoin;
                break;
            case 0x2000:
                s.join = Qt::MiterJoin;
                break;
            default:
                s.join = Qt::RoundJoin;
                break;
        }
    }

    void createPen(const EmfRecord& r) {
        Object* o = newObject(r, Object::Pen);
        if (!o) return;
        PenState& s = o->pen;
        penStyleBits(s, r.u32(12));
        int32_t w = r.i32(16);
        s.width = std::abs(double(w));
        s.cosmetic = w == 0;
        s.color = fromColorRef(r.u32(24));
        // Wide pens made by CreatePen draw styled lines solid.
        if (!s.cosmetic && s.width > 1 && (s.style & 0xF) >= 1 && (s.style & 0xF) <= 4) s.style &= ~0xFu;
    }

    void createExtPen(const EmfRecord& r) {
        Object* o = newObject(r, Object::Pen);
        if (!o) return;
        PenState& s = o->pen;
        uint32_t style = r.u32(28);
        penStyleBits(s, style);
        bool geometric = (style & 0xF0000) == 0x10000;
        int32_t w = r.i32(32);
        s.cosmetic = !geometric || w == 0;
        s.width = std::abs(double(w));
        s.color = fromColorRef(r.u32(40));
        if (r.u32(36) == 1) s.null = true;  // BS_NULL brush: nothing to draw with
        uint32_t n = r.u32(48);
        if ((style & 0xF) == 7 && n > 0 && n <= 64 && r.fits(52, n, 4)) {
            for (uint32_t i = 0; i < n; ++i) s.userDashes.append(std::max<qreal>(r.u32(52 + 4 * i), 1));
        }
    }

    void createBrush(const EmfRecord& r) {
        Object* o = newObject(r, Object::Brush);
        if (!o) return;
        BrushState& b = o->brush;
        uint32_t style = r.u32(12);
        QColor c = fromColorRef(r.u32(16));
        if (style == 1) {
            b.null = true;
        } else if (style == 2) {
            static const Qt::BrushStyle hatch[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                   Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
            uint32_t h = r.u32(20);
            b.brush = QBrush(c, h < 6 ? hatch[h] : Qt::SolidPattern);
            b.hatched = h < 6;
        } else {
            b.brush = QBrush(c);
        }
    }

    void createPatternBrush(const EmfRecord& r) {
        Object* o = newObject(r, Object::Brush);
        if (!o) return;
        QImage img = dib(r, 16, 20, 24, 28, r.u32(12), false);
        if (img.isNull()) {
            o->brush.brush = QBrush(Qt::gray);
            return;
        }
        if (r.type() == emr::CreateMonoBrush && img.depth() > 0) {
            // A monochrome pattern paints with the text and background colours.
            forEachPixel(img,
                         [&](QRgb p) { return qGray(p) < 128 ? dc_.textColor.rgb() : dc_.bkColor.rgb(); });
        }
        o->brush.brush = QBrush(img);
    }

    void createFont(const EmfRecord& r) {
        Object* o = newObject(r, Object::Font);
        if (!o) return;
        FontState& f = o->font;
        f.height = r.i32(12);
        f.width = r.i32(16);
        f.escapement = r.i32(20);
        f.orientation = r.i32(24);
        f.weight = r.i32(28);
        f.italic = r.get<uint8_t>(32) != 0;
        f.underline = r.get<uint8_t>(33) != 0;
        f.strikeOut = r.get<uint8_t>(34) != 0;
        char16_t name[32];
        int n = 0;
        for (; n < 32; ++n) {
            name[n] = char16_t(r.u16(40 + 2 * n));
            if (!name[n]) break;
        }
        f.face = QString::fromUtf16(name, n);
    }

    void createPalette(const EmfRecord& r) {
        Object* o = newObject(r, Object::PaletteObj);
        if (!o) return;
        o->palette = std::make_shared<Palette>();
        uint32_t n = r.u16(14);
        if (!r.fits(16, n, 4)) n = uint32_t((r.size() - 16) / 4);
        for (uint32_t i = 0; i < n; ++i) {
            o->palette->entries.push_back(rgbFromColorRef(r.u32(16 + 4 * i)));
        }
    }

    void setPaletteEntries(const EmfRecord& r) {
        Object* o = slot(r.u32(8));
        if (!o || o->kind != Object::PaletteObj) return;
        uint32_t start = r.u32(12), n = r.u32(16);
        if (start > 256 || n > 256 || !r.fits(20, n, 4)) return;
        auto& e = o->palette->entries;
        if (e.size() < start + n) e.resize(start + n, qRgb(0, 0, 0));
        for (uint32_t i = 0; i < n; ++i) e[start + i] = rgbFromColorRef(r.u32(20 + 4 * i));
    }

    void selectObject(uint32_t i) {
        if (i & 0x80000000u) {
            selectStock(i & 0x7FFFFFFFu);
            return;
        }
        Object* o = slot(i);
        if (!o) return;
        switch (o->kind) {
            case Object::Pen:
                dc_.pen = o->pen;
                penDirty_ = true;
                break;
            case Object::Brush:
                dc_.brush = o->brush;
                break;
            case Object::Font:
                dc_.font = o->font;
                break;
            case Object::PaletteObj:
                dc_.palette = o->palette;
                break;
            default:
                break;
        }
    }

    // The stock brushes, WHITE_BRUSH (0) to NULL_BRUSH (5); any other number paints white.
    static QColor stockBrushColor(uint32_t n) {
        switch (n) {
            case 1:
                return QColor(192, 192, 192);
            case 2:
                return QColor(128, 128, 128);
            case 3:
                return QColor(64, 64, 64);
            case 4:
                return Qt::black;
            case 5:
                return Qt::transparent;
            default:
                return Qt::white;
        }
    }

    void selectStock(uint32_t n) {
        auto solid = [&](QColor c) {
            dc_.brush = BrushState();
            dc_.brush.brush = QBrush(c);
        };
        auto stockPen = [&](QColor c, bool null) {
            dc_.pen = PenState();
            dc_.pen.color = c;
            dc_.pen.null = null;
            penDirty_ = true;
        };
        auto stockFont = [&](const char* face, int height, int weight) {
            dc_.font = FontState();
            dc_.font.face = QString::fromLatin1(face);
            dc_.font.height = height;
            dc_.font.weight = weight;
        };
        switch (n) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4:
            case 18:  // DC_BRUSH
                solid(stockBrushColor(n));
                break;
            case 5:
                dc_.brush = BrushState();
                dc_.brush.null = true;
                break;
            case 6:
                stockPen(Qt::white, false);
                break;
            case 7:
                stockPen(Qt::black, false);
                break;
            case 8:
                stockPen(Qt::black, true);
                break;
            case 10:
            case 11:
            case 16:
                stockFont("Courier New", 16, 400);
                break;
            case 12:
            case 14:
                stockFont("MS Sans Serif", 16, 400);
                break;
            case 13:
                stockFont("System", 16, 700);
                break;
            case 17:
                stockFont("MS Shell Dlg", -11, 400);
                break;
            case 19:
                stockPen(Qt::black, false);
                break;  // DC_PEN
            default:
                break;
        }
    }

    // ---- lines and shapes -----------------------------------------------------------------

    // Point i of the array at offset at: POINTL, or POINTS for the 16-bit records.
    static QPointF pointAt(const EmfRecord& r, uint64_t at, uint64_t i, bool small) {
        return small ? QPointF(r.i16(at + 4 * i), r.i16(at + 4 * i + 2))
                     : QPointF(r.i32(at + 8 * i), r.i32(at + 8 * i + 4));
    }

    // The RECTL at offset at.
    static QRectF rectAt(const EmfRecord& r, uint64_t at) {
        return QRectF(QPointF(r.i32(at), r.i32(at + 4)), QPointF(r.i32(at + 8), r.i32(at + 12)));
    }

    void poly(const EmfRecord& r, bool small) {
        const uint32_t n = r.u32(24);
        if (!r.fits(28, n, small ? 4 : 8)) return;
        const uint32_t type = r.type();
        const bool to = type == emr::PolylineTo || type == emr::PolylineTo16 || type == emr::PolyBezierTo ||
                        type == emr::PolyBezierTo16;
        const bool bezier = type == emr::PolyBezier || type == emr::PolyBezier16 ||
                            type == emr::PolyBezierTo || type == emr::PolyBezierTo16;
        const bool polygon = type == emr::Polygon || type == emr::Polygon16;
        poly_.clear();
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
            for (int i = 1; i + 2 < poly_.size(); i += 3) path.cubicTo(poly_[i], poly_[i + 1], poly_[i + 2]);
            if (inPath_) {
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
            if (inPath_ && to && path_.elementCount() > 0) {
                for (int i = 1; i < poly_.size(); ++i) path_.lineTo(poly_[i]);
                return;
            }
            drawPolyline(poly_);
        }
    }

    void polyPoly(const EmfRecord& r, bool small) {
        const uint32_t polys = r.u32(24), total = r.u32(28);
        if (!r.fits(32, polys, 4)) return;
        const uint64_t ptsAt = 32 + uint64_t(polys) * 4;
        if (!r.fits(ptsAt, total, small ? 4 : 8)) return;
        const bool polygon = r.type() == emr::PolyPolygon || r.type() == emr::PolyPolygon16;
        QPainterPath path;
        uint64_t k = 0;
        for (uint32_t p = 0; p < polys; ++p) {
            uint32_t count = r.u32(32 + 4 * p);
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
        drawPath(path, polygon, true);
    }

    void polyDraw(const EmfRecord& r, bool small) {
        const uint32_t n = r.u32(24);
        const uint64_t es = small ? 4 : 8;
        if (!r.fits(28, n, es) || !r.fits(28 + es * n, n, 1)) return;
        QPainterPath path;
        path.moveTo(m_.map(dc_.cur));
        for (uint32_t i = 0; i < n; ++i) {
            QPointF pt = pointAt(r, 28, i, small);
            uint8_t t = r.get<uint8_t>(28 + es * n + i);
            QPointF d = m_.map(pt);
            switch (t & ~1u) {
                case 6:
                    path.moveTo(d);
                    break;
                case 4:
                    if (i + 2 < n) {
                        QPointF c2 = pointAt(r, 28, i + 1, small), e = pointAt(r, 28, i + 2, small);
                        path.cubicTo(d, m_.map(c2), m_.map(e));
                        pt = e;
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

    // Angle of a point on the box's ellipse, counter-clockwise in degrees as QPainterPath counts.
    static double angleOf(const QRectF& box, QPointF p) {
        double rx = box.width() / 2, ry = box.height() / 2;
        if (rx == 0 || ry == 0) return 0;
        QPointF c = box.center();
        return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180 / std::numbers::pi;
    }

    void arc(const EmfRecord& r) {
        QRectF box = rectAt(r, 8).normalized();
        QPointF ps(r.i32(24), r.i32(28)), pe(r.i32(32), r.i32(36));
        double a0 = angleOf(box, ps), a1 = angleOf(box, pe);
        // The direction is counted in logical space; a flipped mapping turns it over on the page.
        bool cw = dc_.clockwise;
        double sweep = cw ? -std::fmod(a0 - a1 + 720, 360) : std::fmod(a1 - a0 + 720, 360);
        if (sweep == 0) sweep = cw ? -360 : 360;
        QPainterPath path;
        const uint32_t type = r.type();
        if (type == emr::Pie) {
            path.moveTo(box.center());
        } else if (type == emr::ArcTo) {
            path.moveTo(dc_.cur);
        } else {
            path.arcMoveTo(box, a0);
        }
        path.arcTo(box, a0, sweep);
        if (type == emr::Pie || type == emr::Chord) path.closeSubpath();
        if (type == emr::ArcTo) dc_.cur = path.currentPosition();
        drawPath(m_.map(path), type == emr::Pie || type == emr::Chord, true);
    }

    void angleArc(const EmfRecord& r) {
        QPointF c(r.i32(8), r.i32(12));
        double radius = r.u32(16);
        double start = r.f32(20), sweep = r.f32(24);
        if (!std::isfinite(start) || !std::isfinite(sweep) || radius > 1e9) return;
        QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
        QPainterPath path(dc_.cur);
        path.arcTo(box, start, sweep);
        dc_.cur = path.currentPosition();
        drawPath(m_.map(path), false, true);
    }

    // ---- clipping -------------------------------------------------------------------------

    // The output pixels of a rectangle in reference-device units; edges round to the nearest
    // pixel boundary, so adjoining rectangles stay adjoining.
    QRegion pixelRect(const QRectF& deviceRect) const {
        QRectF t = device_.mapRect(deviceRect).intersected(pixelPlane_);
        long l = std::lround(t.left()), tp = std::lround(t.top()), rr = std::lround(t.right()),
             b = std::lround(t.bottom());
        if (rr <= l || b <= tp) return QRegion();
        return QRegion(int(l), int(tp), int(rr - l), int(b - tp));
    }

    Clip rectClip(const QRectF& deviceRect) const {
        Clip c;
        if (pixelClips_) {
            c.kind = Clip::Pixels;
            c.region = pixelRect(deviceRect);
        } else {
            c.kind = Clip::Path;
            c.path.addRect(deviceRect);
        }
        return c;
    }

    static Clip pathClip(const QPainterPath& path) {
        Clip c;
        c.kind = Clip::Path;
        c.path = path;
        return c;
    }

    // "No clip" takes part in clip arithmetic as a plane far beyond the frame, yet small enough
    // for the rasteriser's fixed-point coordinates.
    QPainterPath toPath(const Clip& c) const {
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
    void combine(Clip& c, const Clip& other, uint32_t mode) const {
        if (mode < 1 || mode > 5) return;
        if (mode == 5) {
            c = other;
            return;
        }
        if (mode == 2 && c.kind == Clip::None) return;  // the whole plane stays the whole plane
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

    void combineClip(const Clip& other, uint32_t mode) {
        combine(dc_.clip, other, mode);
        clipDirty_ = true;
    }

    void clipRect(const EmfRecord& r) {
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

    // Unites many rectangles pairwise, so the cost grows with n log n rather than n squared.
    static QRegion uniteAll(std::vector<QRegion>& parts) {
        if (parts.empty()) return QRegion();
        for (size_t step = 1; step < parts.size(); step *= 2)
            for (size_t i = 0; i + step < parts.size(); i += 2 * step) parts[i] |= parts[i + step];
        return parts[0];
    }

    // The rectangles of the RGNDATA at offset (a 32-byte header, then nCount RECTLs); false when
    // the data does not fit its record.
    bool regionRects(const EmfRecord& r, uint64_t at, uint64_t length, std::vector<QRectF>& out) const {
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
    bool regionPath(const EmfRecord& r, uint64_t at, uint64_t length, QPainterPath& out) const {
        std::vector<QRectF> rects;
        if (!regionRects(r, at, length, rects)) return false;
        std::vector<QRegion> parts;
        parts.reserve(rects.size());
        for (const QRectF& q : rects) {
            QRectF c = q.intersected(QRectF(-1e9, -1e9, 2e9, 2e9));
            parts.emplace_back(
                QRect(QPoint(int(c.left()), int(c.top())), QPoint(int(c.right()) - 1, int(c.bottom()) - 1)));
        }
        QPainterPath p;
        p.addRegion(uniteAll(parts));
        out = m_.map(p);
        return true;
    }

    void selectClipRgn(const EmfRecord& r) {
        uint32_t cb = r.u32(8), mode = r.u32(12);
        if (mode == 5 && cb == 0) {  // an empty region copied in: no clipping
            dc_.clip = Clip();
            clipDirty_ = true;
            return;
        }
        std::vector<QRectF> rects;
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
            other = pathClip(p.simplified());
        }
        combineClip(other, mode);
    }

    void setMetaRgn() {
        if (dc_.clip.kind != Clip::None) {
            if (dc_.meta.kind == Clip::None)
                dc_.meta = dc_.clip;
            else
                combine(dc_.meta, dc_.clip, 1);
        }
        dc_.clip = Clip();
        clipDirty_ = true;
    }

    void region(const EmfRecord& r) {
        if (r.size() < 32) return;
        QPainterPath p;
        const uint32_t cb = r.u32(24);
        const uint32_t type = r.type();
        uint64_t at = type == emr::FillRgn ? 32 : type == emr::FrameRgn ? 40 : 28;
        if (!regionPath(r, at, cb, p)) return;
        applyClip();
        QBrush b = brush();
        if (type == emr::FillRgn || type == emr::FrameRgn) {
            Object* o = r.u32(28) & 0x80000000u ? nullptr : slot(r.u32(28));
            if (o && o->kind == Object::Brush)
                b = o->brush.null ? QBrush(Qt::NoBrush) : o->brush.brush;
            else if (r.u32(28) & 0x80000000u)
                b = QBrush(stockBrushColor(r.u32(28) & 0x7FFFFFFFu));
        }
        if (type == emr::InvertRgn) {
            if (!rasterOps_) return;
            p_.setCompositionMode(QPainter::RasterOp_NotDestination);
            p_.fillPath(p, Qt::black);
            p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else if (type == emr::FrameRgn) {
            double w = std::clamp(r.i32(32), 1, 10000) * mScale_,
                   h = std::clamp(r.i32(36), 1, 10000) * mScale_;
            QPainterPathStroker s;
            s.setWidth(2 * std::max(w, h));
            p_.fillPath(s.createStroke(p).intersected(p), b);
        } else {
            p_.fillPath(p, b);
        }
    }

    // ---- text -----------------------------------------------------------------------------

    void drawText(QPointF ref, const TextRun& run, uint32_t options, const EmfRecord& r, uint64_t rclAt,
                  uint64_t dxAt, bool hasDx, bool pdy) {
        if (inPath_) return;
        const FontState& f = dc_.font;
        // Every text record says which graphics mode it was drawn in (GM_ADVANCED is 2).
        const bool advanced = r.u32(24) == 2;
        const double cellRatio = f.height > 0 ? cachedCellToEm(f) : 1;
        double em = f.height < 0 ? -double(f.height) : f.height > 0 ? f.height / cellRatio : 12;

        // Orientation: escapement turns the baseline counter-clockwise on the page; in a mapping
        // that flips y the logical angle has the opposite sense, so the page sees the same turn.
        const double a = f.escapement / 10.0 * std::numbers::pi / 180;
        const bool flipped = m_.determinant() < 0;
        QPointF base = flipped ? QPointF(std::cos(a), std::sin(a)) : QPointF(std::cos(a), -std::sin(a));
        QPointF down = flipped ? QPointF(base.y(), -base.x()) : QPointF(-base.y(), base.x());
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
        } else {
            chars_.resize(int(n));
            for (uint32_t i = 0; i < n; ++i) chars_[int(i)] = QChar(run.utf16(i));
            int count = int(n);
            if (n > 0 && !raw.glyphIndexesForChars(chars_.constData(), int(n), glyphs_.data(), &count))
                return;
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
            double move = (align & TA_CENTER) == TA_RIGHT    ? -width
                          : (align & TA_CENTER) == TA_CENTER ? 0
                                                             : width;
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
        // In the advanced graphics mode each glyph turns by the font's orientation while the
        // baseline follows the escapement; in the compatible mode both follow the escapement.
        const double turn = advanced ? (f.orientation - f.escapement) / 10.0 : 0;
        p_.setPen(dc_.textColor);
        if (glyphCount > 0 && turn == 0) {
            QGlyphRun gr;
            gr.setRawFont(raw);
            gr.setRawData(glyphs_.constData(), positions_.constData(), glyphCount);
            p_.setTransform(glyphSpace);
            p_.drawGlyphRun(QPointF(0, 0), gr);
        }
        for (int i = 0; i < glyphCount && turn != 0; ++i) {
            QGlyphRun gr;
            gr.setRawFont(raw);
            const QPointF origin(0, 0);
            gr.setRawData(&glyphs_[i], &origin, 1);
            const QPointF at(positions_[i].x() * stretch / pxScale, positions_[i].y() / pxScale);
            p_.setTransform(QTransform::fromScale(stretch / pxScale, 1 / pxScale) *
                            QTransform().rotate(-turn) * QTransform::fromTranslate(at.x(), at.y()) * full);
            p_.drawGlyphRun(QPointF(0, 0), gr);
        }
        if (f.underline || f.strikeOut) {
            p_.setTransform(full);
            double thick = std::max(raw.lineThickness() / pxScale, 1 / pxScale);
            if (f.underline) {
                double pos = raw.underlinePosition() / pxScale;
                p_.fillRect(QRectF(x0, y0 + pos - thick / 2, width, thick), dc_.textColor);
            }
            if (f.strikeOut)
                p_.fillRect(QRectF(x0, y0 - ascent / 3 - thick / 2, width, thick), dc_.textColor);
        }
        if (clipped) {
            p_.restore();
        } else {
            p_.setTransform(device_);
        }
    }

    // Text records mostly repeat the font of the one before; keep the last one at hand.
    bool sameFace(const FontState& f) const {
        return f.weight == last_.weight && f.italic == last_.italic && f.face == last_.face;
    }
    double cachedCellToEm(const FontState& f) {
        if (!(lastCell_ > 0) || !sameFace(f)) {
            last_ = f;
            lastSize_ = -1;
            lastCell_ = cellToEm(f.face, f.weight, f.italic);
        }
        return lastCell_;
    }
    const QRawFont& cachedFont(const FontState& f, double pixelSize) {
        if (lastSize_ != pixelSize || !sameFace(f)) {
            if (!sameFace(f)) lastCell_ = -1;
            last_ = f;
            lastSize_ = pixelSize;
            lastRaw_ = rawFont(f.face, f.weight, f.italic, pixelSize);
        }
        return lastRaw_;
    }

    // Number of glyphs of a face, from its 'maxp' table.
    static uint32_t glyphCountOf(const QRawFont& raw) {
        QByteArray maxp = raw.fontTable("maxp");
        if (maxp.size() < 6) return 0;
        return uint32_t(uint8_t(maxp[4])) << 8 | uint8_t(maxp[5]);
    }

    void textOut(const EmfRecord& r, uint64_t at, bool wide) {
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

    void smallTextOut(const EmfRecord& r) {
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

    // ---- bitmaps --------------------------------------------------------------------------

    // The bitmap whose header and bits the record places at the offsets and sizes read at the
    // given positions; null when either does not lie inside the record.
    QImage dib(const EmfRecord& r, uint64_t offBmiAt, uint64_t cbBmiAt, uint64_t offBitsAt, uint64_t cbBitsAt,
               uint32_t usage, bool keepAlpha, DibInfo* info = nullptr) {
        uint32_t offBmi = r.u32(offBmiAt), cbBmi = r.u32(cbBmiAt), offBits = r.u32(offBitsAt),
                 cbBits = r.u32(cbBitsAt);
        if (cbBmi == 0 || !r.fits(offBmi, cbBmi) || !r.fits(offBits, cbBits)) return {};
        static const std::vector<QRgb> none;
        return decodeDib(r.data() + offBmi, cbBmi, r.data() + offBits, cbBits, usage, keepAlpha,
                         dc_.palette ? dc_.palette->entries : none, info);
    }

    // Draws src's rectangle s into the logical rectangle (x, y, w, h) with a raster operation.
    void drawImage(const QImage& src, QRectF s, double x, double y, double w, double h, uint32_t rop) {
        if (inPath_ || w == 0 || h == 0 || s.width() <= 0 || s.height() <= 0) return;
        applyClip();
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
                forEachPixel(img, [b](QRgb p) { return (p & b) | 0xFF000000u; });
                break;
            }
            default:
                break;
        }
        p_.setTransform(place * m_ * device_);
        p_.setCompositionMode(mode);
        p_.setRenderHint(QPainter::SmoothPixmapTransform, dc_.stretchMode == 4);
        p_.drawImage(s, img, s);
        p_.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p_.setTransform(device_);
    }

    // Blits without a source: the brush, a constant, or the destination inverted.
    void fillRop(double x, double y, double w, double h, uint32_t rop) {
        if (inPath_) return;
        applyClip();
        QPainterPath path;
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
        p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    static bool needsSource(uint32_t rop) {
        // A ternary raster operation uses the source when its result depends on it.
        uint32_t code = (rop >> 16) & 0xFF;
        return ((code >> 2) & 0x33) != (code & 0x33);
    }

    void blt(const EmfRecord& r) {
        const uint32_t type = r.type();
        double x = r.i32(24), y = r.i32(28), w = r.i32(32), h = r.i32(36);
        uint32_t rop = r.u32(40);
        double sx = r.i32(44), sy = r.i32(48);
        uint32_t usage = r.u32(80);
        double sw = w, sh = h;
        if ((type == emr::StretchBlt || type == emr::AlphaBlend || type == emr::TransparentBlt) &&
            r.size() >= 108) {
            sw = r.i32(100), sh = r.i32(104);
        }
        bool hasSource = r.u32(88) != 0;  // cbBmiSrc
        if (type == emr::BitBlt || type == emr::StretchBlt) {
            if (!hasSource || !needsSource(rop)) {
                fillRop(x, y, w, h, rop);
                return;
            }
        }
        bool alphaBlend = type == emr::AlphaBlend;
        uint32_t blend = rop;
        bool srcAlpha = alphaBlend && ((blend >> 24) & 0xFF) == 1;
        QImage img = dib(r, 84, 88, 92, 96, usage, srcAlpha);
        if (img.isNull()) return;
        QRectF s(sx, sy, sw, sh);
        if (type == emr::TransparentBlt) {
            QRgb key = rgbFromColorRef(rop) & 0xFFFFFF;
            forEachPixel(img, [key](QRgb p) { return (p & 0xFFFFFF) == key ? 0 : p; });
            drawImage(img, s, x, y, w, h, SRCCOPY);
            return;
        }
        if (type == emr::MaskBlt && r.size() >= 128) {
            QImage mask = dib(r, 112, 116, 120, 124, r.u32(108), false);
            if (!mask.isNull()) {
                int mx = r.i32(100), my = r.i32(104);
                img = img.convertToFormat(QImage::Format_ARGB32);
                for (int yy = 0; yy < img.height(); ++yy) {
                    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(yy));
                    int64_t myy = int64_t(yy) - int64_t(sy) + my;
                    for (int xx = 0; xx < img.width(); ++xx) {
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
            p_.setOpacity(1);
            return;
        }
        drawImage(img, s, x, y, w, h, rop);
    }

    void stretchDIBits(const EmfRecord& r) {
        double x = r.i32(24), y = r.i32(28), sx = r.i32(32), sy = r.i32(36), sw = r.i32(40), sh = r.i32(44);
        uint32_t usage = r.u32(64), rop = r.u32(68);
        double w = r.i32(72), h = r.i32(76);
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

    void setDIBitsToDevice(const EmfRecord& r) {
        double x = r.i32(24), y = r.i32(28), sx = r.i32(32), sy = r.i32(36), sw = r.i32(40), sh = r.i32(44);
        DibInfo info;
        QImage img = dib(r, 48, 52, 56, 60, r.u32(64), false, &info);
        if (img.isNull()) return;
        if (!info.topDown) sy = img.height() - sy - sh;
        drawImage(img, QRectF(sx, sy, sw, sh), x, y, sw, sh, SRCCOPY);
    }

    void gradientFill(const EmfRecord& r) {
        uint32_t nv = r.u32(24), nt = r.u32(28), mode = r.u32(32);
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
                    if (i >= nv)
                        ok = false;
                    else
                        vertex(i, p[j], c[j]);
                }
                if (!ok) continue;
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
                QLinearGradient g(m_.map(QPointF(rect.left(), rect.top())),
                                  m_.map(mode == 0 ? QPointF(rect.right(), rect.top())
                                                   : QPointF(rect.left(), rect.bottom())));
                bool swapped = mode == 0 ? a.x() > b.x() : a.y() > b.y();
                g.setColorAt(0, swapped ? cb : ca);
                g.setColorAt(1, swapped ? ca : cb);
                QPainterPath path;
                path.addRect(rect);
                p_.fillPath(m_.map(path), g);
            }
        }
    }

    const Metafile& mf_;
    QPainter& p_;
    QTransform painter0_, device_, m_;
    double deviceScale_ = 1, mScale_ = 1;
    QRectF plane_, pixelPlane_;
    QTransform deviceInverse_;
    bool pixelClips_ = true;
    bool axisAligned_ = true;
    bool initialClip_ = false;
    QPainterPath initialClipPath_;
    bool rasterOps_ = false, blendModes_ = false;
    DcState dc_;
    std::vector<DcState> stack_;
    std::vector<Object> objects_;
    bool clipDirty_ = true;
    bool penDirty_ = true;
    QPen pen_;
    bool inPath_ = false;
    QPainterPath path_;
    QPolygonF poly_;
    FontState last_;
    double lastSize_ = -1, lastCell_ = -1;
    QRawFont lastRaw_;
    QVarLengthArray<quint32, 256> glyphs_;
    QVarLengthArray<QPointF, 256> positions_;
    QVarLengthArray<QPointF, 256> advances_;
    QVarLengthArray<QChar, 256> chars_;
};

// Restores the painter whatever happens while playing.
struct PainterGuard {
    QPainter& p;
    explicit PainterGuard(QPainter& painter) : p(painter) { p.save(); }
    ~PainterGuard() { p.restore(); }
};

}  // namespace

void playMetafile(const Metafile& metafile, QPainter& painter, const QRectF& target) {
    // A target with a negative width or height mirrors the page, as GDI's playback does.
    if (metafile.empty() || !painter.isActive() || target.width() == 0 || target.height() == 0) return;
    PainterGuard guard(painter);
    Player player(metafile, painter, target);
    player.play();
}

void Metafile::drawStretched(QPainter& painter, const QRectF& target) const {
    playMetafile(*this, painter, target);
}

}  // namespace talvik
