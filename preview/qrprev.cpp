#include "preview/qrprev.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "platform/metafile/metafile.h"
#include "preview/previewsettings.h"
#include "preview/qrfilecommands.h"

namespace talvik {

TQRCustomReport* PreviewReport = nullptr;
QString PreviewTitle;
QString PreviewFileName;
bool SelectingRow = false;
bool KeyPaging = false;

TQRStandardPreview::TQRStandardPreview(QWidget* AOwner) : QDialog(AOwner) {
    BuildDesign();
    FormCreate();
}

TQRStandardPreview::~TQRStandardPreview() {
    qApp->removeEventFilter(this);
    if (QRPreview && QRPreview->QRPrinter()) QRPreview->SetQRPrinter(nullptr);
    if (PreviewReport == report_) PreviewReport = nullptr;
    // The next window shows a file of its own.
    PreviewFileName.clear();
}

void TQRStandardPreview::FormCreate() {
    ThumbGrid->verticalScrollBar()->setTracking(true);
    ThumbGrid->installEventFilter(this);
    // The window sees keys before the focused control does.
    qApp->installEventFilter(this);
}

TQRStandardPreview* TQRStandardPreview::CreatePreview(QWidget* AOwner, TQRPrinter* aQRPrinter) {
    auto* w = new TQRStandardPreview(AOwner);
    w->Tabs->setTabText(0, QStringLiteral("ThumbNails"));
    w->Tabs->setTabText(1, QStringLiteral("Search Results"));
    // As designed, or wide enough for both tab captions in the face actually used.
    w->Splitter2->setSizes({std::max(193, w->Tabs->minimumSizeHint().width()), 300});
    w->GroupBox1->setTitle(QStringLiteral("Search Text"));
    w->ZoomFit->setToolTip(QStringLiteral("Zoom to fit"));
    w->ZoomToWidth->setToolTip(QStringLiteral("Zoom to width"));
    w->Zoom100->setToolTip(QStringLiteral("100% Size"));
    w->SpeedButton1->setToolTip(QStringLiteral("Set Display Zoom"));
    w->FirstPage->setToolTip(QStringLiteral("First page"));
    w->PreviousPage->setToolTip(QStringLiteral("Previous page"));
    w->nextPage->setToolTip(QStringLiteral("Next page"));
    w->LastPage->setToolTip(QStringLiteral("Last page"));
    w->GotoPageButton->setToolTip(QStringLiteral("Select a Page"));
    w->FindButton->setToolTip(QStringLiteral("Search for Text"));
    w->copybutton->setToolTip(QStringLiteral("Copy page to clipboard"));
    w->PrintSetup->setToolTip(QStringLiteral("Printer setup"));
    w->Print->setToolTip(QStringLiteral("Print"));
    w->LoadReport->setToolTip(QStringLiteral("Load report"));
    w->SaveReport->setToolTip(QStringLiteral("Save report"));
    w->CancelButton->setToolTip(QStringLiteral("Cancel the report"));
    w->ExitButton->setToolTip(QStringLiteral("Close Preview"));
    // The keys users of every other viewer reach for first, beside the window's own keys; each is
    // named in its button's tooltip.
    const std::pair<QToolButton*, QKeyCombination> desktopKeys[] = {{w->SaveReport, Qt::CTRL | Qt::Key_S},
                                                                    {w->LoadReport, Qt::CTRL | Qt::Key_O},
                                                                    {w->FindButton, Qt::CTRL | Qt::Key_F},
                                                                    {w->copybutton, Qt::CTRL | Qt::Key_C}};
    for (const auto& [button, key] : desktopKeys) {
        button->setShortcut(QKeySequence(key));
        button->setToolTip(QStringLiteral("%1 (%2)").arg(
            button->toolTip(), button->shortcut().toString(QKeySequence::NativeText)));
    }

    // Ctrl+P is the desktop's "print...": the print dialog first, then the print run with its
    // choices. The Print button itself prints at once with the last choices.
    auto* printWithDialog = new QAction(w);
    printWithDialog->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    printWithDialog->setShortcutContext(Qt::WindowShortcut);
    w->addAction(printWithDialog);
    QObject::connect(printWithDialog, &QAction::triggered, w, &TQRStandardPreview::PrintWithDialog);
    w->PrintSetup->setToolTip(QStringLiteral("%1 (%2)").arg(
        w->PrintSetup->toolTip(), printWithDialog->shortcut().toString(QKeySequence::NativeText)));

    // F3 and Shift+F3 step through the hits of the last search, as in every other viewer.
    const std::pair<QKeyCombination, int> hitKeys[] = {{Qt::Key_F3, 1}, {Qt::SHIFT | Qt::Key_F3, -1}};
    for (const auto& [key, step] : hitKeys) {
        auto* action = new QAction(w);
        action->setShortcut(QKeySequence(key));
        action->setShortcutContext(Qt::WindowShortcut);
        w->addAction(action);
        QObject::connect(action, &QAction::triggered, w, [w, step] { w->NextHit(step); });
    }

    // Ctrl + and Ctrl - step through the zoom menu's percentages (Ctrl+= for keyboards where +
    // needs Shift), as Ctrl with the wheel does.
    const std::pair<QList<QKeySequence>, int> zoomKeys[] = {
        {{QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)}, 1}, {{QKeySequence::ZoomOut}, -1}};
    for (const auto& [keys, step] : zoomKeys) {
        auto* action = new QAction(w);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        w->addAction(action);
        QObject::connect(action, &QAction::triggered, w, [w, step] { w->ZoomStep(step); });
    }

    w->setAcceptDrops(true);
    w->setWindowTitle(QStringLiteral("Report Preview : "));
    w->ExitButton->setText(QStringLiteral("&Close"));
    // The caption's mnemonic, which Qt leaves to the platform theme and many Linux themes ignore.
    w->ExitButton->setShortcut(QKeySequence(Qt::ALT | Qt::Key_C));

    w->CancelButton->setEnabled(false);
    w->SpeedButton1->setEnabled(false);
    for (QToolButton* b : {w->GotoPageButton, w->FirstPage, w->nextPage, w->PreviousPage, w->LastPage,
                           w->ZoomFit, w->ZoomToWidth, w->Zoom100, w->hideThumbs, w->ExitButton})
        b->setEnabled(true);

    w->FQRPrinter = aQRPrinter;
    w->QRPreview->SetQRPrinter(aQRPrinter);

    PreviewReport = aQRPrinter ? aQRPrinter->ParentReport() : nullptr;
    w->report_ = PreviewReport;
    int zoom = 100;
    TPrinterOrientation orientation = poPortrait;
    if (PreviewReport) {
        TQRCustomReport& r = *PreviewReport;
        if (r.PrevFormStyle == fsStayOnTop) w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        w->ShowThumbs = r.PrevShowThumbs;
        w->ShowSearch = r.PrevShowSearch;
        w->InitZoom = r.PrevInitialZoom;
        zoom = r.Zoom;
        PreviewTitle = r.ReportTitle;
        orientation = r.Page().Orientation();
        if (r.PreviewInitialState == Qt::WindowMaximized) {
            w->setWindowState(Qt::WindowMaximized);
        } else {
            w->setWindowState(r.PreviewInitialState);
            w->move(r.PreviewLeft, r.PreviewTop);
            w->resize(r.PreviewWidth > 0 ? r.PreviewWidth : 500, r.PreviewHeight > 0 ? r.PreviewHeight : 500);
        }
        // Where the user left the window last time, frame included already.
        if (RestoreWindowPlace(*w)) w->outerSized_ = true;
    } else {
        PreviewTitle.clear();
        w->move(0, 0);
        w->resize(500, 500);
    }
    w->FReportOrientation = orientation;
    if (aQRPrinter) {
        aQRPrinter->SetTitle(PreviewTitle);
        aQRPrinter->SetOrientation(w->FReportOrientation);
    }
    w->UpdateCaption();
    // The page box follows the orientation just set.
    w->QRPreview->UpdateZoom();

    w->FLastProgress = 0;
    w->SetThumbRows(1);
    w->Tabs->setVisible(w->ShowThumbs || w->ShowSearch);
    try {
        if (!w->Tabs->isHidden() && w->PageCount() > 0) w->SetThumbRows(w->PageCount());
        if (!w->Tabs->isHidden()) w->Tabs->setTabVisible(0, w->ShowThumbs);
        w->FindButton->setVisible(w->ShowSearch);
        if (!w->ShowSearch && !w->Tabs->isHidden()) w->Tabs->setTabVisible(1, false);
    } catch (const std::exception&) {
        // The tab set-up is cosmetic; the window opens without it.
    }

    if (w->InitZoom == qrZoomToFit) {
        w->QRPreview->ZoomToFit();
        w->ZoomFit->setChecked(true);
    } else if (w->InitZoom == qrZoomToWidth) {
        w->QRPreview->ZoomToWidth();
        w->ZoomToWidth->setChecked(true);
    } else {
        w->QRPreview->SetZoom(zoom);
        w->QRPreview->UpdateZoom();
        w->Zoom100->setChecked(true);
    }
    if (aQRPrinter && aQRPrinter->Status() == mpFinished) w->QRPreviewPageAvailable(w, w->PageCount());
    w->UpdateInfo();
    return w;
}

int TQRStandardPreview::PageCount() const {
    return FQRPrinter ? FQRPrinter->PageCount() : 0;
}
bool TQRStandardPreview::Finished() const {
    return FQRPrinter && FQRPrinter->Status() == mpFinished;
}
bool TQRStandardPreview::Busy() const {
    return FQRPrinter && FQRPrinter->Status() == mpBusy;
}

void TQRStandardPreview::SetThumbRows(int rows) {
    ThumbGrid->setRowCount(std::max(rows, 0));
}

void TQRStandardPreview::Show() {
    QDialog::show();
    UpdateInfo();
}

// A report file dropped on the window replaces the one shown, as Load would.
void TQRStandardPreview::dragEnterEvent(QDragEnterEvent* event) {
    if (Finished() && LoadReport->isEnabled() && !DroppedReportFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TQRStandardPreview::dropEvent(QDropEvent* event) {
    const QString file = DroppedReportFile(event->mimeData());
    if (file.isEmpty() || !LoadReport->isEnabled()) return;
    event->acceptProposedAction();
    // After the drag has ended: the load may show a message box.
    QMetaObject::invokeMethod(
        this, [this, file] { LoadFile(file); }, Qt::QueuedConnection);
}

void TQRStandardPreview::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    QRPreview->setFocus();
}

// The panels are as wide as designed, or wider where the face actually used needs more room for
// their widest text (Tahoma is seldom there on Linux).
void TQRStandardPreview::FitPanel(int panel, const QString& widest) {
    static constexpr int kDesigned[4] = {100, 120, 300, 50};
    QLabel* label = StatusPanels[panel];
    const QMargins m = label->contentsMargins();
    const int needed = label->fontMetrics().horizontalAdvance(widest) + m.left() + m.right() + 4;
    const int width = std::max(kDesigned[panel], needed);
    if (label->minimumWidth() < width) label->setFixedWidth(width);
}

void TQRStandardPreview::UpdateInfo() {
    StatusPanels[1]->setText(QStringLiteral("Page %1 of %2").arg(QRPreview->PageNumber()).arg(PageCount()));
    FitPanel(1, StatusPanels[1]->text());
    StatusPanels[2]->setText(PreviewTitle);
    StatusPanels[2]->setToolTip(PreviewTitle);
    StatusPanels[3]->setText(QStringLiteral("Zoom %1%").arg(QRPreview->Zoom()));
}

void TQRStandardPreview::UpdateCaption() {
    QString caption = QStringLiteral("Report Preview : ");
    const QString title = FQRPrinter ? FQRPrinter->Title() : QString();
    caption += title;
    // The file, as the title bar of every other viewer names it.
    if (!PreviewFileName.isEmpty())
        caption +=
            (title.isEmpty() ? QString() : QStringLiteral(" - ")) + QFileInfo(PreviewFileName).fileName();
    setWindowTitle(caption);
}

void TQRStandardPreview::QRPreviewPageAvailable(QObject*, int) {
    CancelButton->setEnabled(true);
    if (PageCount() == 1) SelectPage(1);
    UpdateInfo();
    SetThumbRows(PageCount());
    ThumbGrid->viewport()->update();
    if (Finished()) {
        for (QToolButton* b : {PrintSetup, Print, SaveReport, LoadReport, FindButton, GotoPageButton,
                               FirstPage, nextPage, PreviousPage, LastPage, copybutton, SpeedButton1})
            b->setEnabled(true);
        CancelButton->setEnabled(false);
        SelectPage(1);
    } else {
        // The last page is still being written.
        SetThumbRows(PageCount() - 1);
        for (QToolButton* b :
             {PrintSetup, Print, SaveReport, LoadReport, FindButton, copybutton, SpeedButton1})
            b->setEnabled(false);
    }
}

void TQRStandardPreview::QRPreviewProgressUpdate(QObject*, int Progress) {
    if (Progress < FLastProgress + 5) return;
    StatusPanels[0]->setText(QStringLiteral("%1%").arg(Progress));
    FLastProgress = Progress;
}

void TQRStandardPreview::SelectPage(int aPageNumber) {
    try {
        QRPreview->SetPageNumber(aPageNumber);
        UpdateInfo();
        if (aPageNumber >= 1 && aPageNumber <= PageCount() && aPageNumber <= ThumbGrid->rowCount()) {
            SelectingRow = true;
            ThumbGrid->setCurrentCell(aPageNumber - 1, 0);
            SelectingRow = false;
        }
    } catch (const std::exception&) {
        // A page that cannot be shown leaves the window as it was.
        SelectingRow = false;
    }
}

void TQRStandardPreview::FirstPageClick() {
    SelectPage(1);
}
void TQRStandardPreview::PrevPageClick() {
    SelectPage(QRPreview->PageNumber() - 1);
}
void TQRStandardPreview::NextPageClick() {
    SelectPage(QRPreview->PageNumber() + 1);
}

void TQRStandardPreview::LastPageClick() {
    SelectPage(Finished() ? PageCount() : PageCount() - 1);
}

void TQRStandardPreview::GotoPageButtonClick() {
    const QString text =
        InputBox(QStringLiteral("Select a page from 1 to %1").arg(PageCount()),
                 QStringLiteral("Enter page number"), QString::number(QRPreview->PageNumber()));
    SelectPage(GotoPageNumber(text, PageCount()));
}

void TQRStandardPreview::ZoomToFitClick() {
    QCoreApplication::processEvents();
    QRPreview->ZoomToFit();
    UpdateInfo();
}

void TQRStandardPreview::ZoomToWidthClick() {
    QCoreApplication::processEvents();
    QRPreview->ZoomToWidth();
    UpdateInfo();
}

void TQRStandardPreview::ZoomTo100Click() {
    QCoreApplication::processEvents();
    QRPreview->SetZoom(100);
    QRPreview->UpdateZoom();
    UpdateInfo();
}

void TQRStandardPreview::SpeedButton1Click() {
    // Under the button, where a user looks for a drop-down.
    Zoommenu->popup(SpeedButton1->mapToGlobal(QPoint(0, SpeedButton1->height())));
}

void TQRStandardPreview::N50Click(QAction* item) {
    bool ok = false;
    const int percent = item->objectName().mid(1, 12).toInt(&ok);
    if (ok) QRPreview->SetZoom(percent);
    UpdateInfo();
}

void TQRStandardPreview::FormResize() {
    QRPreview->UpdateZoom();
}

void TQRStandardPreview::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

void TQRStandardPreview::hideThumbsClick() {
    if (PreviewReport && PreviewReport->PrevShowThumbs)
        Tabs->setVisible(Tabs->isHidden());
    else
        Tabs->setVisible(false);
    QRPreview->UpdateZoom();
    UpdateInfo();
}

void TQRStandardPreview::ResizeThumb() {
    FThumbFontHeight = QFontMetrics(ThumbGrid->font()).height();
    const double paperWidth = FQRPrinter ? FQRPrinter->PaperWidth() : 2159;
    const double paperLength = FQRPrinter ? FQRPrinter->PaperLength() : 2794;
    thumb_ = ThumbGeometry::Compute(ThumbGrid->width(), FThumbFontHeight, paperWidth, paperLength,
                                    FReportOrientation == poLandscape);
    ThumbGrid->setColumnWidth(0, std::max(thumb_.columnWidth, 1));
    ThumbGrid->verticalHeader()->setDefaultSectionSize(std::max(thumb_.drawHeight, 1));
}

void TQRStandardPreview::ThumbGridDrawCell(QPainter& painter, int row, const QRect& cell) {
    if (!FQRPrinter) return;
    const int L = cell.left();
    const int T = cell.top();
    const int R = cell.left() + cell.width();
    const int B = cell.top() + cell.height();
    // Thumbnails are not cached: each paint fetches its page anew and frees it afterwards. A page
    // the store cannot decode shows the notice, with its number.
    std::unique_ptr<Metafile> page;
    QString failure;
    try {
        page = FQRPrinter->GetPage(row + 1);
    } catch (const std::exception& e) {
        page.reset();
        failure = QString::fromUtf8(e.what());
    }
    if (page || !failure.isEmpty()) {
        const int left = L + thumb_.leftMargin;
        const int top = T + 10;
        DrawPreviewPage(page.get(), painter, QRect(left, top, (R - 30) - left, (B - 10) - top), true, row + 1,
                        failure);
    }
    painter.save();
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setFont(ThumbGrid->font());
    painter.drawText(QRect(L, T, cell.width(), FThumbFontHeight), Qt::AlignLeft | Qt::AlignTop,
                     QString::number(row + 1));
    painter.restore();
}

void TQRStandardPreview::ThumbGridSelectCell(int row) {
    if (SelectingRow || KeyPaging || row < 0) return;
    KeyPaging = true;
    try {
        if (QRPreview->PageNumber() != row + 1) QRPreview->SetPageNumber(row + 1);
        UpdateInfo();
    } catch (const std::exception&) {
        // The selection stays; the page shown does not change.
    }
    KeyPaging = false;
}

bool TQRStandardPreview::eventFilter(QObject* watched, QEvent* event) {
    // The designed size is the outer one, frame included; a window manager's frame is known only
    // once the window is on screen.
    if (!outerSized_ && watched == windowHandle() && event->type() == QEvent::Expose && !isMaximized()) {
        outerSized_ = true;
        const QMargins frame = windowHandle()->frameMargins();
        if (!frame.isNull())
            resize(width() - frame.left() - frame.right(), height() - frame.top() - frame.bottom());
        return false;
    }
    if (watched == ThumbGrid && event->type() == QEvent::Resize) {
        ResizeThumb();
        return false;
    }
    // The preview control re-fits a fitted zoom on its resize (after this filter has run); the
    // status bar shows the zoom it arrived at.
    if (watched == QRPreview && event->type() == QEvent::Resize) {
        QMetaObject::invokeMethod(this, &TQRStandardPreview::UpdateInfo, Qt::QueuedConnection);
        return false;
    }
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* target = static_cast<QWidget*>(watched);
    if (target->window() != this) return false;
    // A key travels from the focused control up to the window; act on it once, at its first stop.
    QWidget* focus = focusWidget();
    if (focus ? target != focus : target != this) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    FormKeyDown(key->key(), key->modifiers() & ~Qt::KeypadModifier);
    return false;
}

void TQRStandardPreview::FormKeyDown(int Key, Qt::KeyboardModifiers Shift) {
    HandleKey(Key, Shift, true);
}

void TQRStandardPreview::HandleKey(int Key, Qt::KeyboardModifiers Shift, bool fromKeyboard) {
    if (!Finished()) return;
    try {
        if (Key == Qt::Key_Escape) {
            ExitClick();
            return;
        }
        if (fromKeyboard && (ThumbGrid->hasFocus() || focusWidget() == ThumbGrid)) return;
        switch (Key) {
            case Qt::Key_PageUp:
                if (Shift == Qt::ControlModifier)
                    FirstPageClick();
                else
                    PrevPageClick();
                break;
            case Qt::Key_PageDown:
                if (Shift == Qt::ControlModifier)
                    LastPageClick();
                else
                    NextPageClick();
                break;
            case Qt::Key_End:
                LastPageClick();
                break;
            case Qt::Key_Home:
                FirstPageClick();
                break;
            case Qt::Key_Up: {
                const int p = QRPreview->VertPosition();
                const int s = QRPreview->VertIncrement();
                if (p - s > 0) {
                    QRPreview->SetVertPosition(p - s);
                } else {
                    const int before = QRPreview->PageNumber();
                    KeyPaging = true;
                    PrevPageClick();
                    KeyPaging = false;
                    QRPreview->SetVertPosition(before >= 2 ? QRPreview->VertRange() - QRPreview->height() - s
                                                           : 0);
                }
                break;
            }
            case Qt::Key_Left:
            case Qt::Key_Right:
                // A page wider than the window scrolls sideways, as in every other viewer.
                QRPreview->SetHorzPosition(QRPreview->HorzPosition() +
                                           (Key == Qt::Key_Left ? -1 : 1) * QRPreview->HorzIncrement());
                break;
            case Qt::Key_Down: {
                const int v = QRPreview->VertPosition() + QRPreview->VertIncrement();
                if (v < QRPreview->VertRange() - QRPreview->height()) {
                    QRPreview->SetVertPosition(v);
                } else {
                    KeyPaging = true;
                    NextPageClick();
                    KeyPaging = false;
                }
                break;
            }
            default:
                break;
        }
    } catch (const std::exception&) {
        KeyPaging = false;
    }
}

// The wheel acts on what lies under the pointer, so it pages like Up and Down also while the
// thumbnails have the keyboard focus.
void TQRStandardPreview::QRPreviewMouseWheelDown(QObject*) {
    HandleKey(Qt::Key_Down, Qt::NoModifier, false);
}

void TQRStandardPreview::QRPreviewMouseWheelUp(QObject*) {
    HandleKey(Qt::Key_Up, Qt::NoModifier, false);
}

void TQRStandardPreview::wheelEvent(QWheelEvent* event) {
    QRPreview->TakeWheel(event);
}

void TQRStandardPreview::ZoomStep(int steps) {
    QRPreview->SetZoom(StepZoom(QRPreview->Zoom(), steps));
    UpdateInfo();
}

void TQRStandardPreview::copybuttonClick() {
    if (!FQRPrinter) return;
    std::unique_ptr<Metafile> page;
    try {
        page = FQRPrinter->GetPage(QRPreview->PageNumber());
    } catch (const std::exception& e) {
        // The clipboard keeps what it had; say why instead of pretending the copy worked.
        ShowError(QStringLiteral("Copy page to clipboard"), QString::fromUtf8(e.what()));
        return;
    }
    if (!page) return;
    auto* data = new QMimeData;
    const std::vector<uint8_t>& bytes = page->bytes();
    data->setData(QStringLiteral("image/x-emf"), QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<qsizetype>(bytes.size())));
    // Programs that know no metafiles paste a picture of the page at 150 dpi; a page too large
    // for that (or with a damaged frame) is pictured smaller rather than taking gigabytes.
    const SizeMm mm = page->sizeMm();
    constexpr double kMaxPixels = 50e6;
    const double scale = std::min(
        1.0, std::sqrt(kMaxPixels / std::max(1.0, mm.width * mm.height * (150 / 25.4) * (150 / 25.4))));
    const int w = std::clamp(roundHalfEven(mm.width / 25.4 * 150 * scale), 1, 20000);
    const int h = std::clamp(roundHalfEven(mm.height / 25.4 * 150 * scale), 1, 20000);
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(roundHalfEven(150 * scale / 0.0254));
    image.setDotsPerMeterY(roundHalfEven(150 * scale / 0.0254));
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        PlayPage(*page, painter, QRectF(0, 0, w, h));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    data->setData(QStringLiteral("image/png"), png);
    data->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(data);
}

void TQRStandardPreview::PrintClick() {
    if (!FQRPrinter) return;
    // Print itself returns quietly without a printer; a click that does nothing would look like a
    // job sent.
    if (!FQRPrinter->PrinterOK()) {
        ShowError(QStringLiteral("Print"), QStringLiteral("No printer installed"));
        return;
    }
    try {
        FQRPrinter->Print();
    } catch (const std::exception& e) {
        // The run ended with the sheets before the page that broke it: say which went out.
        const int failed = FQRPrinter->PageNumber(), first = std::max(FQRPrinter->FirstPage(), 1);
        ShowError(QStringLiteral("Print"), PrintRunMessage(first, failed, QString::fromUtf8(e.what())));
    }
}

void TQRStandardPreview::PrintSetupClick() {
    RunPrintSetup();
}

bool TQRStandardPreview::RunPrintSetup() {
    if (!FQRPrinter || !FQRPrinter->ParentReport()) return false;
    TQRCustomReport& report = *FQRPrinter->ParentReport();
    try {
        FQRPrinter->Printer().refresh();
        // The report's print dialog; it leaves Tag non-zero when the user cancels.
        if (!RunPrinterSetup) return false;
        RunPrinterSetup(report);
        if (report.Tag != 0) return false;
        ApplyPrinterSetup(report);
        return true;
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("Printer setup"), QString::fromUtf8(e.what()));
        return false;
    }
}

void TQRStandardPreview::PrintWithDialog() {
    if (!Finished() || !Print->isEnabled()) return;
    if (RunPrintSetup()) PrintClick();
}

void TQRStandardPreview::ResetPrintRange() {
    if (FQRPrinter) {
        FQRPrinter->SetFirstPage(0);
        FQRPrinter->SetLastPage(0);
    }
    if (PreviewReport) {
        for (TQRPrinterSettings* settings :
             {&PreviewReport->PrinterSettings(), &PreviewReport->UserPrinterSettings()}) {
            settings->FirstPage = 0;
            settings->LastPage = 0;
            settings->Pages.reset();
        }
    }
}

void TQRStandardPreview::ApplyPrinterSetup(TQRCustomReport& report) {
    TQRPrinter& printer = *FQRPrinter;
    printer.SetPrinterIndex(report.PrinterSettings().PrinterIndex);
    TQRPrinterSettings& u = report.UserPrinterSettings();
    TPrinterSettings& ps = printer.PrinterSettings();
    if (u.CustomBinCode >= 13) {
        ps.SetUseCustomBinCode(true);
        ps.SetCustomBinCode(u.CustomBinCode);
    } else {
        ps.SetUseCustomBinCode(false);
        // Codes below 13 are the bins' own numbers; a negative one names no bin.
        if (u.CustomBinCode >= 0) ps.SetOutputBin(static_cast<TQRBin>(u.CustomBinCode));
    }
    ps.SetCollate(u.Collate);
    ps.SetColorOption(u.ColorOption);
    ps.SetPrintQuality(u.PrintQuality);
    printer.SetCopies(u.Copies);
    printer.SetDuplex(u.ExtendedDuplex == 1);
    printer.SetLastPage(u.LastPage);
    printer.SetFirstPage(u.FirstPage);
    printer.SetDuplex(u.Duplex);  // this one decides
    // The orientation chosen in the dialog is the page's now; the sheets must follow it.
    printer.SetOrientation(report.Page().Orientation());
    u.UseExtendedDuplex = u.ExtendedDuplex > 1;
    ps.SetExtendedDuplex(u.ExtendedDuplex);
    ps.SetUseExtendedDuplex(u.UseExtendedDuplex);
    // The print run takes its page range from the report's own settings.
    report.PrinterSettings().FirstPage = u.FirstPage;
    report.PrinterSettings().LastPage = u.LastPage;
}

void TQRStandardPreview::CancelButtonClick() {
    if (PreviewReport && PreviewReport->QRPrinter()) PreviewReport->QRPrinter()->SetCancelled(true);
}

void TQRStandardPreview::ExitClick() {
    close();
}

bool TQRStandardPreview::FormClose() {
    if (Busy()) return false;
    RememberWindowPlace(*this);
    if (FQRPrinter) FQRPrinter->ClosePreview(this);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QRPreview->SetQRPrinter(nullptr);
    FQRPrinter = nullptr;
    return true;
}

void TQRStandardPreview::done(int r) {
    if (!closed_) {
        if (!FormClose()) return;
        closed_ = true;
    }
    QDialog::done(r);
}

void TQRStandardPreview::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        if (!FormClose()) {
            event->ignore();
            return;
        }
        closed_ = true;
    }
    QDialog::closeEvent(event);
}

}  // namespace talvik
