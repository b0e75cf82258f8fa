// The standard preview window as designed: its toolbar with icons (the theme's, or the bundled
// ones), the thumbnail and search-result tabs, the preview control and the status bar. What the
// window does with them is in qrprev.cpp.

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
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
#include <QWindow>
#include <algorithm>

#include "preview/flowlayout.h"
#include "preview/qrprev.h"
#include "preview/qrprgres.h"
#include "preview/searchhits.h"

// Q_INIT_RESOURCE declares and calls the registration function of the compiled "icons" resource,
// and that declaration has to sit at global scope, outside namespace talvik, which is why the call
// lives in this file-level helper. BuildDesign calls it before any ToolIcon lookup, so the
// ":/preview/icons/..." fallback paths resolve.
static void InitPreviewIcons() {
    Q_INIT_RESOURCE(icons);
}

namespace talvik {

namespace {

// Theme icon with the bundled picture as fallback, so the toolbar looks the same on a machine
// without an icon theme.
QIcon ToolIcon(const char* themeName, const char* bundled) {
    // QIcon::fromTheme returns the second argument when the current theme has no icon of that
    // name. For example, ToolIcon("zoom-in", "zoom-menu") then yields
    // ":/preview/icons/zoom-menu.svg"; the theme name and the bundled file name are independent.
    return QIcon::fromTheme(QString::fromLatin1(themeName),
                            QIcon(QStringLiteral(":/preview/icons/%1.svg").arg(QLatin1String(bundled))));
}

// The thumbnail grid paints the cell's ground and selection as usual, then the window draws the
// page over it.
// The title panel: a path longer than the panel loses its middle rather than its end, the file's
// name; the whole text stays the label's (and its tooltip's).
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Replacing QLabel's paintEvent also drops the label's own painting, so the sunken panel frame
    // is drawn explicitly here, and text is painted only inside contentsRect, within the margins
    // set in BuildDesign.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawFrame(&painter);
        const QRect area = contentsRect();
        painter.setPen(palette().color(foregroundRole()));
        // The folders give way first, then the name.
        const QString name = QFileInfo(text()).fileName();
        // The folder is whatever precedes the file name. For "/data/reports/sales.qrp" it is
        // "/data/reports/" and the name is "sales.qrp"; for a bare name it is empty and the second
        // branch elides the whole text.
        const QString folder = text().left(text().size() - name.size());
        const int nameWidth = fontMetrics().horizontalAdvance(name);
        // Worked case: with a 200 px area and a 50 px name, the folder part is elided into 150 px
        // and the full name is appended. If the name alone is 200 px or wider, the whole path is
        // elided in the middle instead, so the name itself may lose characters.
        const QString shown =
            nameWidth < area.width() && !folder.isEmpty()
                ? fontMetrics().elidedText(folder, Qt::ElideMiddle, area.width() - nameWidth) + name
                : fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
        // The label's own alignment is honoured, so the elided text sits where unelided QLabel
        // text would.
        painter.drawText(area, int(alignment()), shown);
    }
};

// Delegate installed on ThumbGrid: it draws every cell through the window, which it does not own.
// Its lifetime follows the grid, its Qt parent.
class ThumbDelegate : public QStyledItemDelegate {
public:
    ThumbDelegate(TQRStandardPreview* window, QObject* parent)
        : QStyledItemDelegate(parent), window_(window) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The option arrives const, so a copy carries the adjusted state flags to the base
        // painter.
        QStyleOptionViewItem opt(option);
        // The selected thumbnail stays highlighted whether or not the grid has the focus.
        opt.state |= QStyle::State_Active;
        // Removing HasFocus suppresses the focus rectangle the style would otherwise draw over the
        // thumbnail.
        opt.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, opt, index);
        // save/restore keeps whatever the window's drawing sets on the painter from leaking into
        // later cells or the base painting.
        painter->save();
        // option.rect is the whole cell in viewport coordinates. The unmodified option is used
        // here, since only the state flags were changed.
        window_->ThumbGridDrawCell(*painter, index.row(), option.rect);
        // Vertical grid line at the cell's right edge.
        painter->setPen(option.palette.color(QPalette::Mid));
        // With the grid display switched off in BuildDesign, this line is the only separator
        // between the cell and the area to its right.
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }

private:
    TQRStandardPreview* window_;
};

// Creates an auto-raised 34×24 toolbar button with a 16 px icon, owned by bar, and appends it to
// bar's layout. The bar must already have a layout. NoFocus keeps a click from pulling keyboard
// focus away from the preview control.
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

// A blank fixed-size widget serves as a gap because the flow layout arranges widgets only. Its
// height of 24 matches the buttons, so a row made of gaps and buttons keeps the button height.
void AddSpacer(QWidget* bar, int width) {
    auto* w = new QWidget(bar);
    w->setFixedSize(width, 24);
    bar->layout()->addWidget(w);
}

}  // namespace

// Creates every child widget and wires all signals and callbacks, so it must run before any code
// touches these members. The icon resource is registered first, because ToolIcon below depends on
// it. WA_DeleteOnClose makes closing the window also delete it.
void TQRStandardPreview::BuildDesign() {
    InitPreviewIcons();
    setAttribute(Qt::WA_DeleteOnClose);
    // Designed at 96 dpi with an 8-point Tahoma (11 pixels, 13 high with its leading).
    QFont font(QStringLiteral("Tahoma"));
    // A pixel size rather than a point size keeps the 11 px design independent of the screen's
    // dpi.
    font.setPixelSize(11);
    setFont(font);
    // A top-level window with title, system menu, minimise/maximise and close buttons, even if it
    // is created with a parent.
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
    // Exclusive group: checking one of fit, width or 100% unchecks the other two, so at most one
    // zoom mode shows as active. The group is owned by the window.
    auto* zoomGroup = new QButtonGroup(this);
    zoomGroup->setExclusive(true);
    for (QToolButton* b : {ZoomFit, ZoomToWidth, Zoom100}) {
        b->setCheckable(true);
        zoomGroup->addButton(b);
    }
    // The zoom-menu button is one pixel narrower than the others (33 instead of 34).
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
    // There is no icon and the style is text-only, so only the button's text shows, in a wider 67
    // px button.
    ExitButton = AddButton(ToolBar1, "ExitButton", QIcon(), QString());
    ExitButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ExitButton->setFixedSize(67, 24);

    // Designed enabled states: the file, print, search and copy commands wait for a finished report.
    for (QToolButton* b : {FindButton, copybutton, PrintSetup, Print, LoadReport, SaveReport, CancelButton})
        b->setEnabled(false);

    // Vertical splitter with Splitter2 above the status bar. Non-collapsible children mean
    // dragging a handle can shrink but never hide either part.
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1, 1);

    // Horizontal splitter: the tab area on the left, the preview control on the right.
    Splitter2 = new QSplitter(Qt::Horizontal, Splitter1);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setHandleWidth(4);
    Splitter2->setChildrenCollapsible(false);

    Tabs = new QTabWidget(Splitter2);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    // Both tab captions stay readable in the narrow tab area instead of scrolling out of view.
    Tabs->setUsesScrollButtons(false);
    Tabs->setElideMode(Qt::ElideNone);
    // Both pages are created without a parent; addTab reparents them into the tab widget, which
    // then owns them.
    TabThumbs = new QWidget;
    TabThumbs->setObjectName(QStringLiteral("TabThumbs"));
    TabSearchResult = new QWidget;
    TabSearchResult->setObjectName(QStringLiteral("TabSearchResult"));
    // Tab captions start empty.
    Tabs->addTab(TabThumbs, QString());
    Tabs->addTab(TabSearchResult, QString());

    auto* thumbLayout = new QVBoxLayout(TabThumbs);
    thumbLayout->setContentsMargins(0, 0, 0, 0);
    // A single 90 px column with fixed 90 px rows. Row selection with single selection means at
    // most one thumbnail row is selected. The horizontal bar stays off, since the column never
    // needs it.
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
    // Lowers the header's minimum, so rows can later be sized anywhere down to 1 px without being
    // clamped.
    ThumbGrid->verticalHeader()->setMinimumSectionSize(1);
    ThumbGrid->verticalHeader()->setDefaultSectionSize(90);
    ThumbGrid->setColumnWidth(0, 90);
    QPalette gridPalette = ThumbGrid->palette();
    // The grid's empty area takes the button colour, matching the toolbar's background role,
    // instead of the usual white base.
    gridPalette.setColor(QPalette::Base, gridPalette.color(QPalette::Button));
    ThumbGrid->setPalette(gridPalette);
    ThumbGrid->setItemDelegate(new ThumbDelegate(this, ThumbGrid));
    thumbLayout->addWidget(ThumbGrid);

    auto* searchLayout = new QVBoxLayout(TabSearchResult);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setSpacing(0);
    // Fixed 41 px high. The label inside it is placed by absolute geometry, because the group box
    // has no layout of its own.
    GroupBox1 = new QGroupBox(TabSearchResult);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFixedHeight(41);
    SearchTextLabel = new QLabel(GroupBox1);
    SearchTextLabel->setObjectName(QStringLiteral("SearchTextLabel"));
    SearchTextLabel->setGeometry(10, 18, 169, 13);
    searchLayout->addWidget(GroupBox1);
    SearchResultBox = new QListWidget(TabSearchResult);
    SearchResultBox->setObjectName(QStringLiteral("SearchResultBox"));
    // The results list starts disabled.
    SearchResultBox->setEnabled(false);
    searchLayout->addWidget(SearchResultBox, 1);

    QRPreview = new TQRPreview(Splitter2);
    Highlight = new TSearchHighlight(QRPreview->PreviewImage());
    // An interval of 0 makes the timer fire each time the event loop is idle once started, so
    // CountSomeHits runs in slices between user events. Nothing here starts it.
    HitCounter = new QTimer(this);
    HitCounter->setInterval(0);
    connect(HitCounter, &QTimer::timeout, this, &TQRStandardPreview::CountSomeHits);
    QRPreview->setObjectName(QStringLiteral("QRPreview"));
    // Both widgets are already children of Splitter2. These calls fix the order, tabs at index 0
    // and preview at index 1, and the stretch factors give all extra width to the preview.
    Splitter2->addWidget(Tabs);
    Splitter2->addWidget(QRPreview);
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);

    StatusBar = new QStatusBar(Splitter1);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    // Four sunken panels. Index 2 is an ElidingLabel added with stretch 1, so it takes the spare
    // width, while panels 0, 1 and 3 keep their own size.
    for (int i = 0; i < 4; ++i) {
        auto* panel = i == 2 ? new ElidingLabel(StatusBar) : new QLabel(StatusBar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setContentsMargins(2, 0, 2, 0);
        StatusBar->addWidget(panel, i == 2 ? 1 : 0);
        StatusPanels[i] = panel;
    }
    // The title gives way where the window is narrow, so that the page and zoom panels stay whole.
    StatusPanels[2]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Panels 0 and 3 are passed "% Progress" and "Zoom 2000%" to FitPanel; panel 0 also shows its
    // text centred from the start.
    FitPanel(0, QStringLiteral("% Progress"));
    FitPanel(3, QStringLiteral("Zoom 2000%"));
    StatusPanels[0]->setAlignment(Qt::AlignCenter);
    StatusPanels[0]->setText(QStringLiteral("% Progress"));
    // The main area sits above the status bar; only the main area grows when the window gets
    // taller.
    Splitter1->addWidget(Splitter2);
    Splitter1->addWidget(StatusBar);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);

    Zoommenu = new QMenu(this);
    Zoommenu->setObjectName(QStringLiteral("Zoommenu"));
    // One action per zoom step from kZoomStepFirst to kZoomStepLast inclusive, named "N<percent>"
    // with text "<percent>%". With steps of 25 from 25 to 100, for instance, the actions would be
    // N25 … N100. The lambda captures the action, so N50Click learns which one was chosen.
    for (int percent = kZoomStepFirst; percent <= kZoomStepLast; percent += kZoomStep) {
        QAction* item = Zoommenu->addAction(QStringLiteral("%1%").arg(percent));
        item->setObjectName(QStringLiteral("N%1").arg(percent));
        connect(item, &QAction::triggered, this, [this, item] { N50Click(item); });
    }
    // The zoom menu opens on a right-click of SpeedButton1, at the clicked point mapped to screen
    // coordinates. A normal click goes to SpeedButton1Click instead.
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
    // A mouse click and an item activation (keyboard, or double-click depending on the style) both
    // reach the same handler.
    connect(SearchResultBox, &QListWidget::itemClicked, this, &TQRStandardPreview::SearchResultBoxClick);
    connect(SearchResultBox, &QListWidget::itemActivated, this, &TQRStandardPreview::SearchResultBoxClick);
    // Only the new row is passed on; Qt reports -1 when the grid loses its current cell.
    connect(ThumbGrid, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { ThumbGridSelectCell(row); });

    // The preview control reports through these callbacks. A Ctrl-wheel notch count becomes a zoom
    // step, and a printer that is going away is forgotten by setting FQRPrinter to null.
    QRPreview->OnPageAvailable = [this](QObject* s, int n) { QRPreviewPageAvailable(s, n); };
    QRPreview->OnProgressUpdate = [this](QObject* s, int p) { QRPreviewProgressUpdate(s, p); };
    QRPreview->OnMouseWheelDown = [this](QObject* s) { QRPreviewMouseWheelDown(s); };
    QRPreview->OnMouseWheelUp = [this](QObject* s) { QRPreviewMouseWheelUp(s); };
    QRPreview->OnWheelZoom = [this](QObject*, int notches) { ZoomStep(notches); };
    QRPreview->OnPrinterReleased = [this] { FQRPrinter = nullptr; };

    // These dialogs are held as function members, so other code reaches the printer setup,
    // warnings, confirmation and input box only through these members.
    RunPrinterSetup = [](TQRCustomReport& report) { report.PrinterSetup(); };
    ShowError = [this](const QString& title, const QString& text) {
        QMessageBox::warning(this, title, text);
    };
    // Defaults to No; true only when Yes is chosen. The path is shown with the platform's
    // separators.
    ConfirmReplace = [this](const QString& name) {
        return QMessageBox::question(this, QStringLiteral("Save report"),
                                     QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                         .arg(QDir::toNativeSeparators(name)),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    // The prompt label's minimum width is WidthForCaption(caption) minus the dialog layout's left
    // and right margins. For example, 300 with margins of 11 each gives 278. A dialog without a
    // layout subtracts nothing.
    InputBox = [this](const QString& caption, const QString& prompt, const QString& text) {
        QInputDialog box(this);
        box.setWindowTitle(caption);
        box.setLabelText(prompt);
        box.setTextValue(text);
        // The box takes its size from its layout: its prompt is made as wide as the caption needs.
        if (auto* label = box.findChild<QLabel*>()) {
            const QMargins m = box.layout() ? box.layout()->contentsMargins() : QMargins();
            label->setMinimumWidth(WidthForCaption(caption) - m.left() - m.right());
        }
        // A cancelled box gives back its initial text, so cancelling keeps the current page.
        return box.exec() == QDialog::Accepted ? box.textValue() : text;
    };
}

}  // namespace talvik
