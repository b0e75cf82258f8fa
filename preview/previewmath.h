#pragma once
// Arithmetic of the preview: zoom sizes and fits, thumbnail geometry and the page-number reading of
// the go-to-page box. Kept free of widgets so each rounding can be checked on its own.
//
// All roundings are to the nearest integer with halves to the even neighbour, as the report pack
// measures pages.

#include <QString>

#include "platform/core/rounding.h"

namespace talvik {

// What the zoom arithmetic needs to know of the page. With a printer object the paper is given in
// tenths of a millimetre for the current orientation and converted with the printer object's factors
// (device pixels per tenth of a millimetre); without one the Letter size is taken as pixels at 100 %.
struct PageMetrics {
    bool hasPrinter = false;
    double paperWidthValue = 0;   // 0.1 mm, already turned by the orientation
    double paperLengthValue = 0;  // 0.1 mm
    double xFactor = 0.37795;
    double yFactor = 0.37795;

    static PageMetrics Unbound() { return PageMetrics{}; }

    // Page size in screen pixels at 100 %, and in tenths of a pixel (whole for a printer object's
    // page, 2159 x 2794 for Letter without one).
    double PageWidth() const;
    double PageLength() const;
    int PageWidthTenths() const;
    int PageLengthTenths() const;
    // Outer image size at a zoom: the scaled page plus 4 pixels for the frame and shadow.
    int ImageWidth(int zoom) const;
    int ImageHeight(int zoom) const;
    // Zoom that fits the whole page into an outer control size, and the one that fits its width.
    int FitZoom(int controlWidth, int controlHeight) const;
    int WidthZoom(int controlWidth) const;
};

constexpr int kMinZoom = 2;
constexpr int kMaxZoom = 2000;
inline bool ZoomInRange(int zoom) {
    return zoom >= kMinZoom && zoom <= kMaxZoom;
}

// Offset that centres an image of `image` pixels in a control of `control` pixels, or 0 when it
// does not fit.
inline int CentredOffset(int control, int image) {
    return image < control ? (control - image) / 2 : 0;
}

// The mouse wheel turns in notches of 120 units, a touchpad in fractions of one: adds delta to the
// remainder carried between wheel events and returns the whole notches completed, negative for
// turns towards the user (down). The remainder keeps what is left of a notch.
int TakeWheelNotches(int& remainder, int delta);

// The zoom menu's steps: 50 % to 200 % in tens.
constexpr int kZoomStepFirst = 50;
constexpr int kZoomStepLast = 200;
constexpr int kZoomStep = 10;

// The zoom `steps` menu steps away from `zoom` (up when positive): a zoom between two steps (a
// fitted one) counts as lying between them, so the first step up is the next one above it. Beyond
// the first or last step the zoom goes no further; 0 steps leave it as it is.
int StepZoom(int zoom, int steps);

// Reads the leading integer of a text the way the go-to-page box does: blanks skipped, an optional
// sign, decimal digits or hexadecimal ones after "$" or "0x", up to the first character that does
// not belong to the number. A text without digits gives 0; values beyond the 32-bit range saturate.
qint64 ReadLeadingInteger(const QString& text);

// The page that go-to-page selects for a text: its leading integer, or 1 when that is not a page.
int GotoPageNumber(const QString& text, int pageCount);

// Thumbnail geometry of the grid: column width from the grid width, drawing size of one page from
// the paper size (0.1 mm, not turned) and the orientation.
struct ThumbGeometry {
    int columnWidth = 0;
    int drawWidth = 0;
    int drawHeight = 0;
    int leftMargin = 0;
    int topMargin = 0;

    static ThumbGeometry Compute(int gridWidth, int fontHeight, double paperWidth, double paperLength,
                                 bool landscape);
};

}  // namespace talvik
