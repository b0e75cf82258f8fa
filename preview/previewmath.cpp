#include "preview/previewmath.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>

namespace talvik {

namespace {

// a / b to the nearest whole number, halves to the even neighbour; b > 0.
int64_t RoundRatio(int64_t a, int64_t b) {
    int64_t q = a / b;
    int64_t r = a % b;
    if (r < 0) {
        r += b;
        --q;
    }
    if (2 * r > b || (2 * r == b && (q & 1) != 0)) ++q;
    return q;
}

int ClampInt(int64_t v) {
    return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A paper side in 0.1 mm, and a factor in thousandths of a dot per inch.
int64_t Side(double tenths) {
    return std::llround(std::clamp(tenths, -1e6, 1e6));
}
// A zoom far beyond any the control takes, so that the products above stay within 64 bits.
int64_t Zoom(int zoom) {
    return std::clamp(zoom, -100000, 100000);
}
int64_t Milli(double factor) {
    return std::llround(std::clamp(factor, 0.0, 100.0) * 254000);
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

int HexValue(QChar c) {
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    return -1;
}

}  // namespace

// The page arithmetic is done on whole numbers: in doubles, exact halves such as 357 / 1020 * 90
// = 31.5 come out a hair below and round the wrong way. Letter without a printer object is
// 2159/10 pixels; a factor (pixels per 0.1 mm, dpi / 254) is taken as thousandths of a dot per
// inch over 254000, exact for every whole and common fractional screen resolution.
int PageMetrics::PageWidthTenths() const {
    return hasPrinter ? int(RoundRatio(Side(paperWidthValue) * Milli(xFactor), 254000)) * 10 : 2159;
}

int PageMetrics::PageLengthTenths() const {
    return hasPrinter ? int(RoundRatio(Side(paperLengthValue) * Milli(yFactor), 254000)) * 10 : 2794;
}

double PageMetrics::PageWidth() const {
    return PageWidthTenths() / 10.0;
}

double PageMetrics::PageLength() const {
    return PageLengthTenths() / 10.0;
}

int PageMetrics::ImageWidth(int zoom) const {
    if (hasPrinter)
        return ClampInt(RoundRatio(Side(paperWidthValue) * Zoom(zoom) * Milli(xFactor), 25400000)) + 4;
    return ClampInt(RoundRatio(2159 * Zoom(zoom), 1000)) + 4;
}

int PageMetrics::ImageHeight(int zoom) const {
    if (hasPrinter)
        return ClampInt(RoundRatio(Side(paperLengthValue) * Zoom(zoom) * Milli(yFactor), 25400000)) + 4;
    return ClampInt(RoundRatio(2794 * Zoom(zoom), 1000)) + 4;
}

int PageMetrics::FitZoom(int controlWidth, int controlHeight) const {
    const int w = PageWidthTenths();
    const int h = PageLengthTenths();
    // A paper of no size cannot be fitted; an out-of-range result leaves the zoom alone.
    if (w <= 0 || h <= 0) return 0;
    const int64_t a = RoundRatio(int64_t(controlWidth) * 950, w);
    const int64_t b = RoundRatio(int64_t(controlHeight) * 950, h);
    return ClampInt(std::min(a, b));
}

int PageMetrics::WidthZoom(int controlWidth) const {
    const int w = PageWidthTenths();
    if (w <= 0) return 0;
    return ClampInt(RoundRatio(int64_t(controlWidth) * (hasPrinter ? 900 : 950), w));
}

int TakeWheelNotches(int& remainder, int delta) {
    remainder += delta;
    const int notches = remainder / 120;  // towards zero: a part of a notch stays in the remainder
    remainder -= notches * 120;
    return notches;
}

int StepZoom(int zoom, int steps) {
    for (; steps > 0; --steps) {
        if (zoom >= kZoomStepLast) break;
        zoom = std::max(kZoomStepFirst, (zoom / kZoomStep + 1) * kZoomStep);
    }
    for (; steps < 0; ++steps) {
        if (zoom <= kZoomStepFirst) break;
        zoom = std::min(kZoomStepLast, (zoom + kZoomStep - 1) / kZoomStep * kZoomStep - kZoomStep);
    }
    return zoom;
}

qint64 ReadLeadingInteger(const QString& text) {
    constexpr qint64 kLimit = qint64(std::numeric_limits<int>::max()) + 1;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    qint64 value = 0;
    for (; i < n; ++i) {
        const int digit = base == 16 ? HexValue(text[i])
                                     : (text[i] >= u'0' && text[i] <= u'9' ? text[i].unicode() - u'0' : -1);
        if (digit < 0) break;
        value = std::min(value * base + digit, kLimit);
    }
    return negative ? -value : value;
}

int GotoPageNumber(const QString& text, int pageCount) {
    const qint64 value = ReadLeadingInteger(text);
    if (value < 1 || value > pageCount) return 1;
    return static_cast<int>(value);
}

ThumbGeometry ThumbGeometry::Compute(int gridWidth, int fontHeight, double paperWidth, double paperLength,
                                     bool landscape) {
    ThumbGeometry g;
    g.columnWidth = gridWidth - 4;
    g.drawWidth = g.columnWidth - 20;
    const double across = landscape ? paperLength : paperWidth;
    const double down = landscape ? paperWidth : paperLength;
    g.drawHeight = across > 0 ? roundHalfEven(g.drawWidth / across * down - fontHeight) : 0;
    g.leftMargin = roundHalfEven((g.columnWidth - g.drawWidth) / 2.0);
    g.topMargin = roundHalfEven((g.drawHeight - g.drawHeight) / 2.0);
    return g;
}

}  // namespace talvik
