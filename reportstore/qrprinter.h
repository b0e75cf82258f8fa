#pragma once
// The report printer object: the hub through which a report's pages pass. It owns the page list
// (and the stream of a loaded file) and the device settings, loads and saves report files, hands
// pages out as new metafiles, converts 0.1 mm into device pixels, and hands itself to the preview.
//
// Its client (the preview control) and master (a window) are QObjects that receive the messages of
// qrmessages.h as Qt events. Neither is owned; both are guarded, so a window that goes away first
// simply stops receiving.

#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/metafile/metafile.h"
#include "platform/printing/printerdevice.h"
#include "reportstore/customreport.h"
#include "reportstore/printersettings.h"
#include "reportstore/qrmessages.h"
#include "reportstore/qrpagetext.h"

namespace talvik {

class TQRPageList;
class TQRStream;
class TQRExportFilter;  // the export-filter registry's filter type; only passed through here

enum TQRPrinterDestination { qrdMetafile = 0, qrdPrinter = 1 };
enum TQRPrinterStatus { mpReady = 0, mpBusy = 1, mpFinished = 2 };

// What Preview and PreviewModal open. The base shows nothing and returns none; the preview module
// supplies the standard one through PreviewInterfaceClass.
class TQRPreviewInterface {
public:
    virtual ~TQRPreviewInterface() = default;
    // Shows a preview of the printer object without waiting; returns its window.
    virtual QObject* Show(TQRPrinter* AQRPrinter);
    // Shows it and returns when the preview window has been closed.
    virtual QObject* ShowModal(TQRPrinter* AQRPrinter);
};

// The "class" of preview interface to instantiate: a factory. Null, or a factory returning null,
// stands for the base class.
using TQRPreviewInterfaceClass = std::function<std::unique_ptr<TQRPreviewInterface>()>;
extern TQRPreviewInterfaceClass PreviewInterfaceClass;

// Set by Load, cleared by creating a report object; read by the standard preview window.
extern bool ReportFileLoaded;

// The progress window that Print shows while it runs. The preview module supplies it (it is a
// window); while the run lasts it is the printer object's client and receives the progress
// messages. Destroying it closes it.
class TQRProgressWindow {
public:
    virtual ~TQRProgressWindow() = default;
    // The window that receives the progress messages.
    virtual QObject* Window() = 0;
    virtual void Hide() = 0;
};
// Creates and shows the progress window for a printer object. Null, or a null result: the run
// shows no progress window (a program without windows).
using TQRProgressFormClass = std::function<std::unique_ptr<TQRProgressWindow>(TQRPrinter* printer)>;
extern TQRProgressFormClass ProgressFormClass;

// Pixels per inch of the screen the preview draws on: the primary screen's logical DPI, 96 when
// there is no screen (no QGuiApplication).
double screenPixelsPerInch();

// What a first page tells about the report's paper: its orientation, and the paper sizes from the
// paper table that come ever closer to it, in the order they were found (the last is the closest).
// width and height are the page's pixels on its reference device, factor the pixels per 0.1 mm
// they are measured with. Only the sizes Letter to ESheet are considered.
struct TQRPageShape {
    TPrinterOrientation orientation = poPortrait;
    std::vector<TQRPaperSize> candidates;
};
TQRPageShape DeducePageShape(int width, int height, long double factor);
// The same for a page: its frame measured in pixels of factor pixels per 0.1 mm, whatever device
// the page was recorded on.
TQRPageShape DeducePageShape(const Metafile& page, long double factor);

class TQRPrinter {
public:
    using TNotifyEvent = std::function<void(TQRPrinter* Sender)>;
    using TExportFilterEvent = std::function<void(TQRExportFilter* aFilter)>;

    // Create. parentrep may be null; it is never owned.
    explicit TQRPrinter(TQRCustomReport* parentrep = nullptr);
    // Destroy: cleans up, then makes a client that is a TQRPrinterClient drop this object.
    ~TQRPrinter();
    TQRPrinter(const TQRPrinter&) = delete;
    TQRPrinter& operator=(const TQRPrinter&) = delete;

    void Cleanup();

    // Loads a report file, deducing orientation and paper size from page 1. Errors of the page
    // list pass on; the object is then in mpReady and can load again.
    void Load(const std::string& Filename);
    // Writes the pages as a report file; does nothing unless the status is mpFinished.
    void Save(const std::string& Filename);
    // A new metafile of page Value (1-based), or none outside 1..PageCount or in mpReady.
    std::unique_ptr<Metafile> GetPage(int Value);

    // 0.1 mm to whole device pixels, halves to even.
    int XPos(long double Value) const;
    int YPos(long double Value) const;
    int XSize(long double Value) const;
    int YSize(long double Value) const;
    // The page's width and length in 0.1 mm for the current paper size and orientation.
    int PaperWidthValue() const;
    int PaperLengthValue() const;

    void Preview();
    void PreviewModal();
    // Called by the preview window as it closes; notifies Master (1028) and waits for it.
    void ClosePreview(QObject* Control);
    void ExportToFilter(TQRExportFilter* aFilter);
    // Hyperlinks and outlines are not kept.
    void AddHyperlink(const QRect& ARect, const QString& AHyperlink);
    void AddOutline(int Level, const QString& Caption, const RectL& Target);

    // Prints the pages of the print range on the application's printer, one per sheet, each
    // stretched over the whole sheet, with the progress window when the report asks for it. Does
    // nothing without finished pages, without a printer installed, when the printer does not start
    // the document, or while a run of this object is already under way (a click on Print while
    // the progress window takes events). An error while a page is fetched or drawn ends the
    // document with the sheets done so far and passes on; PageNumber then names the page.
    void Print();
    // Asks a running print or recording to stop after the current page; a print run then aborts
    // its job at the printer.
    void Cancel() { FCancelled = true; }

    // Plain properties.
    TQRCustomReport* ParentReport() const { return FParentReport; }
    int AvailablePages() const { return FAvailablePages; }
    void SetAvailablePages(int Value);  // posts 1025 to Client
    bool Cancelled() const { return FCancelled; }
    void SetCancelled(bool Value) { FCancelled = Value; }
    TQRPrinterDestination Destination() const { return FDestination; }
    void SetDestination(TQRPrinterDestination Value) { FDestination = Value; }
    int FirstPage() const { return FFirstPage; }
    void SetFirstPage(int Value) { FFirstPage = Value; }
    int LastPage() const { return FLastpage; }
    void SetLastPage(int Value) { FLastpage = Value; }
    QObject* Client() const { return FClient.data(); }
    void SetClient(QObject* Value) { FClient = Value; }
    QObject* Master() const { return FMaster.data(); }
    void SetMaster(QObject* Value) { FMaster = Value; }
    int PageCount() const { return FPageCount; }
    void SetPageCount(int Value) { FPageCount = Value; }
    int PageNumber() const { return FPageNumber; }
    void SetPageNumber(int Value) { FPageNumber = Value; }
    bool PrinterOK() const { return FPrinterOK; }
    int Progress() const { return FProgress; }
    void SetProgress(int Value);  // posts 1024 to Client
    int MasterProgressStart() const { return FMasterProgressStart; }
    void SetMasterProgressStart(int Value) { FMasterProgressStart = Value; }
    int MasterProgressEnd() const { return FMasterProgressEnd; }
    void SetMasterProgressEnd(int Value) { FMasterProgressEnd = Value; }
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& Value) { FTitle = Value; }
    bool ShowingPreview() const { return FShowingPreview; }
    void SetShowingPreview(bool Value);  // true to false fires AfterPreview
    TQRPrinterStatus Status() const { return FStatus; }
    long double XFactor() const { return FXFactor; }
    void SetXFactor(long double Value) { FXFactor = Value; }
    long double YFactor() const { return FYFactor; }
    void SetYFactor(long double Value) { FYFactor = Value; }
    TQRPageList* PageList() const { return FPageList.get(); }
    // The text of pages a search has read, for the next search; emptied when a report is loaded
    // or the pages go.
    TQRPageTextCache& TextCache() { return FTextCache; }
    QObject* PreviewControl() const { return FPreviewControl.data(); }
    bool ReportLoaded() const { return FReportLoaded; }
    // The device settings applied when printing (owned).
    TPrinterSettings& PrinterSettings() { return *aPrinterSettings; }
    // The application's printer.
    PrinterDevice& Printer() const { return *aPrinter; }

    // Events.
    const TNotifyEvent& AfterPrint() const { return FAfterPrintEvent; }
    void SetAfterPrint(TNotifyEvent Value) { FAfterPrintEvent = std::move(Value); }
    const TNotifyEvent& AfterPreview() const { return FAfterPreviewEvent; }
    void SetAfterPreview(TNotifyEvent Value) { FAfterPreviewEvent = std::move(Value); }
    const TExportFilterEvent& OnExportToFilter() const { return FOnExportToFilterEvent; }
    void SetOnExportToFilter(TExportFilterEvent Value) { FOnExportToFilterEvent = std::move(Value); }
    const TNotifyEvent& OnPreview() const { return FOnPreviewEvent; }
    void SetOnPreview(TNotifyEvent Value) { FOnPreviewEvent = std::move(Value); }
    const TNotifyEvent& OnPrintSetup() const { return FOnPrintSetupEvent; }
    void SetOnPrintSetup(TNotifyEvent Value) { FOnPrintSetupEvent = std::move(Value); }

    // Forwarded to the device settings, with their rules (orientation and paper size are taken
    // only when the printer supports them). Paper sizes are in 0.1 mm.
    TQRBin OutputBin() const { return aPrinterSettings->OutputBin(); }
    void SetOutputBin(TQRBin Value) { aPrinterSettings->SetOutputBin(Value); }
    int Copies() const { return aPrinterSettings->Copies(); }
    void SetCopies(int Value) { aPrinterSettings->SetCopies(Value); }
    bool Duplex() const { return aPrinterSettings->Duplex(); }
    void SetDuplex(bool Value) { aPrinterSettings->SetDuplex(Value); }
    TPrinterOrientation Orientation() const { return aPrinterSettings->Orientation(); }
    void SetOrientation(TPrinterOrientation Value) { aPrinterSettings->SetOrientation(Value); }
    int PaperLength() const { return aPrinterSettings->PaperLength(); }
    void SetPaperLength(int Value) { aPrinterSettings->SetPaperLength(Value); }
    int PaperWidth() const { return aPrinterSettings->PaperWidth(); }
    void SetPaperWidth(int Value) { aPrinterSettings->SetPaperWidth(Value); }
    TQRPaperSize PaperSize() const { return aPrinterSettings->PaperSize(); }
    void SetPaperSize(TQRPaperSize Value) { aPrinterSettings->SetPaperSize(Value); }
    bool PrintMetafile() const { return aPrinterSettings->PrintMetafile(); }
    void SetPrintMetafile(bool Value) { aPrinterSettings->SetPrintMetafile(Value); }
    bool UseStandardPrinter() const { return aPrinterSettings->UseStandardprinter(); }
    void SetUseStandardPrinter(bool Value) { aPrinterSettings->SetUseStandardprinter(Value); }
    bool UseExtendedDuplex() const { return aPrinterSettings->UseExtendedDuplex(); }
    void SetUseExtendedDuplex(bool Value) { aPrinterSettings->SetUseExtendedDuplex(Value); }
    bool UseCustomBinCode() const { return aPrinterSettings->UseCustomBinCode(); }
    void SetUseCustomBinCode(bool Value) { aPrinterSettings->SetUseCustomBinCode(Value); }
    bool UseCustomPaperCode() const { return aPrinterSettings->UseCustomPaperCode(); }
    void SetUseCustomPaperCode(bool Value) { aPrinterSettings->SetUseCustomPaperCode(Value); }
    int ExtendedDuplex() const { return aPrinterSettings->ExtendedDuplex(); }
    void SetExtendedDuplex(int Value) { aPrinterSettings->SetExtendedDuplex(Value); }
    int CustomBinCode() const { return aPrinterSettings->CustomBinCode(); }
    void SetCustomBinCode(int Value) { aPrinterSettings->SetCustomBinCode(Value); }
    int CustomPaperCode() const { return aPrinterSettings->CustomPaperCode(); }
    void SetCustomPaperCode(int Value) { aPrinterSettings->SetCustomPaperCode(Value); }
    int PrintQuality() const { return aPrinterSettings->PrintQuality(); }
    void SetPrintQuality(int Value) { aPrinterSettings->SetPrintQuality(Value); }
    int Collate() const { return aPrinterSettings->Collate(); }
    void SetCollate(int Value) { aPrinterSettings->SetCollate(Value); }
    int ColorOption() const { return aPrinterSettings->ColorOption(); }
    void SetColorOption(int Value) { aPrinterSettings->SetColorOption(Value); }
    const TPrinterSettingsEvent& OnGetPrinterSettings() const {
        return aPrinterSettings->OnGetPrinterSettings();
    }
    void SetOnGetPrinterSettings(TPrinterSettingsEvent Value) {
        aPrinterSettings->SetOnGetPrinterSettings(std::move(Value));
    }
    const TPrinterSettingsEvent& OnApplyPrinterSettings() const {
        return aPrinterSettings->OnApplyPrinterSettings();
    }
    void SetOnApplyPrinterSettings(TPrinterSettingsEvent Value) {
        aPrinterSettings->SetOnApplyPrinterSettings(std::move(Value));
    }

    // The application printer's current index and list.
    int PrinterIndex() const;
    // Selects another printer with its driver's default mode and reads its settings again (only
    // with a printer installed and UseStandardPrinter off).
    void SetPrinterIndex(int Value);
    QStringList Printers() const;

    // The page list's compression.
    bool Compression() const;
    void SetCompression(bool Value);

    // The unprintable margins (0.1 mm) when printing directly, else 0.
    int LeftWaste() const;
    int TopWaste() const;

private:
    PrinterDevice* aPrinter = nullptr;
    TQRCustomReport* FParentReport = nullptr;
    // The page list's stream once this object is responsible for it (freed through the list).
    TQRStream* aStream = nullptr;
    TNotifyEvent FAfterPrintEvent;
    TNotifyEvent FAfterPreviewEvent;
    int FAvailablePages = 0;
    bool FCancelled = false;
    TQRPrinterDestination FDestination = qrdMetafile;
    int FFirstPage = 0;
    int FLastpage = 0;
    int FLeftWaste = 0;
    QPointer<QObject> FClient;
    QPointer<QObject> FMaster;
    TExportFilterEvent FOnExportToFilterEvent;
    TNotifyEvent FOnPreviewEvent;
    TNotifyEvent FOnPrintSetupEvent;
    int FPageCount = 0;
    int FPageNumber = 0;
    bool FPrinterOK = false;
    int FProgress = 0;
    int FMasterProgressStart = 0;
    int FMasterProgressEnd = 0;
    QString FTitle;
    int FTopWaste = 0;
    bool FShowingPreview = false;
    TQRPrinterStatus FStatus = mpReady;
    long double FXFactor = 0;
    long double FYFactor = 0;
    std::unique_ptr<TQRPageList> FPageList;
    TQRPageTextCache FTextCache;
    QPointer<QObject> FPreviewControl;
    bool FReportLoaded = false;
    std::unique_ptr<TPrinterSettings> aPrinterSettings;
    bool IsPrinting = false;
    bool FPrintRunning = false;  // Print is on the stack
};

}  // namespace talvik
