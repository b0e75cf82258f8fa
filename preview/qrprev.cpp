#include "preview/qrprev.h"

#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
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
#include <QStyledItemDelegate>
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
#include "preview/flowlayout.h"

static void InitPreviewIcons() {
    Q_INIT_RESOURCE(icons);
}

namespace talvik {

TQRCustomReport* PreviewReport = nullptr;
QString PreviewTitle;
bool SelectingRow = false;
bool KeyPaging = false;

namespace {

// Theme icon with the bundled picture as fallback, so the toolbar looks the same on a machine
// without an icon theme.
QIcon ToolIcon(const char* themeName, const char* bundled) {
    return QIcon::fromTheme(QString::fromLatin1(themeName),
                            QIcon(QStringLiteral(":/preview/icons/%1.svg").arg(QLatin1String(bundled))));
}

// The thumbnail grid paints the cell's ground and selection as usual, then the window draws the
// page over it.
class ThumbDelegate : public QStyledItemDelegate {
public:
    ThumbDelegate(TQRStandardPreview* window, QObject* parent)
        : QStyledItemDelegate(parent), window_(window) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        // The selected thumbnail stays highlighted whether or not the grid has the focus.
        opt.state |= QStyle::State_Active;
        opt.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, opt, index);
        painter->save();
        window_->ThumbGridDrawCell(*painter, index.row(), option.rect);
        // Vertical grid line at the cell's right edge.
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }

private:
    TQRStandardPreview* window_;
};

QToolButton* AddButton(QWidget* bar, const char* name, const QIcon& icon, const QString& hint) {
    auto* b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(34, 24);
    b->setAutoRaise(true);
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);
    bar->layout()->addWidget(b);
    return b;
}

void AddSpacer(QWidget* bar, int width) {
    auto* w = new QWidget(bar);
    w->setFixedSize(width, 24);
    bar->layout()->addWidget(w);
}

}  // namespace

TQRStandardPreview::TQRStandardPreview(QWidget* AOwner) : QDialog(AOwner) {
    BuildDesign();
    FormCreate();
}

TQRStandardPreview::~TQRStandardPreview() {
    qApp->removeEventFilter(this);
    if (QRPreview && QRPreview->QRPrinter()) QRPreview->SetQRPrinter(nullptr);
    if (PreviewReport == report_) PreviewReport = nullptr;
}

void TQRStandardPreview::BuildDesign() {
    InitPreviewIcons();
    setAttribute(Qt::WA_DeleteOnClose);
    // Designed at 96 dpi with an 8-point Tahoma (11 pixels, 13 high with its leading).
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The buttons wrap onto a further row where the window is narrower than all of them, so that
    // every command stays within reach.
    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setBackgroundRole(QPalette::Button);
    ToolBar1->setAutoFillBackground(true);
    (new FlowLayout(ToolBar1))->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(ToolBar1);

    ZoomFit = AddButton(ToolBar1, "ZoomFit", ToolIcon("zoom-fit-best", "zoom-fit"), QString());
    ZoomToWidth = AddButton(ToolBar1, "ZoomToWidth", ToolIcon("zoom-fit-width", "zoom-width"), QString());
    Zoom100 = AddButton(ToolBar1, "Zoom100", ToolIcon("zoom-original", "zoom-original"), QString());
    auto* zoomGroup = new QButtonGroup(this);
    zoomGroup->setExclusive(true);
    for (QToolButton* b : {ZoomFit, ZoomToWidth, Zoom100}) {
        b->setCheckable(true);
        zoomGroup->addButton(b);
    }
    SpeedButton1 = AddButton(ToolBar1, "SpeedButton1", ToolIcon("zoom-in", "zoom-menu"), QString());
    SpeedButton1->setFixedSize(33, 24);
    AddSpacer(ToolBar1, 18);
    FirstPage = AddButton(ToolBar1, "FirstPage", ToolIcon("go-first", "go-first"), QString());
    PreviousPage = AddButton(ToolBar1, "PreviousPage", ToolIcon("go-previous", "go-previous"), QString());
    nextPage = AddButton(ToolBar1, "nextPage", ToolIcon("go-next", "go-next"), QString());
    LastPage = AddButton(ToolBar1, "LastPage", ToolIcon("go-last", "go-last"), QString());
    AddSpacer(ToolBar1, 16);
    GotoPageButton = AddButton(ToolBar1, "GotoPageButton", ToolIcon("go-jump", "goto"), QString());
    FindButton = AddButton(ToolBar1, "FindButton", ToolIcon("edit-find", "find"), QString());
    hideThumbs = AddButton(ToolBar1, "hideThumbs", ToolIcon("view-list-icons", "thumbnails"),
                           QStringLiteral("Show/Hide Thumbnails"));
    AddSpacer(ToolBar1, 16);
    copybutton = AddButton(ToolBar1, "copybutton", ToolIcon("edit-copy", "copy"), QString());
    PrintSetup =
        AddButton(ToolBar1, "PrintSetup", ToolIcon("document-page-setup", "printer-setup"), QString());
    Print = AddButton(ToolBar1, "Print", ToolIcon("document-print", "print"), QString());
    LoadReport = AddButton(ToolBar1, "LoadReport", ToolIcon("document-open", "open"), QString());
    SaveReport = AddButton(ToolBar1, "SaveReport", ToolIcon("document-save", "save"), QString());
    AddSpacer(ToolBar1, 26);
    CancelButton = AddButton(ToolBar1, "CancelButton", ToolIcon("process-stop", "cancel"), QString());
    ExitButton = AddButton(ToolBar1, "ExitButton", QIcon(), QString());
    ExitButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ExitButton->setFixedSize(67, 24);

    // Designed enabled states: the file, print, search and copy commands wait for a finished report.
    for (QToolButton* b : {FindButton, copybutton, PrintSetup, Print, LoadReport, SaveReport, CancelButton})
        b->setEnabled(false);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1, 1);

    Splitter2 = new QSplitter(Qt::Horizontal, Splitter1);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setHandleWidth(4);
    Splitter2->setChildrenCollapsible(false);

    Tabs = new QTabWidget(Splitter2);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    // Both tab captions stay readable in the narrow tab area instead of scrolling out of view.
    Tabs->setUsesScrollButtons(false);
    Tabs->setElideMode(Qt::ElideNone);
    TabThumbs = new QWidget;
    TabThumbs->setObjectName(QStringLiteral("TabThumbs"));
    TabSearchResult = new QWidget;
    TabSearchResult->setObjectName(QStringLiteral("TabSearchResult"));
    Tabs->addTab(TabThumbs, QString());
    Tabs->addTab(TabSearchResult, QString());

    auto* thumbLayout = new QVBoxLayout(TabThumbs);
    thumbLayout->setContentsMargins(0, 0, 0, 0);
    ThumbGrid = new QTableWidget(1, 1, TabThumbs);
    ThumbGrid->setObjectName(QStringLiteral("ThumbGrid"));
    ThumbGrid->horizontalHeader()->hide();
    ThumbGrid->verticalHeader()->hide();
    ThumbGrid->setShowGrid(false);
    ThumbGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ThumbGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ThumbGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ThumbGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    ThumbGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ThumbGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    ThumbGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ThumbGrid->verticalHeader()->setMinimumSectionSize(1);
    ThumbGrid->verticalHeader()->setDefaultSectionSize(90);
    ThumbGrid->setColumnWidth(0, 90);
    QPalette gridPalette = ThumbGrid->palette();
    gridPalette.setColor(QPalette::Base, gridPalette.color(QPalette::Button));
    ThumbGrid->setPalette(gridPalette);
    ThumbGrid->setItemDelegate(new ThumbDelegate(this, ThumbGrid));
    thumbLayout->addWidget(ThumbGrid);

    auto* searchLayout = new QVBoxLayout(TabSearchResult);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setSpacing(0);
    GroupBox1 = new QGroupBox(TabSearchResult);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFixedHeight(41);
    SearchTextLabel = new QLabel(GroupBox1);
    SearchTextLabel->setObjectName(QStringLiteral("SearchTextLabel"));
    SearchTextLabel->setGeometry(10, 18, 169, 13);
    searchLayout->addWidget(GroupBox1);
    SearchResultBox = new QListWidget(TabSearchResult);
    SearchResultBox->setObjectName(QStringLiteral("SearchResultBox"));
    SearchResultBox->setEnabled(false);
    searchLayout->addWidget(SearchResultBox, 1);

    QRPreview = new TQRPreview(Splitter2);
    QRPreview->setObjectName(QStringLiteral("QRPreview"));
    Splitter2->addWidget(Tabs);
    Splitter2->addWidget(QRPreview);
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);

    StatusBar = new QStatusBar(Splitter1);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(StatusBar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setContentsMargins(2, 0, 2, 0);
        StatusBar->addWidget(panel, i == 2 ? 1 : 0);
        StatusPanels[i] = panel;
    }
    // The title gives way where the window is narrow, so that the page and zoom panels stay whole.
    StatusPanels[2]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    FitPanel(0, QStringLiteral("% Progress"));
    FitPanel(3, QStringLiteral("Zoom 2000%"));
    StatusPanels[0]->setAlignment(Qt::AlignCenter);
    StatusPanels[0]->setText(QStringLiteral("% Progress"));
    Splitter1->addWidget(Splitter2);
    Splitter1->addWidget(StatusBar);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);

    Zoommenu = new QMenu(this);
    Zoommenu->setObjectName(QStringLiteral("Zoommenu"));
    for (int percent = 50; percent <= 200; percent += 10) {
        QAction* item = Zoommenu->addAction(QStringLiteral("%1%").arg(percent));
        item->setObjectName(QStringLiteral("N%1").arg(percent));
        connect(item, &QAction::triggered, this, [this, item] { N50Click(item); });
    }
    SpeedButton1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SpeedButton1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { Zoommenu->popup(SpeedButton1->mapToGlobal(pos)); });

    connect(ZoomFit, &QToolButton::clicked, this, &TQRStandardPreview::ZoomToFitClick);
    connect(ZoomToWidth, &QToolButton::clicked, this, &TQRStandardPreview::ZoomToWidthClick);
    connect(Zoom100, &QToolButton::clicked, this, &TQRStandardPreview::ZoomTo100Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TQRStandardPreview::SpeedButton1Click);
    connect(FirstPage, &QToolButton::clicked, this, &TQRStandardPreview::FirstPageClick);
    connect(PreviousPage, &QToolButton::clicked, this, &TQRStandardPreview::PrevPageClick);
    connect(nextPage, &QToolButton::clicked, this, &TQRStandardPreview::NextPageClick);
    connect(LastPage, &QToolButton::clicked, this, &TQRStandardPreview::LastPageClick);
    connect(GotoPageButton, &QToolButton::clicked, this, &TQRStandardPreview::GotoPageButtonClick);
    connect(FindButton, &QToolButton::clicked, this, &TQRStandardPreview::FindButtonClick);
    connect(hideThumbs, &QToolButton::clicked, this, &TQRStandardPreview::hideThumbsClick);
    connect(copybutton, &QToolButton::clicked, this, &TQRStandardPreview::copybuttonClick);
    connect(PrintSetup, &QToolButton::clicked, this, &TQRStandardPreview::PrintSetupClick);
    connect(Print, &QToolButton::clicked, this, &TQRStandardPreview::PrintClick);
    connect(LoadReport, &QToolButton::clicked, this, &TQRStandardPreview::LoadClick);
    connect(SaveReport, &QToolButton::clicked, this, &TQRStandardPreview::SaveClick);
    connect(CancelButton, &QToolButton::clicked, this, &TQRStandardPreview::CancelButtonClick);
    connect(ExitButton, &QToolButton::clicked, this, &TQRStandardPreview::ExitClick);
    connect(SearchResultBox, &QListWidget::itemClicked, this, &TQRStandardPreview::SearchResultBoxClick);
    connect(SearchResultBox, &QListWidget::itemActivated, this, &TQRStandardPreview::SearchResultBoxClick);
    connect(ThumbGrid, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { ThumbGridSelectCell(row); });

    QRPreview->OnPageAvailable = [this](QObject* s, int n) { QRPreviewPageAvailable(s, n); };
    QRPreview->OnProgressUpdate = [this](QObject* s, int p) { QRPreviewProgressUpdate(s, p); };
    QRPreview->OnMouseWheelDown = [this](QObject* s) { QRPreviewMouseWheelDown(s); };
    QRPreview->OnMouseWheelUp = [this](QObject* s) { QRPreviewMouseWheelUp(s); };
    QRPreview->OnPrinterReleased = [this] { FQRPrinter = nullptr; };

    RunPrinterSetup = [](TQRCustomReport& report) { report.PrinterSetup(); };
    ShowError = [this](const QString& title, const QString& text) {
        QMessageBox::warning(this, title, text);
    };
    InputBox = [this](const QString& caption, const QString& prompt, const QString& text) {
        QInputDialog box(this);
        box.setWindowTitle(caption);
        box.setLabelText(prompt);
        box.setTextValue(text);
        // A cancelled box gives back its initial text, so cancelling keeps the current page.
        return box.exec() == QDialog::Accepted ? box.textValue() : text;
    };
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
                                                                    {w->Print, Qt::CTRL | Qt::Key_P},
                                                                    {w->copybutton, Qt::CTRL | Qt::Key_C}};
    for (const auto& [button, key] : desktopKeys) {
        button->setShortcut(QKeySequence(key));
        button->setToolTip(QStringLiteral("%1 (%2)").arg(
            button->toolTip(), button->shortcut().toString(QKeySequence::NativeText)));
    }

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
    } else {
        PreviewTitle.clear();
        w->move(0, 0);
        w->resize(500, 500);
    }
    w->FReportOrientation = orientation;
    if (aQRPrinter) {
        aQRPrinter->SetTitle(PreviewTitle);
        aQRPrinter->SetOrientation(w->FReportOrientation);
        if (!aQRPrinter->Title().isEmpty())
            w->setWindowTitle(QStringLiteral("Report Preview : ") + aQRPrinter->Title());
    }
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
    StatusPanels[3]->setText(QStringLiteral("Zoom %1%").arg(QRPreview->Zoom()));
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
    // the store cannot decode stays blank, with its number.
    std::unique_ptr<Metafile> page;
    try {
        page = FQRPrinter->GetPage(row + 1);
    } catch (const std::exception&) {
        page.reset();
    }
    if (page) {
        const int left = L + thumb_.leftMargin;
        const int top = T + 10;
        DrawPreviewPage(page.get(), painter, QRect(left, top, (R - 30) - left, (B - 10) - top), true);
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
    const int notches = TakeWheelNotches(wheelRemainder_, event->angleDelta().y());
    for (int i = 0; i < -notches; ++i) QRPreviewMouseWheelDown(this);
    for (int i = 0; i < notches; ++i) QRPreviewMouseWheelUp(this);
    event->accept();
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
        ShowError(QStringLiteral("Print"), QString::fromUtf8(e.what()));
    }
}

void TQRStandardPreview::PrintSetupClick() {
    if (!FQRPrinter || !FQRPrinter->ParentReport()) return;
    TQRCustomReport& report = *FQRPrinter->ParentReport();
    try {
        FQRPrinter->Printer().refresh();
        // The report's print dialog; it leaves Tag non-zero when the user cancels.
        if (!RunPrinterSetup) return;
        RunPrinterSetup(report);
        if (report.Tag != 0) return;
        ApplyPrinterSetup(report);
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("Printer setup"), QString::fromUtf8(e.what()));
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
