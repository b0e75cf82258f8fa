/*
 * Builds an enhanced metafile in memory: each drawing call appends one record to out_, and
 * finishBytes() then writes the end-of-file record and fills in the header space the constructor
 * reserved. begin() writes a record's type and a placeholder size, and end() pads the record,
 * patches the size and counts it. The writer also keeps its own copy of the mapping (map_), the
 * selected font and the saved-state stack, and changes them in the same order a player would. That
 * lets each drawing call turn its logical coordinates into device bounds and widen the ink
 * rectangle the header reports. Handles are taken from the handles_ slot table, and fonts_ runs
 * beside it so text can be measured in the selected font.
 */
#include "platform/metafile/writer.h"

#include <QPainter>
#include <QRawFont>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/error.h"
#include "platform/metafile/fonts.h"
#include "platform/metafile/records.h"

namespace talvik {

namespace {
// Builds a GDI COLORREF with red in the low byte, then green, then blue at bits 16 to 23. Alpha is
// dropped, so 0x80FF8000 becomes 0x000080FF.
uint32_t colorRef(QRgb c) {
    return uint32_t(qRed(c)) | uint32_t(qGreen(c)) << 8 | uint32_t(qBlue(c)) << 16;
}
QRectF toRectF(const RectL& r) {
    return QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom));
}
// The size in bytes of the header that finishBytes() fills in; its last field is written at offset
// 104.
constexpr uint32_t kHeaderSize = 108;
// Device coordinates of the bounds, kept inside 32 bits whatever a caller drew.
int32_t toDevice(double v) {
    // Clamps before converting, because casting an out-of-range double to int32_t is undefined.
    return int32_t(std::clamp(v, -2147483000.0, 2147483000.0));
}
}  // namespace

// Throws before any state is set if the frame or the resolution is not positive.
MetafileWriter::MetafileWriter(int32_t frameWidth, int32_t frameHeight, int dpi)
    : frameW_(frameWidth), frameH_(frameHeight) {
    if (frameWidth <= 0 || frameHeight <= 0 || dpi <= 0)
        throw Error(Error::Kind::Invalid, "Metafile frame and resolution must be positive");
    // The frame is in hundredths of a millimetre and an inch is 2540 of those. A 21000-wide frame
    // at 96 dpi gives 21000 / 2540 * 96 = 793.7, which rounds to 794 device pixels.
    devW_ = int32_t(std::lround(frameWidth / 2540.0 * dpi));
    devH_ = int32_t(std::lround(frameHeight / 2540.0 * dpi));
    // Derived from the rounded pixel count, so that frame and device extents agree. In the example
    // above that is 794 / 210 = 3.781 pixels per millimetre.
    map_.pixelsPerMmX = devW_ / (frameWidth / 100.0);
    map_.pixelsPerMmY = devH_ / (frameHeight / 100.0);
    map_.frameDevice = QPointF(devW_, devH_);
    out_.resize(kHeaderSize, 0);  // filled in by finish()
    // The header counts as the first record, so end() adds to this count and never starts it.
    records_ = 1;
}

// Returns the record's start offset; end() needs it to patch the size at start + 4.
size_t MetafileWriter::begin(uint32_t type) {
    size_t start = out_.size();
    put32(type);
    put32(0);
    return start;
}

void MetafileWriter::pad() {
    while (out_.size() % 4) out_.push_back(0);
}

// The size covers the padding, so the next record starts on a four-byte boundary.
void MetafileWriter::end(size_t start) {
    pad();
    uint32_t size = uint32_t(out_.size() - start);
    std::memcpy(out_.data() + start + 4, &size, 4);
    ++records_;
}

void MetafileWriter::put32(uint32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out_.insert(out_.end(), b, b + 4);
}

void MetafileWriter::put16(uint16_t v) {
    uint8_t b[2];
    std::memcpy(b, &v, 2);
    out_.insert(out_.end(), b, b + 2);
}

void MetafileWriter::putf(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    put32(u);
}

void MetafileWriter::putXform(const QTransform& t) {
    for (double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()}) putf(float(v));
}

void MetafileWriter::putBounds(const RectL& b) {
    puti(b.left);
    puti(b.top);
    puti(b.right);
    puti(b.bottom);
}

// Writes a record whose payload is only the given 32-bit values, in order.
void MetafileWriter::simple(uint32_t type, std::initializer_list<int32_t> values) {
    size_t s = begin(type);
    for (int32_t v : values) puti(v);
    end(s);
}

// Rounds outward, floor for left and top and ceil for right and bottom, so fractional edges stay
// covered. A logical span from 0.3 to 10.2 under the identity mapping gives 0 to 11.
RectL MetafileWriter::deviceRect(const QRectF& logical) const {
    QRectF d = map_.transform().mapRect(logical.normalized());
    return RectL{toDevice(std::floor(d.left())), toDevice(std::floor(d.top())),
                 toDevice(std::ceil(d.right())), toDevice(std::ceil(d.bottom()))};
}

// Widens the ink rectangle by the logical rectangle mapped to device pixels. The grow margin, also
// in device pixels, covers the width of stroked lines. The first call sets the rectangle and later
// calls take the union.
void MetafileWriter::include(const QRectF& logical, double grow) {
    QRectF d = map_.transform().mapRect(logical.normalized()).adjusted(-grow, -grow, grow, grow);
    if (!hasInk_) {
        inkL_ = d.left(), inkT_ = d.top(), inkR_ = d.right(), inkB_ = d.bottom();
        hasInk_ = true;
        return;
    }
    inkL_ = std::min(inkL_, d.left());
    inkT_ = std::min(inkT_, d.top());
    inkR_ = std::max(inkR_, d.right());
    inkB_ = std::max(inkB_, d.bottom());
}

// Reuses the lowest freed slot from 1 upward, since slot 0 is the metafile itself. fonts_ grows in
// step with handles_ so both are indexed by handle. The limit matches the 16-bit handle count in
// the header.
uint32_t MetafileWriter::allocHandle() {
    for (size_t i = 1; i < handles_.size(); ++i) {
        if (!handles_[i]) {
            handles_[i] = true;
            return uint32_t(i);
        }
    }
    if (handles_.size() >= 0xFFFF) throw Error(Error::Kind::Invalid, "Too many metafile objects");
    handles_.push_back(true);
    fonts_.emplace_back();
    return uint32_t(handles_.size() - 1);
}

uint32_t MetafileWriter::createPen(uint32_t style, int32_t width, QRgb color) {
    uint32_t h = allocHandle();
    size_t s = begin(emr::CreatePen);
    put32(h);
    put32(style);
    // Writes the pen width as a point whose second coordinate is zero.
    puti(width);
    puti(0);
    put32(colorRef(color));
    end(s);
    return h;
}

uint32_t MetafileWriter::createExtPen(uint32_t style, int32_t width, QRgb color,
                                      const std::vector<uint32_t>& dashes) {
    uint32_t h = allocHandle();
    size_t s = begin(emr::ExtCreatePen);
    put32(h);
    // Zero offset and size for both the brush bitmap header and its bits, so the pen carries no
    // pattern.
    put32(0);  // no brush bitmap
    put32(0);
    put32(0);
    put32(0);
    put32(style);
    puti(width);
    put32(0);  // BS_SOLID
    put32(colorRef(color));
    put32(0);
    put32(uint32_t(dashes.size()));
    for (uint32_t d : dashes) put32(d);
    end(s);
    return h;
}

uint32_t MetafileWriter::createBrush(uint32_t style, QRgb color, uint32_t hatch) {
    uint32_t h = allocHandle();
    size_t s = begin(emr::CreateBrushIndirect);
    put32(h);
    put32(style);
    put32(colorRef(color));
    put32(hatch);
    end(s);
    return h;
}

uint32_t MetafileWriter::createFont(const LogFont& f) {
    uint32_t h = allocHandle();
    // Remembers the font so that selectObject() can make it the font advances() measures with.
    fonts_[h] = f;
    size_t s = begin(emr::ExtCreateFontIndirectW);
    put32(h);
    puti(f.height);
    puti(f.width);
    puti(f.escapement);
    puti(f.escapement);  // orientation follows escapement, as GDI's compatible mode draws it
    puti(f.weight);
    out_.push_back(f.italic ? 1 : 0);
    out_.push_back(f.underline ? 1 : 0);
    out_.push_back(f.strikeOut ? 1 : 0);
    out_.push_back(f.charSet);
    out_.push_back(0);  // out precision
    out_.push_back(0);  // clip precision
    out_.push_back(0);  // quality
    out_.push_back(0);  // pitch and family
    // Keeps at most 31 UTF-16 units so the 32-unit face field always ends with a zero.
    QString face = f.face.left(31);
    for (int i = 0; i < 32; ++i) put16(i < face.size() ? face.at(i).unicode() : 0);
    end(s);
    return h;
}

void MetafileWriter::selectObject(uint32_t handle) {
    // Pens, brushes, stock objects and fonts without a face or height keep the font text is
    // measured with.
    if (handle < fonts_.size() && fonts_[handle] && !fonts_[handle]->face.isEmpty() &&
        fonts_[handle]->height != 0)
        selectedFont_ = *fonts_[handle];
    simple(emr::SelectObject, {int32_t(handle)});
}

// Stock handles (0x80000000 and up) lie past handles_, so only slots this writer allocated are
// freed for reuse.
void MetafileWriter::deleteObject(uint32_t handle) {
    simple(emr::DeleteObject, {int32_t(handle)});
    if (handle < handles_.size()) {
        handles_[handle] = false;
        fonts_[handle].reset();
    }
}

// Each mapping setter updates map_ before writing its record, so later bounds use the mapping a
// player will apply.
void MetafileWriter::setMapMode(int mode) {
    map_.setMode(mode);
    simple(emr::SetMapMode, {mode});
}
void MetafileWriter::setWindowOrg(int32_t x, int32_t y) {
    map_.windowOrg = {double(x), double(y)};
    simple(emr::SetWindowOrgEx, {x, y});
}
void MetafileWriter::setWindowExt(int32_t x, int32_t y) {
    map_.setWindowExt(x, y);
    simple(emr::SetWindowExtEx, {x, y});
}
void MetafileWriter::setViewportOrg(int32_t x, int32_t y) {
    map_.viewportOrg = {double(x), double(y)};
    simple(emr::SetViewportOrgEx, {x, y});
}
void MetafileWriter::setViewportExt(int32_t x, int32_t y) {
    map_.setViewportExt(x, y);
    simple(emr::SetViewportExtEx, {x, y});
}

void MetafileWriter::setWorldTransform(const QTransform& t) {
    map_.world = t;
    size_t s = begin(emr::SetWorldTransform);
    putXform(t);
    end(s);
}

void MetafileWriter::modifyWorldTransform(const QTransform& t, uint32_t mode) {
    map_.modifyWorld(t, mode);
    size_t s = begin(emr::ModifyWorldTransform);
    putXform(t);
    put32(mode);
    end(s);
}

void MetafileWriter::setTextColor(QRgb c) {
    simple(emr::SetTextColor, {int32_t(colorRef(c))});
}
void MetafileWriter::setBkColor(QRgb c) {
    simple(emr::SetBkColor, {int32_t(colorRef(c))});
}
void MetafileWriter::setBkMode(uint32_t m) {
    simple(emr::SetBkMode, {int32_t(m)});
}
void MetafileWriter::setTextAlign(uint32_t a) {
    simple(emr::SetTextAlign, {int32_t(a)});
}
void MetafileWriter::setPolyFillMode(uint32_t m) {
    simple(emr::SetPolyFillMode, {int32_t(m)});
}
void MetafileWriter::setStretchBltMode(uint32_t m) {
    simple(emr::SetStretchBltMode, {int32_t(m)});
}

void MetafileWriter::moveTo(int32_t x, int32_t y) {
    cur_ = QPointF(x, y);
    simple(emr::MoveToEx, {x, y});
}

// The bounds run from the tracked current position to the new point, grown by one pixel for the
// pen. Only moveTo and lineTo move cur_.
void MetafileWriter::lineTo(int32_t x, int32_t y) {
    include(QRectF(cur_, QPointF(x, y)), 1);
    cur_ = QPointF(x, y);
    simple(emr::LineTo, {x, y});
}

void MetafileWriter::rectangle(const RectL& r) {
    include(toRectF(r));
    simple(emr::Rectangle, {r.left, r.top, r.right, r.bottom});
}

void MetafileWriter::ellipse(const RectL& r) {
    include(toRectF(r));
    simple(emr::Ellipse, {r.left, r.top, r.right, r.bottom});
}

void MetafileWriter::roundRect(const RectL& r, int32_t cw, int32_t ch) {
    include(toRectF(r));
    simple(emr::RoundRect, {r.left, r.top, r.right, r.bottom, cw, ch});
}

static QRectF boundsOf(const std::vector<QPoint>& pts) {
    if (pts.empty()) return {};
    int l = pts[0].x(), r = l, t = pts[0].y(), b = t;
    for (const QPoint& p : pts) {
        l = std::min(l, p.x()), r = std::max(r, p.x());
        t = std::min(t, p.y()), b = std::max(b, p.y());
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}

void MetafileWriter::polygon(const std::vector<QPoint>& pts) {
    QRectF lb = boundsOf(pts);
    include(lb, 1);
    // When every coordinate fits in 16 bits, the record uses the 16-bit form, which halves the
    // bytes per point.
    bool small = std::all_of(pts.begin(), pts.end(), [](const QPoint& p) {
        return p.x() >= -32768 && p.x() <= 32767 && p.y() >= -32768 && p.y() <= 32767;
    });
    size_t s = begin(small ? emr::Polygon16 : emr::Polygon);
    putBounds(deviceRect(lb));
    put32(uint32_t(pts.size()));
    for (const QPoint& p : pts) {
        if (small) {
            put16(uint16_t(int16_t(p.x())));
            put16(uint16_t(int16_t(p.y())));
        } else {
            puti(p.x());
            puti(p.y());
        }
    }
    end(s);
}

// Always written with 32-bit points, whatever their range.
void MetafileWriter::polyline(const std::vector<QPoint>& pts) {
    QRectF lb = boundsOf(pts);
    include(lb, 1);
    size_t s = begin(emr::Polyline);
    putBounds(deviceRect(lb));
    put32(uint32_t(pts.size()));
    for (const QPoint& p : pts) {
        puti(p.x());
        puti(p.y());
    }
    end(s);
}

std::vector<int32_t> MetafileWriter::advances(const QString& text) const {
    const LogFont& f = selectedFont_;
    // A negative height is the em size itself. A positive height is the cell height, and it is
    // divided by the face's cell-to-em ratio. A zero height falls back to 16.
    double em = f.height < 0 ? -double(f.height) : f.height / cellToEm(f.face, f.weight, f.italic);
    if (em <= 0) em = 16;
    QRawFont raw = rawFont(f.face, f.weight, f.italic, em);
    std::vector<int32_t> dx;
    dx.reserve(size_t(text.size()));
    QList<quint32> glyphs = raw.glyphIndexesForString(text);
    QList<QPointF> adv = raw.advancesForGlyphIndexes(glyphs);
    double stretch = 1;
    // A requested average width scales every advance by its ratio to the face's average width.
    if (f.width > 0 && raw.averageCharWidth() > 0) stretch = f.width / raw.averageCharWidth();
    // Accumulate in floating point and hand out the rounded steps, so the run's width keeps.
    double x = 0;
    int32_t placed = 0;
    for (int i = 0; i < text.size(); ++i) {
        x += i < adv.size() ? adv[i].x() * stretch : 0;
        int32_t next = int32_t(std::lround(x));
        dx.push_back(next - placed);
        placed = next;
    }
    return dx;
}

void MetafileWriter::textOut(int32_t x, int32_t y, const QString& text, std::vector<int32_t> dx,
                             uint32_t options, const RectL& rect) {
    if (dx.empty()) dx = advances(text);
    // Trims or zero-fills the advances so there is exactly one per UTF-16 unit, which is the count
    // the record declares.
    dx.resize(size_t(text.size()), 0);
    int64_t width = 0;
    for (int32_t d : dx) width += d;
    double em = selectedFont_.height < 0 ? -double(selectedFont_.height) : selectedFont_.height;
    // The exact box depends on the text alignment and the font, which are not tracked, so a band
    // two em above and below the reference point is counted as ink.
    QRectF lb(QPointF(x, y - 2 * em), QPointF(double(x + width), y + 2 * em));
    include(lb);
    const uint32_t n = uint32_t(text.size());
    // The fixed part of the record: 8 bytes of type and size, 16 of bounds, 4 of graphics mode, 8
    // of scales, 8 of reference point, then 4 each for the count, the string offset and the
    // options, 16 of clip rectangle and 4 of advance offset.
    const uint32_t offString = 76;
    // The string is padded to four bytes, so 3 characters take 8 bytes and the advances start at
    // 84.
    const uint32_t stringBytes = (n * 2 + 3) / 4 * 4;
    const uint32_t offDx = offString + stringBytes;
    size_t s = begin(emr::ExtTextOutW);
    putBounds(deviceRect(lb));
    put32(1);  // GM_COMPATIBLE
    putf(1.0f);
    putf(1.0f);
    puti(x);
    puti(y);
    put32(n);
    put32(offString);
    put32(options);
    putBounds(rect);
    put32(offDx);
    for (QChar c : text) put16(c.unicode());
    pad();
    for (int32_t d : dx) puti(d);
    end(s);
}

static void appendLE32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

void MetafileWriter::image(const RectL& dest, const QImage& img, uint32_t rop) {
    // STRETCHDIBITS draws every pixel opaque, so transparent parts are laid on white paper first.
    QImage src;
    if (img.hasAlphaChannel()) {
        QImage flat(img.size(), QImage::Format_RGB888);
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, img);
        p.end();
        src = flat;
    } else {
        src = img.convertToFormat(QImage::Format_RGB888);
    }
    const int w = src.width(), h = src.height();
    // DIB rows are padded to four bytes: a 5-pixel row of 15 bytes takes 16.
    const size_t stride = (size_t(w) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> bmi;
    // A 40-byte bitmap info header: size, width and a positive height (bottom-up), 1 plane, 24
    // bits per pixel, no compression, the image size, and four zero fields.
    for (uint32_t v : {40u, uint32_t(w), uint32_t(h)}) appendLE32(bmi, v);
    bmi.push_back(1), bmi.push_back(0);
    bmi.push_back(24), bmi.push_back(0);
    for (uint32_t v : {0u, uint32_t(stride * size_t(h)), 0u, 0u, 0u, 0u}) appendLE32(bmi, v);
    std::vector<uint8_t> bits(stride * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = bits.data() + stride * size_t(h - 1 - y);  // bottom-up
        const uchar* line = src.constScanLine(y);
        for (int x = 0; x < w; ++x)
            row[3 * x] = line[3 * x + 2], row[3 * x + 1] = line[3 * x + 1], row[3 * x + 2] = line[3 * x];
    }
    stretchDIBits(dest, w, h, bmi, bits, rop);
}

void MetafileWriter::stretchDIBits(const RectL& dest, int32_t srcWidth, int32_t srcHeight,
                                   const std::vector<uint8_t>& bmi, const std::vector<uint8_t>& bits,
                                   uint32_t rop, uint32_t usage) {
    const QRectF lb = toRectF(dest);
    include(lb);
    // The fixed part of the record is 80 bytes: type and size, bounds, destination origin, source
    // origin and extent, the four offset and size fields, usage, raster operation and destination
    // extent.
    const uint32_t offBmi = 80;
    // The header is padded to four bytes so the bits start on an aligned offset.
    const uint32_t bmiSize = uint32_t((bmi.size() + 3) / 4 * 4);
    const uint32_t offBits = offBmi + bmiSize;
    size_t s = begin(emr::StretchDIBits);
    putBounds(deviceRect(lb));
    puti(dest.left);
    puti(dest.top);
    puti(0);
    puti(0);
    puti(srcWidth);
    puti(srcHeight);
    put32(offBmi);
    put32(uint32_t(bmi.size()));
    put32(offBits);
    put32(uint32_t(bits.size()));
    put32(usage);
    put32(rop);
    // The destination extent is taken from dest, so the source is stretched to fill it.
    puti(dest.right - dest.left);
    puti(dest.bottom - dest.top);
    out_.insert(out_.end(), bmi.begin(), bmi.end());
    pad();
    out_.insert(out_.end(), bits.begin(), bits.end());
    end(s);
}

void MetafileWriter::saveDC() {
    saved_.push_back({map_, selectedFont_});
    simple(emr::SaveDC, {});
}

void MetafileWriter::restoreDC(int32_t which) {
    // Track the mapping for bounds as the player restores it.
    if (const std::optional<size_t> target = restoredStateIndex(saved_.size(), which)) {
        // Truncates the stack at the restored entry, so that entry and every later one are
        // dropped, just as the restore drops them in the player.
        map_ = saved_[*target].map;
        selectedFont_ = saved_[*target].font;
        saved_.resize(*target);
    }
    simple(emr::RestoreDC, {which});
}

void MetafileWriter::intersectClipRect(const RectL& r) {
    simple(emr::IntersectClipRect, {r.left, r.top, r.right, r.bottom});
}
void MetafileWriter::excludeClipRect(const RectL& r) {
    simple(emr::ExcludeClipRect, {r.left, r.top, r.right, r.bottom});
}

void MetafileWriter::selectClipRects(const std::vector<RectL>& rects, uint32_t mode) {
    size_t s = begin(emr::ExtSelectClipRgn);
    // An empty list writes a zero data size and no region data.
    if (rects.empty()) {
        put32(0);
        put32(mode);
        end(s);
        return;
    }
    RectL bound = rects[0];
    for (const RectL& r : rects) {
        bound.left = std::min(bound.left, r.left), bound.top = std::min(bound.top, r.top);
        bound.right = std::max(bound.right, r.right), bound.bottom = std::max(bound.bottom, r.bottom);
    }
    // The region data is a 32-byte header (header size, rectangle type, count, data size and
    // bounding rectangle) followed by 16 bytes for each rectangle.
    put32(uint32_t(32 + 16 * rects.size()));
    put32(mode);
    put32(32);
    put32(1);  // RDH_RECTANGLES
    put32(uint32_t(rects.size()));
    put32(uint32_t(16 * rects.size()));
    putBounds(bound);
    for (const RectL& r : rects) putBounds(r);
    end(s);
}

void MetafileWriter::comment(const std::vector<uint8_t>& data) {
    size_t s = begin(emr::GdiComment);
    put32(uint32_t(data.size()));
    out_.insert(out_.end(), data.begin(), data.end());
    end(s);
}

void MetafileWriter::record(uint32_t type, const std::vector<uint8_t>& payload) {
    size_t s = begin(type);
    out_.insert(out_.end(), payload.begin(), payload.end());
    end(s);
}

std::vector<uint8_t> MetafileWriter::finishBytes() {
    // Written first, so the end-of-file record is included in the byte and record counts below.
    // The last value, 20, is this record's own size: 8 bytes of type and size plus three values.
    simple(emr::Eof, {0, 16, 20});
    // After the move, out_ is left empty.
    std::vector<uint8_t> bytes = std::move(out_);
    out_.clear();
    auto set32 = [&](size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); };
    set32(0, emr::Header);
    set32(4, kHeaderSize);
    RectL ink{0, 0, -1, -1};  // the empty picture
    if (hasInk_) {
        // The header bounds are inclusive, so the exclusive right and bottom edges are stepped
        // back by one. Ink from 0 to 100.5 gives 0 to 100.
        ink = RectL{toDevice(std::floor(inkL_)), toDevice(std::floor(inkT_)), toDevice(std::ceil(inkR_) - 1),
                    toDevice(std::ceil(inkB_) - 1)};
    }
    set32(8, uint32_t(ink.left));
    set32(12, uint32_t(ink.top));
    set32(16, uint32_t(ink.right));
    set32(20, uint32_t(ink.bottom));
    set32(24, 0);
    set32(28, 0);
    set32(32, uint32_t(frameW_));
    set32(36, uint32_t(frameH_));
    set32(40, EmfHeader::kSignature);
    set32(44, 0x10000);
    set32(48, uint32_t(bytes.size()));
    set32(52, records_);
    // Two bytes, because allocHandle() keeps the handle count below 0xFFFF; the next two bytes
    // stay zero.
    uint16_t handles = uint16_t(handles_.size());
    std::memcpy(bytes.data() + 56, &handles, 2);
    set32(60, 0);
    set32(64, 0);
    set32(68, 0);
    set32(72, uint32_t(devW_));
    set32(76, uint32_t(devH_));
    // Hundredths of a millimetre divided by 100 gives whole millimetres, so 21000 gives 210.
    set32(80, uint32_t(std::lround(frameW_ / 100.0)));
    set32(84, uint32_t(std::lround(frameH_ / 100.0)));
    set32(88, 0);  // no pixel format
    set32(92, 0);
    set32(96, 0);                        // not OpenGL
    // Hundredths times ten gives micrometres, so 21000 gives 210000.
    set32(100, uint32_t(frameW_) * 10);  // micrometres, for a precise mapping
    set32(104, uint32_t(frameH_) * 10);
    return bytes;
}

Metafile MetafileWriter::finish() {
    Metafile mf;
    // Loads the finished bytes as a Metafile, so the writer's output goes through the same parsing
    // as any file that is read.
    mf.loadFromBytes(finishBytes());
    return mf;
}

}  // namespace talvik
