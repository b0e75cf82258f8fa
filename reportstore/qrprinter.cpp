#include "reportstore/qrprinter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "platform/core/error.h"
#include "platform/metafile/player.h"
#include "reportstore/qrpagefeed.h"
#include "reportstore/qrpagelist.h"

namespace talvik {

TQRPreviewInterfaceClass PreviewInterfaceClass;
TQRProgressFormClass ProgressFormClass;
bool ReportFileLoaded = false;

QObject* TQRPreviewInterface::Show(TQRPrinter*) {
    return nullptr;
}
QObject* TQRPreviewInterface::ShowModal(TQRPrinter*) {
    return nullptr;
}

double screenPixelsPerInch() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            if (const double dpi = screen->logicalDotsPerInch(); dpi > 0) return dpi;
    return 96.0;
}

namespace {

std::unique_ptr<TQRPreviewInterface> makePreviewInterface() {
    std::unique_ptr<TQRPreviewInterface> preview;
    if (PreviewInterfaceClass) preview = PreviewInterfaceClass();
    if (!preview) preview = std::make_unique<TQRPreviewInterface>();
    return preview;
}

// Where a stored page goes on the printer's canvas. Without a report: the printable area. With
// one: the report page's paper over the whole sheet, shifted by the margins the printer cannot
// print, since the canvas starts at the printable area's corner.
QRect printRectangle(const TQRCustomReport* report, const TPrinterSettings& settings,
                     PrinterDevice& printer) {
    if (!report) {
        const DeviceCaps caps = printer.capabilities();
        return QRect(0, 0, caps.printableWidth, caps.printableHeight);
    }
    const long double px = settings.PixelsPerX() / 254.0L;
    const long double py = settings.PixelsPerY() / 254.0L;
    // The page's sizes in 0.1 mm, whatever unit the report reads them in.
    TQRPage page = report->Page();
    page.SetUnits(TQRUnit::Native);
    const long double width = page.Width();
    const long double length = page.Length();
    const int left = settings.LeftOffset();
    const int top = settings.TopOffset();
    const int x0 = -roundHalfEven(left * px);
    const int y0 = -roundHalfEven(top * py);
    const int x1 = roundHalfEven((width - left) * px);
    const int y1 = roundHalfEven((length - top) * py);
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

TQRPageShape DeducePageShape(int width, int height, long double factor) {
    TQRPageShape shape;
    if (!(factor > 0)) return shape;
    // Whole millimetres, fractions cut off.
    long long w = static_cast<long long>(std::trunc(width / factor / 10));
    long long h = static_cast<long long>(std::trunc(height / factor / 10));
    if (h < w) {
        shape.orientation = poLandscape;
        std::swap(w, h);
    }
    long long best = 32000;
    for (int k = static_cast<int>(TQRPaperSize::Letter); k <= static_cast<int>(TQRPaperSize::ESheet); ++k) {
        const TQRPaperInfo& info = PaperSizeTable[k];
        const long long d = std::llabs(static_cast<long long>(std::trunc(info.width)) - w) +
                            std::llabs(static_cast<long long>(std::trunc(info.height)) - h);
        if (d < best) {
            best = d;
            shape.candidates.push_back(static_cast<TQRPaperSize>(k));
        }
    }
    return shape;
}

TQRPageShape DeducePageShape(const Metafile& page, long double factor) {
    // The frame (0.01 mm) in pixels of the measuring device. Taking the pixels of the page's own
    // reference device instead would make an A4 page recorded on a 300 dpi printer look like a
    // D sheet; for pages recorded on the screen both give the same.
    const RectL& frame = page.header().frame;
    auto pixels = [factor](int32_t lo, int32_t hi) {
        return roundHalfEven((static_cast<long double>(hi) - lo) * factor / 10);
    };
    return DeducePageShape(pixels(frame.left, frame.right), pixels(frame.top, frame.bottom), factor);
}

TQRPrinter::TQRPrinter(TQRCustomReport* parentrep) {
    aPrinter = &applicationPrinter();
    FPrinterOK = !aPrinter->printers().isEmpty();
    aPrinterSettings = std::make_unique<TPrinterSettings>();
    if (parentrep) {
        FParentReport = parentrep;
        aPrinterSettings->SetMemoryLimit(parentrep->PrinterSettings().MemoryLimit);
    }
    SetUseStandardPrinter(!FPrinterOK);
    if (FPrinterOK) aPrinterSettings->SetPrinter(aPrinter);
    FTopWaste = aPrinterSettings->TopOffset();
    FLeftWaste = aPrinterSettings->LeftOffset();
    FPageList = std::make_unique<TQRPageList>();
    FXFactor = FYFactor = 0.37795L;
}

TQRPrinter::~TQRPrinter() {
    if (FStatus != mpReady) Cleanup();
    // A preview control still bound to this object must not outlive it with a dangling pointer.
    if (auto* client = dynamic_cast<TQRPrinterClient*>(FClient.data())) {
        try {
            client->ReleaseQRPrinter(this);
        } catch (...) {
            // Letting go may fire AfterPreview; its error has nowhere to go from a destructor.
        }
    }
}

void TQRPrinter::Cleanup() {
    if (FStatus == mpBusy) FCancelled = true;
    if (aStream) {
        FPageList->SetStream(nullptr);
        aStream = nullptr;
    }
    FPageList->Clear();
    FTextCache.Clear();
    FStatus = mpReady;
}

void TQRPrinter::Load(const std::string& Filename) {
    if (FStatus != mpReady) Cleanup();
    FTextCache.Clear();
    try {
        FPageList->LoadFromFile(Filename);
    } catch (...) {
        // The object holds no pages now; a count left from the previous report would only
        // mislead whoever shows it.
        FPageCount = 0;
        throw;
    }
    FPageCount = FPageList->PageCount();
    FXFactor = screenPixelsPerInch() / 254.0L;
    FYFactor = FXFactor;
    if (FPageCount > 0) {
        try {
            const std::unique_ptr<Metafile> first = FPageList->GetPage(1);
            if (!first) throwInvalidMetafile();
            // Through the settings, which keep a value only when the printer supports it.
            const TQRPageShape shape = DeducePageShape(*first, FXFactor);
            SetOrientation(shape.orientation);
            for (TQRPaperSize size : shape.candidates) SetPaperSize(size);
        } catch (...) {
            // A first page that cannot be read leaves no half-loaded report behind.
            FPageList->SetStream(nullptr);
            FPageList->Clear();
            FPageCount = 0;
            throw;
        }
    }
    aStream = FPageList->Stream();
    FStatus = mpFinished;
    FOnPrintSetupEvent = nullptr;
    FOnExportToFilterEvent = nullptr;
    FReportLoaded = true;
    ReportFileLoaded = true;
}

void TQRPrinter::Save(const std::string& Filename) {
    if (FStatus == mpFinished) FPageList->SaveToFile(Filename);
}

std::unique_ptr<Metafile> TQRPrinter::GetPage(int Value) {
    if ((FStatus == mpBusy || FStatus == mpFinished) && Value >= 1 && Value <= FPageCount)
        return FPageList->GetPage(Value);
    return nullptr;
}

int TQRPrinter::XPos(long double Value) const {
    return roundHalfEven((Value - FLeftWaste) * FXFactor);
}
int TQRPrinter::YPos(long double Value) const {
    return roundHalfEven((Value - FTopWaste) * FYFactor);
}
int TQRPrinter::XSize(long double Value) const {
    return roundHalfEven(Value * FXFactor);
}
int TQRPrinter::YSize(long double Value) const {
    return roundHalfEven(Value * FYFactor);
}

// The settings give the portrait sides; a landscape page swaps them.
int TQRPrinter::PaperLengthValue() const {
    return Orientation() == poPortrait ? PaperLength() : PaperWidth();
}

int TQRPrinter::PaperWidthValue() const {
    return Orientation() == poPortrait ? PaperWidth() : PaperLength();
}

void TQRPrinter::Preview() {
    if (FOnPreviewEvent) {
        FOnPreviewEvent(this);
        return;
    }
    const std::unique_ptr<TQRPreviewInterface> preview = makePreviewInterface();
    FPreviewControl = preview->Show(this);
}

void TQRPrinter::PreviewModal() {
    if (FOnPreviewEvent) {
        FOnPreviewEvent(this);
        return;
    }
    const std::unique_ptr<TQRPreviewInterface> preview = makePreviewInterface();
    preview->ShowModal(this);
}

void TQRPrinter::SetShowingPreview(bool Value) {
    if (FShowingPreview && !Value) {
        struct Store {
            bool& field;
            bool value;
            ~Store() { field = value; }
        } store{FShowingPreview, Value};  // stored also when the event throws
        if (FStatus == mpBusy) FCancelled = true;
        if (FAfterPreviewEvent) FAfterPreviewEvent(this);
        return;
    }
    FShowingPreview = Value;
}

void TQRPrinter::ClosePreview(QObject* /*Control*/) {
    SetShowingPreview(false);
    QObject* master = FMaster.data();
    if (!master) return;
    TQRMessageEvent message(CM_QRPREVIEWCLOSE, 0, reinterpret_cast<intptr_t>(this));
    if (master->thread() == QThread::currentThread()) {
        QCoreApplication::sendEvent(master, &message);
    } else {
        // The master lives on another thread: hand the message to it there and wait.
        QMetaObject::invokeMethod(
            master, [master, &message] { QCoreApplication::sendEvent(master, &message); },
            Qt::BlockingQueuedConnection);
    }
}

void TQRPrinter::SetAvailablePages(int Value) {
    FAvailablePages = Value;
    if (QObject* client = FClient.data())
        QCoreApplication::postEvent(client, new TQRMessageEvent(CM_QRPAGEAVAILABLE, Value, 0));
}

void TQRPrinter::SetProgress(int Value) {
    FProgress = Value;
    if (QObject* client = FClient.data())
        QCoreApplication::postEvent(client, new TQRMessageEvent(CM_QRPROGRESSUPDATE, Value, 0));
}

void TQRPrinter::ExportToFilter(TQRExportFilter* aFilter) {
    if (FOnExportToFilterEvent) FOnExportToFilterEvent(aFilter);
}

void TQRPrinter::AddHyperlink(const QRect&, const QString&) {}

void TQRPrinter::AddOutline(int Level, const QString& Caption, const RectL& Target) {
    if (FStatus == mpBusy) FPageList->AddOutline(Level, Caption.toStdString(), FPageNumber, Target);
}

void TQRPrinter::Print() {
    if (FStatus != mpFinished || !FPrinterOK || FPrintRunning) return;
    FCancelled = false;
    const bool showProgress = FParentReport && FParentReport->ShowProgress;
    if (aPrinter->printing()) aPrinter->abortDoc();
    aPrinterSettings->ApplySettings();

    int first = 1;
    int last = FPageCount;
    if (FParentReport) {
        FFirstPage = FParentReport->PrinterSettings().FirstPage;
        FLastpage = FParentReport->PrinterSettings().LastPage;
    }
    if (FFirstPage != 0) first = FFirstPage;
    if (FLastpage != 0) last = FLastpage;
    // Sheets for pages the report does not have would come out blank: paper wasted, never asked
    // for. A range that holds no stored page prints nothing, not even an empty document.
    first = std::max(first, 1);
    last = std::min(last, FPageCount);
    std::vector<int> pages;
    if (FParentReport && FParentReport->PrinterSettings().Pages) {
        for (const int page : *FParentReport->PrinterSettings().Pages)
            if (page >= 1 && page <= FPageCount) pages.push_back(page);
    } else {
        for (int i = first; i <= last; ++i) pages.push_back(i);
    }
    if (pages.empty()) return;
    if (!aPrinter->beginDoc(FTitle)) return;

    FPrintRunning = true;
    // Whatever way the run ends: the progress window goes and the client is the one from before.
    struct RunEnd {
        TQRPrinter& printer;
        QPointer<QObject> client;
        std::unique_ptr<TQRProgressWindow> progress;
        ~RunEnd() {
            progress.reset();
            printer.FClient = client;
            printer.FPrintRunning = false;
        }
    } runEnd{*this, FClient, nullptr};

    int sheetsDrawn = 0;
    try {
        if (showProgress && ProgressFormClass) {
            runEnd.progress = ProgressFormClass(this);
            if (runEnd.progress) FClient = runEnd.progress->Window();
        }
        // Pages are read and expanded ahead on every core; each is drawn here, in order.
        using Page = std::unique_ptr<Metafile>;
        forEachPageInParallel<Page>(
            *FPageList, pages, [](int32_t, Page page) { return page; },
            [&](TQRPageResult<Page>& result) {
                // Here the progress window's Cancel button is taken. A cancelled run draws no
                // further page.
                QCoreApplication::processEvents();
                if (FCancelled) return false;
                if (showProgress) SetProgress(roundHalfEven((sheetsDrawn + 1) * 100.0L / pages.size()));
                FPageNumber = result.page;
                if (result.error) std::rethrow_exception(result.error);
                // The next sheet starts only once its page is in hand, so a page that cannot be
                // read leaves no blank sheet behind.
                if (sheetsDrawn != 0) aPrinter->newPage();
                const QRect rect = printRectangle(FParentReport, *aPrinterSettings, *aPrinter);
                if (result.value && *result.value)
                    playMetafile(**result.value, aPrinter->canvas(), QRectF(rect));
                ++sheetsDrawn;
                return true;
            });
        // The last progress message is still queued, and a Cancel may come during the last page:
        // both are taken before the document is handed over.
        QCoreApplication::processEvents();
        if (FCancelled) aPrinter->abortDoc();
        if (runEnd.progress) runEnd.progress->Hide();
    } catch (...) {
        // The sheets done so far are printed (a document without one would be a blank sheet); the
        // error that ended the run is the one to report.
        if (aPrinter->printing()) {
            try {
                if (sheetsDrawn > 0)
                    aPrinter->endDoc();
                else
                    aPrinter->abortDoc();
            } catch (const std::exception&) {
            }
        }
        throw;
    }
    if (aPrinter->printing()) aPrinter->endDoc();
}

int TQRPrinter::PrinterIndex() const {
    return aPrinter->printerIndex();
}

void TQRPrinter::SetPrinterIndex(int Value) {
    aPrinter->refresh();
    if (FPrinterOK && !UseStandardPrinter()) {
        aPrinter->setPrinterIndex(Value);
        ResetDeviceMode(*aPrinter);
        // Through SetPrinter, so settings whose last reading failed take the new printer again.
        aPrinterSettings->SetPrinter(aPrinter);
    }
}

QStringList TQRPrinter::Printers() const {
    return aPrinter->printers();
}

bool TQRPrinter::Compression() const {
    return FPageList->Compression();
}
void TQRPrinter::SetCompression(bool Value) {
    FPageList->SetCompression(Value);
}

int TQRPrinter::LeftWaste() const {
    return FDestination == qrdPrinter ? aPrinterSettings->LeftOffset() : 0;
}
int TQRPrinter::TopWaste() const {
    return FDestination == qrdPrinter ? aPrinterSettings->TopOffset() : 0;
}

}  // namespace talvik
