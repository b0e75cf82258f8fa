#include "preview/previewmath.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>

namespace talvik {

namespace {

constexpr double kLetterWidth = 215.9;
constexpr double kLetterLength = 279.4;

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

double PageMetrics::PageWidth() const {
    return hasPrinter ? roundHalfEven(paperWidthValue * xFactor) : kLetterWidth;
}

double PageMetrics::PageLength() const {
    return hasPrinter ? roundHalfEven(paperLengthValue * yFactor) : kLetterLength;
}

int PageMetrics::ImageWidth(int zoom) const {
    if (hasPrinter) return roundHalfEven(paperWidthValue / 100.0 * zoom * xFactor) + 4;
    return roundHalfEven(kLetterWidth / 100.0 * zoom) + 4;
}

int PageMetrics::ImageHeight(int zoom) const {
    if (hasPrinter) return roundHalfEven(paperLengthValue / 100.0 * zoom * yFactor) + 4;
    return roundHalfEven(kLetterLength / 100.0 * zoom) + 4;
}

int PageMetrics::FitZoom(int controlWidth, int controlHeight) const {
    const double w = PageWidth();
    const double h = PageLength();
    // A paper of no size cannot be fitted; an out-of-range result leaves the zoom alone.
    if (w <= 0 || h <= 0) return 0;
    const int a = roundHalfEven(controlWidth / w * 95);
    const int b = roundHalfEven(controlHeight / h * 95);
    return std::min(a, b);
}

int PageMetrics::WidthZoom(int controlWidth) const {
    const double w = PageWidth();
    if (w <= 0) return 0;
    return roundHalfEven(controlWidth / w * (hasPrinter ? 90 : 95));
}

int TakeWheelNotches(int& remainder, int delta) {
    remainder += delta;
    const int notches = remainder / 120;  // towards zero: a part of a notch stays in the remainder
    remainder -= notches * 120;
    return notches;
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
