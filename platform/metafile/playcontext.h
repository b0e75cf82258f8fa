#pragma once
// The player's drawing context: the device-context state GDI keeps while a metafile plays (mapping,
// selected objects, clipping, text settings, the saved states) and the Player that plays the records
// onto a QPainter. The records are played by families, one file each:
//   player.cpp       the walk over the records and their dispatch; header, end of file, comments
//   playstate.cpp    mapping modes, window and viewport, world transform, saved states, clipping
//   playobjects.cpp  the object table: pens, brushes, fonts, palettes, selecting and deleting
//   playshapes.cpp   lines, curves, shapes and paths
//   playtext.cpp     text
//   playbitmaps.cpp  bitmaps, raster operations and gradients
// Internal to the metafile library: nothing outside platform/metafile includes it.

#include <QGlyphRun>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRawFont>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "platform/core/littleendian.h"
#include "platform/metafile/dib.h"
#include "platform/metafile/fonts.h"
#include "platform/metafile/mapping.h"
#include "platform/metafile/records.h"
#include "platform/metafile/symbolfonts.h"

namespace talvik::play {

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
inline QRgb rgbFromColorRef(uint32_t c) {
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
inline QColor fromColorRef(uint32_t c) {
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
    SymbolTable symbols = nullptr;  // the face's own codes stand for these characters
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

// Where a text record puts its characters: their left edges and the end of the last one along
// the baseline, in the text's own space (x along the baseline, y down from it), the cell's top
// and bottom there, and that space's mapping onto the painter's device.
struct TextPlacement {
    QString text;
    std::vector<double> edges;  // text.size() + 1 entries
    double top = 0, bottom = 0;
    QTransform toDevice;
};

class Player {
public:
    Player(const Metafile& mf, QPainter& p, const QRectF& target);

    void play();

    // Told, when set, where each text record that draws characters puts them, as it draws them.
    std::function<void(const TextPlacement&)> onText;

private:
    // ---- state helpers -------------------------------------------------------------------

    static bool finite(const QTransform& t) {
        for (double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})
            if (!std::isfinite(v) || std::abs(v) > 1e15) return false;
        return true;
    }

    void updateMapping();

    QPointF dev(double x, double y) const { return m_.map(QPointF(x, y)); }

    void applyClip();

    // Pen in reference-device units for the current mapping.
    const QPen& pen();

    QBrush brush() const {
        if (dc_.brush.null) return Qt::NoBrush;
        return dc_.brush.brush;
    }

    // Raster operation of lines and fills (SetROP2): the ones that change the outcome.
    bool beginRop2();
    void endRop2() {
        if (dc_.rop2 == 6 || dc_.rop2 == 7) p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    void prepareBackground();

    Qt::FillRule fillRule() const { return dc_.fillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill; }

    // Strokes and/or fills a path given in device units; the fill follows the polygon fill mode
    // unless a rule is given.
    void drawPath(const QPainterPath& path, bool fill, bool stroke, std::optional<Qt::FillRule> rule = {});

    void drawPolyline(const QPolygonF& poly);

    // GDI boxes: the outline runs through the pixel centres inside the box and the fill stops
    // one pixel short of the right and bottom edges, so right and bottom stay free of ink.
    enum class Box { Rect, Ellipse, Round };
    void drawBox(Box kind, const EmfRecord& r, double cw = 0, double ch = 0);

    // ---- records ------------------------------------------------------------------------

    bool record(const EmfRecord& r);
    // One family of records each (playstate.cpp ... playbitmaps.cpp): false for a record of
    // another family.
    bool stateRecord(const EmfRecord& r);
    bool objectRecord(const EmfRecord& r);
    bool shapeRecord(const EmfRecord& r);
    bool textRecord(const EmfRecord& r);
    bool bitmapRecord(const EmfRecord& r);

    static QTransform xform(const EmfRecord& r, uint32_t at);

    void restoreDC(int32_t which);

    // ---- objects --------------------------------------------------------------------------

    // An index past the slots made so far is an empty slot.
    Object* slot(uint32_t i) {
        if (i == 0 || i >= objects_.size()) return nullptr;
        return &objects_[i];
    }

    // The slot a record that creates an object fills (its index at offset 8), emptied and given
    // its kind; nullptr for an index outside the table. Slots are made as records fill them: a
    // header may declare 65,535 handles for a page that uses three.
    Object* newObject(const EmfRecord& r, Object::Kind kind) {
        const uint32_t i = r.u32(8);
        if (i == 0 || i >= handles_) return nullptr;
        if (i >= objects_.size()) objects_.resize(i + 1);
        Object* o = &objects_[i];
        *o = Object();
        o->kind = kind;
        return o;
    }

    static void penStyleBits(PenState& s, uint32_t style);

    void createPen(const EmfRecord& r);

    void createExtPen(const EmfRecord& r);

    void createBrush(const EmfRecord& r);

    void createPatternBrush(const EmfRecord& r);

    void createFont(const EmfRecord& r);

    void createPalette(const EmfRecord& r);

    void setPaletteEntries(const EmfRecord& r);

    void selectObject(uint32_t i);

    // The stock brushes, WHITE_BRUSH (0) to NULL_BRUSH (5); any other number paints white.
    static QColor stockBrushColor(uint32_t n);

    void selectStock(uint32_t n);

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

    void poly(const EmfRecord& r, bool small);

    void polyPoly(const EmfRecord& r, bool small);

    void polyDraw(const EmfRecord& r, bool small);

    // Angle of a point on the box's ellipse, counter-clockwise in degrees as QPainterPath counts.
    static double angleOf(const QRectF& box, QPointF p) {
        double rx = box.width() / 2, ry = box.height() / 2;
        if (rx == 0 || ry == 0) return 0;
        QPointF c = box.center();
        return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180 / std::numbers::pi;
    }

    void arc(const EmfRecord& r);

    void angleArc(const EmfRecord& r);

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

    Clip rectClip(const QRectF& deviceRect) const;

    static Clip pathClip(const QPainterPath& path) {
        Clip c;
        c.kind = Clip::Path;
        c.path = path;
        return c;
    }

    // "No clip" takes part in clip arithmetic as a plane far beyond the frame, yet small enough
    // for the rasteriser's fixed-point coordinates.
    QPainterPath toPath(const Clip& c) const;

    // Combines other into c: 1 AND, 2 OR, 3 XOR, 4 DIFF, 5 COPY.
    void combine(Clip& c, const Clip& other, uint32_t mode) const;

    void combineClip(const Clip& other, uint32_t mode) {
        combine(dc_.clip, other, mode);
        clipDirty_ = true;
    }

    void clipRect(const EmfRecord& r);

    // Unites many rectangles pairwise, so the cost grows with n log n rather than n squared.
    static QRegion uniteAll(std::vector<QRegion>& parts) {
        if (parts.empty()) return QRegion();
        for (size_t step = 1; step < parts.size(); step *= 2)
            for (size_t i = 0; i + step < parts.size(); i += 2 * step) parts[i] |= parts[i + step];
        return parts[0];
    }

    // The rectangles of the RGNDATA at offset (a 32-byte header, then nCount RECTLs); false when
    // the data does not fit its record.
    bool regionRects(const EmfRecord& r, uint64_t at, uint64_t length, std::vector<QRectF>& out) const;

    // A region record's area as a path in device units (the rectangles are logical units).
    bool regionPath(const EmfRecord& r, uint64_t at, uint64_t length, QPainterPath& out) const;

    void selectClipRgn(const EmfRecord& r);

    void setMetaRgn();

    void region(const EmfRecord& r);

    // ---- text -----------------------------------------------------------------------------

    void drawText(QPointF ref, const TextRun& run, uint32_t options, const EmfRecord& r, uint64_t rclAt,
                  uint64_t dxAt, bool hasDx, bool pdy);

    // Text records mostly repeat the font of the one before; keep the last one at hand.
    bool sameFace(const FontState& f) const {
        return f.weight == last_.weight && f.italic == last_.italic && f.face == last_.face;
    }
    double cachedCellToEm(const FontState& f);
    const QRawFont& cachedFont(const FontState& f, double pixelSize);

    // Number of glyphs of a face, from its 'maxp' table.
    static uint32_t glyphCountOf(const QRawFont& raw) {
        QByteArray maxp = raw.fontTable("maxp");
        if (maxp.size() < 6) return 0;
        return uint32_t(uint8_t(maxp[4])) << 8 | uint8_t(maxp[5]);
    }

    void drawGlyphs(const QRawFont& raw, const QTransform& t, const quint32* glyphs, const QPointF* positions,
                    int count);
    void textOut(const EmfRecord& r, uint64_t at, bool wide);

    void smallTextOut(const EmfRecord& r);

    // ---- bitmaps --------------------------------------------------------------------------

    // The bitmap whose header and bits the record places at the offsets and sizes read at the
    // given positions; null when either does not lie inside the record.
    QImage dib(const EmfRecord& r, uint64_t offBmiAt, uint64_t cbBmiAt, uint64_t offBitsAt, uint64_t cbBitsAt,
               uint32_t usage, bool keepAlpha, DibInfo* info = nullptr);

    // Draws src's rectangle s into the logical rectangle (x, y, w, h) with a raster operation.
    void drawImage(const QImage& src, QRectF s, double x, double y, double w, double h, uint32_t rop);

    // Blits without a source: the brush, a constant, or the destination inverted.
    void fillRop(double x, double y, double w, double h, uint32_t rop);

    static bool needsSource(uint32_t rop) {
        // A ternary raster operation uses the source when its result depends on it.
        uint32_t code = (rop >> 16) & 0xFF;
        return ((code >> 2) & 0x33) != (code & 0x33);
    }

    void blt(const EmfRecord& r);

    void stretchDIBits(const EmfRecord& r);

    void setDIBitsToDevice(const EmfRecord& r);

    void gradientFill(const EmfRecord& r);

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
    uint32_t handles_ = 1;  // the object table's size, as the header gives it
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

}  // namespace talvik::play
