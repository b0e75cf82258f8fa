#pragma once
// The report object of the report pack, reduced to what the viewer uses of it: the reference to its
// printer object, the page setup, the printer settings records, the preview options and the few
// switches that printing reads. It never runs a report.

#include <QString>
#include <Qt>
#include <utility>

#include "reportstore/printersettings.h"

namespace talvik {

class TQRPrinter;

// Zoom mode of the preview; the report's PrevInitialZoom holds one.
enum TQRZoomState { qrZoomToFit = 0, qrZoomToWidth = 1, qrZoomOther = 2, qrZoom100 = 3 };

// First entry of the preview's save dialog.
enum TPrevSaveType { stQRP = 0, stPDF, stXL, stHTML, stRTF, stCSV, stASCII, stXML, stXLSX };

enum TFormStyle { fsNormal = 0, fsStayOnTop = 1 };

// Units in which the page setup's sizes are read and written; Native is 0.1 mm.
enum class TQRUnit { MM, Inches, Native };

class TQRPage {
public:
    TPrinterOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TPrinterOrientation value) { FOrientation = value; }
    TQRPaperSize PaperSize() const { return FPaperSize; }
    void SetPaperSize(TQRPaperSize value) { FPaperSize = value; }
    TQRUnit Units() const { return FUnits; }
    void SetUnits(TQRUnit value) { FUnits = value; }

    // The page's width and length in the current orientation, in Units. A listed paper size takes
    // its size from the paper table; Default and Custom use the size set through the setters.
    double Width() const;
    double Length() const;
    // Setting a size makes the paper Custom, as a report designer does; values are in Units.
    void SetWidth(double value);
    void SetLength(double value);

private:
    // Width and length in 0.1 mm, portrait: from the paper table, else the size last set.
    std::pair<double, double> PortraitSize() const;
    double toUnits(double tenths) const;
    double fromUnits(double value) const;

    TPrinterOrientation FOrientation = poPortrait;
    TQRPaperSize FPaperSize = TQRPaperSize::A4;
    TQRUnit FUnits = TQRUnit::MM;
    double FCustomWidth = 2100;   // 0.1 mm, portrait
    double FCustomLength = 2970;  // 0.1 mm, portrait
};

class TQRReportPrinterSettings : public TQRPrinterSettings {
public:
    bool PrintMetaFile = false;
};

class TQRCustomReport {
public:
    // Clears ReportFileLoaded. The page takes the paper of the application's current printer
    // when one is installed, else A4.
    TQRCustomReport();
    virtual ~TQRCustomReport();
    TQRCustomReport(const TQRCustomReport&) = delete;
    TQRCustomReport& operator=(const TQRCustomReport&) = delete;

    // The printer object the report refers to; never owned.
    TQRPrinter* QRPrinter() const { return FQRPrinter; }
    void SetQRPrinter(TQRPrinter* value) { FQRPrinter = value; }

    TQRPage& Page() { return FPage; }
    const TQRPage& Page() const { return FPage; }
    TQRReportPrinterSettings& PrinterSettings() { return FPrinterSettings; }
    TQRReportPrinterSettings& UserPrinterSettings() { return FUserPrinterSettings; }

    // The printer setup: shows the print dialog (PrintDialogClass, qrprnsu.h) on the application's
    // printer and keeps the choice in PrinterSettings (copies, printer, print range),
    // UserPrinterSettings and the page's orientation. Tag is 0 when the user accepted, 1 when
    // they cancelled. Errors of the dialog pass on ("No printer installed").
    void PrinterSetup();

    // Preview options.
    TFormStyle PrevFormStyle = fsNormal;
    bool PrevShowThumbs = true;
    bool PrevShowSearch = true;
    TQRZoomState PrevInitialZoom = qrZoomToFit;
    int Zoom = 100;
    QString ReportTitle;
    Qt::WindowState PreviewInitialState = Qt::WindowNoState;
    int PreviewLeft = 0;
    int PreviewTop = 0;
    int PreviewWidth = 0;  // 0 or less: 500
    int PreviewHeight = 0;
    TPrevSaveType PreviewDefaultSaveType = stPDF;

    // Printing switches.
    bool ShowProgress = true;
    bool UseOptimisticProgress = false;
    bool UserCancel = false;
    int Tag = 0;

private:
    TQRPrinter* FQRPrinter = nullptr;
    TQRPage FPage;
    TQRReportPrinterSettings FPrinterSettings;
    TQRReportPrinterSettings FUserPrinterSettings;
};

}  // namespace talvik
