#include "reportstore/customreport.h"

#include "reportstore/qrprinter.h"

namespace talvik {

namespace {

bool isTableSize(TQRPaperSize size) {
    const int k = static_cast<int>(size);
    return k > 0 && k < static_cast<int>(TQRPaperSize::Custom);
}

}  // namespace

double TQRPage::toUnits(double tenths) const {
    switch (FUnits) {
        case TQRUnit::Native:
            return tenths;
        case TQRUnit::Inches:
            return tenths / 254.0;
        case TQRUnit::MM:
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

double TQRPage::Width() const {
    const bool portrait = FOrientation == poPortrait;
    if (isTableSize(FPaperSize)) {
        const TQRPaperInfo& info = paperInfo(FPaperSize);
        return toUnits((portrait ? info.width : info.height) * 10.0);
    }
    return toUnits(portrait ? FCustomWidth : FCustomLength);
}

double TQRPage::Length() const {
    const bool portrait = FOrientation == poPortrait;
    if (isTableSize(FPaperSize)) {
        const TQRPaperInfo& info = paperInfo(FPaperSize);
        return toUnits((portrait ? info.height : info.width) * 10.0);
    }
    return toUnits(portrait ? FCustomLength : FCustomWidth);
}

void TQRPage::SetWidth(double value) {
    if (isTableSize(FPaperSize)) {
        // The other side keeps the size the listed paper had.
        FCustomWidth = paperInfo(FPaperSize).width * 10.0;
        FCustomLength = paperInfo(FPaperSize).height * 10.0;
    }
    FPaperSize = TQRPaperSize::Custom;
    (FOrientation == poPortrait ? FCustomWidth : FCustomLength) = fromUnits(value);
}

void TQRPage::SetLength(double value) {
    if (isTableSize(FPaperSize)) {
        FCustomWidth = paperInfo(FPaperSize).width * 10.0;
        FCustomLength = paperInfo(FPaperSize).height * 10.0;
    }
    FPaperSize = TQRPaperSize::Custom;
    (FOrientation == poPortrait ? FCustomLength : FCustomWidth) = fromUnits(value);
}

TQRCustomReport::TQRCustomReport() {
    ReportFileLoaded = false;
    // A new report starts on the paper the current printer is set up for.
    try {
        PrinterDevice& printer = applicationPrinter();
        if (!printer.printers().isEmpty()) {
            const auto mode = printer.deviceMode();
            if (mode && mode->has(DeviceMode::PaperSize))
                if (const auto size = paperSizeFromCode(mode->paperSize); size && isTableSize(*size))
                    FPage.SetPaperSize(*size);
        }
    } catch (const std::exception&) {
        // A printer that cannot tell its paper leaves the report on A4.
    }
}

TQRCustomReport::~TQRCustomReport() = default;

}  // namespace talvik
