/*
 * Keeps a report page's paper size in tenths of a millimetre and gives it out in the page's chosen
 * units, swapping width and length for landscape. A listed paper size takes its portrait
 * dimensions from the paper table; any other size uses the custom width and length. Setting either
 * side turns the page into a custom size and keeps the other side as it was. A new report takes
 * its paper from the application printer's device mode when that names a listed size.
 */
#include "reportstore/customreport.h"

#include <tuple>

#include "reportstore/qrprinter.h"

namespace talvik {

// Tenths of a millimetre: 2100 gives 2100 in Native, about 8.27 in Inches and 210 in MM.
double TQRPage::toUnits(double tenths) const {
    switch (FUnits) {
        case TQRUnit::Native:
            return tenths;
        case TQRUnit::Inches:
            return tenths / 254.0;
        case TQRUnit::MM:
            // MM, and any value outside the enum, fall through to the division by ten.
            break;
    }
    return tenths / 10.0;
}

double TQRPage::fromUnits(double value) const {
    switch (FUnits) {
        case TQRUnit::Native:
            return value;
        case TQRUnit::Inches:
            return value * 254.0;
        case TQRUnit::MM:
            break;
    }
    return value * 10.0;
}

std::pair<double, double> TQRPage::PortraitSize() const {
    if (!isTablePaperSize(FPaperSize)) return {FCustomWidth, FCustomLength};
    const TQRPaperInfo& info = paperInfo(FPaperSize);
    // The table's sizes, scaled by ten, come out in tenths of a millimetre.
    return {info.width * 10.0, info.height * 10.0};
}

double TQRPage::Width() const {
    const auto [width, length] = PortraitSize();
    return toUnits(FOrientation == poPortrait ? width : length);
}

double TQRPage::Length() const {
    const auto [width, length] = PortraitSize();
    return toUnits(FOrientation == poPortrait ? length : width);
}

void TQRPage::SetWidth(double value) {
    // The other side keeps the size the listed paper had.
    std::tie(FCustomWidth, FCustomLength) = PortraitSize();
    FPaperSize = TQRPaperSize::Custom;
    (FOrientation == poPortrait ? FCustomWidth : FCustomLength) = fromUnits(value);
}

void TQRPage::SetLength(double value) {
    std::tie(FCustomWidth, FCustomLength) = PortraitSize();
    FPaperSize = TQRPaperSize::Custom;
    (FOrientation == poPortrait ? FCustomLength : FCustomWidth) = fromUnits(value);
}

TQRCustomReport::TQRCustomReport() {
    ReportFileLoaded = false;
    // A new report starts on the paper the current printer is set up for.
    try {
        PrinterDevice& printer = applicationPrinter();
        // Without any printer, or without a listed paper in its device mode, the page keeps its
        // default paper.
        if (!printer.printers().isEmpty()) {
            const auto mode = printer.deviceMode();
            if (mode && mode->has(DeviceMode::PaperSize))
                if (const auto size = paperSizeFromCode(mode->paperSize); size && isTablePaperSize(*size))
                    FPage.SetPaperSize(*size);
        }
    } catch (const std::exception&) {
        // A printer that cannot tell its paper leaves the report on A4.
    }
}

TQRCustomReport::~TQRCustomReport() = default;

}  // namespace talvik
