#pragma once
// MetafileWriter records GDI drawing calls as an enhanced metafile, the way a report-producing
// program records a page: create objects, select them, draw in logical units of the current
// mapping mode. finish() writes the header (device bounds of the ink, frame, byte, record and
// handle counts, reference device) and the end-of-file record.
//
// Handles are the metafile's object-table indexes (1 and up); stock objects are
// MetafileWriter::stock(n). Colours are QRgb (alpha ignored). Rectangles are GDI rectangles:
// right and bottom are exclusive.

#include <QImage>
#include <QString>
#include <QTransform>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/metafile/mapping.h"
#include "platform/metafile/metafile.h"

namespace talvik {

struct LogFont {
    int32_t height = -16;    // negative: em height; positive: cell height (logical units)
    int32_t width = 0;       // average character width; 0 keeps the face's proportions
    int32_t escapement = 0;  // tenths of a degree, counter-clockwise
    int32_t weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    uint8_t charSet = 0;  // ANSI_CHARSET
    QString face = QStringLiteral("Arial");
};

class MetafileWriter {
public:
    // A frame of frameWidth x frameHeight hundredths of a millimetre on a reference device of
    // dpi dots per inch; logical units start as that device's pixels (MM_TEXT).
    MetafileWriter(int32_t frameWidth, int32_t frameHeight, int dpi = 96);

    static constexpr uint32_t stock(int n) { return 0x80000000u | uint32_t(n); }

    uint32_t createPen(uint32_t style, int32_t width, QRgb color);
    uint32_t createExtPen(uint32_t style, int32_t width, QRgb color,
                          const std::vector<uint32_t>& dashes = {});
    uint32_t createBrush(uint32_t style, QRgb color, uint32_t hatch = 0);
    uint32_t createFont(const LogFont& font);
    void selectObject(uint32_t handle);
    void deleteObject(uint32_t handle);

    void setMapMode(int mode);
    void setWindowOrg(int32_t x, int32_t y);
    void setWindowExt(int32_t x, int32_t y);
    void setViewportOrg(int32_t x, int32_t y);
    void setViewportExt(int32_t x, int32_t y);
    void setWorldTransform(const QTransform& t);
    // mode: 1 identity, 2 left-multiply, 3 right-multiply, 4 set.
    void modifyWorldTransform(const QTransform& t, uint32_t mode);

    void setTextColor(QRgb c);
    void setBkColor(QRgb c);
    void setBkMode(uint32_t mode);  // 1 transparent, 2 opaque
    void setTextAlign(uint32_t align);
    void setPolyFillMode(uint32_t mode);
    void setStretchBltMode(uint32_t mode);

    void moveTo(int32_t x, int32_t y);
    void lineTo(int32_t x, int32_t y);
    void rectangle(const RectL& r);
    void ellipse(const RectL& r);
    void roundRect(const RectL& r, int32_t cornerWidth, int32_t cornerHeight);
    void polygon(const std::vector<QPoint>& points);
    void polyline(const std::vector<QPoint>& points);

    // EXTTEXTOUTW at the reference point. Advances in logical units: one per character, or none
    // to let the writer measure the text with the selected font's substitute face.
    void textOut(int32_t x, int32_t y, const QString& text, std::vector<int32_t> dx = {},
                 uint32_t options = 0, const RectL& rect = {});
    // The advances a player gives the text in the selected font (what textOut writes when none
    // are given).
    std::vector<int32_t> advances(const QString& text) const;

    // STRETCHDIBITS of a 24-bit bottom-up DIB into dest; transparent parts are laid on white.
    void image(const RectL& dest, const QImage& image, uint32_t rop = 0x00CC0020);
    // STRETCHDIBITS with a DIB given as header (+ colour table / masks) and bits, drawing the
    // source rectangle (0, 0, srcWidth, srcHeight) into dest.
    void stretchDIBits(const RectL& dest, int32_t srcWidth, int32_t srcHeight,
                       const std::vector<uint8_t>& bmi, const std::vector<uint8_t>& bits,
                       uint32_t rop = 0x00CC0020, uint32_t usage = 0);

    void saveDC();
    void restoreDC(int32_t which = -1);
    void intersectClipRect(const RectL& r);
    void excludeClipRect(const RectL& r);
    // EXTSELECTCLIPRGN with rectangles in device units; an empty list with mode 5 (copy)
    // removes the clip.
    void selectClipRects(const std::vector<RectL>& deviceRects, uint32_t mode);
    void comment(const std::vector<uint8_t>& data);

    // Any record: the bytes after type and size, padded to a multiple of four.
    void record(uint32_t type, const std::vector<uint8_t>& payload);

    std::vector<uint8_t> finishBytes();
    Metafile finish();

private:
    size_t begin(uint32_t type);
    void end(size_t start);
    // Zero bytes up to a multiple of four; records start aligned, so this aligns within one too.
    void pad();
    void put32(uint32_t v);
    void puti(int32_t v) { put32(uint32_t(v)); }
    void put16(uint16_t v);
    void putf(float v);
    void putBounds(const RectL& deviceBounds);
    void putXform(const QTransform& t);  // an XFORM: six floats
    uint32_t allocHandle();
    void include(const QRectF& logical, double grow = 0);
    RectL deviceRect(const QRectF& logical) const;
    void simple(uint32_t type, std::initializer_list<int32_t> values);

    std::vector<uint8_t> out_;
    uint32_t records_ = 0;
    std::vector<bool> handles_{true};  // index 0 is the metafile itself
    // By handle, beside handles_: the font a handle stands for, for measuring; none for the
    // metafile itself and for pens and brushes.
    std::vector<std::optional<LogFont>> fonts_ = std::vector<std::optional<LogFont>>(1);
    LogFont selectedFont_;
    struct SavedDC {
        PageMapping map;
        LogFont font;
    };
    std::vector<SavedDC> saved_;  // by saveDC()
    PageMapping map_;
    int32_t frameW_, frameH_;
    int32_t devW_, devH_;
    bool hasInk_ = false;
    double inkL_ = 0, inkT_ = 0, inkR_ = 0, inkB_ = 0;
    QPointF cur_;
};

}  // namespace talvik
