// The search dialog, and the preview window's search command and results list.

#include "preview/qrsearchdlg.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QToolButton>

#include "preview/qrprev.h"
#include "reportstore/qrpagetext.h"
#include "reportstore/qrprinter.h"

namespace talvik {

namespace {

// Set while the pages are being searched, so that a search reached again from inside (through
// message processing) is refused instead of starting over the list being filled.
bool SearchBusy = false;

// Tool buttons never take keyboard focus, so keys keep going to the text box and to keyPressEvent.
QToolButton* SpeedButton(QWidget* parent, const char* name, const QRect& place, const QFont& font) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(place);
    b->setFont(font);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

}  // namespace

// A fixed layout in pixels, with an 11-pixel Tahoma font for the dialog and 13 pixels for the
// label, check box and buttons.
TSearchDlg::TSearchDlg(QWidget* AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    QFont font13(font);
    font13.setPixelSize(13);
    move(290, 143);
    setFixedSize(305, 118);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 8, 273, 16);
    Label1->setFont(font13);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(8, 24, 289, 21);
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(8, 56, 289, 17);
    CheckBox1->setFont(font13);
    SpeedButton1 = SpeedButton(this, "SpeedButton1", QRect(8, 88, 113, 25), font13);
    SpeedButton2 = SpeedButton(this, "SpeedButton2", QRect(184, 88, 113, 25), font13);
    connect(SpeedButton1, &QToolButton::clicked, this, &TSearchDlg::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TSearchDlg::SpeedButton2Click);
    // Marks the text box as the focus widget, so typing goes into it when the dialog opens.
    Edit1->setFocus();
    // Captions are set after all the controls exist, since FormCreate reaches each of them.
    FormCreate();
}

void TSearchDlg::FormCreate() {
    Label1->setText(QStringLiteral("Search Text"));
    CheckBox1->setText(QStringLiteral("Match case"));
    SpeedButton2->setText(QStringLiteral("Search"));
    SpeedButton1->setText(QStringLiteral("Cancel"));
    setWindowTitle(QStringLiteral("Search for Text"));
}

// Callers read cancel, not the dialog's result code, so both buttons only set it and close.
void TSearchDlg::SpeedButton1Click() {
    cancel = true;
    close();
}

void TSearchDlg::SpeedButton2Click() {
    cancel = false;
    close();
}

QString TSearchDlg::GetText() const {
    return Edit1->text();
}

bool TSearchDlg::GetCase() const {
    return CheckBox1->isChecked();
}

void TSearchDlg::keyPressEvent(QKeyEvent* event) {
    // The keys users press in every search box: Esc cancels, Enter searches.
    switch (event->key()) {
        case Qt::Key_Escape:
            SpeedButton1Click();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            SpeedButton2Click();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

// AText is cleared first, so a cancelled search leaves it empty; MatchCase is left alone on
// cancel. When RunSearchDialog is set, it runs the dialog in place of exec.
bool TQRStandardPreview::GetTextSearch(bool& MatchCase, QString& AText) {
    AText.clear();
    TSearchDlg dialog(this);
    if (RunSearchDialog)
        RunSearchDialog(dialog);
    else
        dialog.exec();
    if (dialog.cancel) return false;
    AText = dialog.GetText();
    MatchCase = dialog.GetCase();
    return true;
}

void TQRStandardPreview::FindButtonClick() {
    // Ignored without a printer object, while the window is busy, or when reached again during a
    // search.
    if (!FQRPrinter || Busy() || SearchBusy) return;
    bool MatchCase = false;
    QString AText;
    if (!GetTextSearch(MatchCase, AText)) return;
    ClearHits();
    SearchBusy = true;
    // The destructor clears SearchBusy on every way out of this method, including an exception.
    const struct Done {
        ~Done() { SearchBusy = false; }
    } done;
    SearchResultBox->setEnabled(true);
    SearchTextLabel->setText(AText);
    SearchResultBox->clear();
    // A page the store cannot deliver is a page without the text.
    const std::vector<int32_t> pages =
        FQRPrinter->PageList()
            ? SearchPages(*FQRPrinter->PageList(), 1, PageCount(), AText, MatchCase, &FQRPrinter->TextCache(),
                          [](int32_t, const std::exception_ptr&) {})
            : std::vector<int32_t>{};
    // Each hit page becomes an item whose UserRole holds the page number; StartHits and
    // SearchResultBoxClick read it back.
    for (int32_t n : pages) {
        auto* item = new QListWidgetItem(QStringLiteral("Page %1").arg(n), SearchResultBox);
        item->setData(Qt::UserRole, n);
    }
    // With no hits, a single placeholder row without page data is added and the list is disabled.
    if (SearchResultBox->count() == 0) {
        SearchResultBox->addItem(QStringLiteral("No matching text"));
        SearchResultBox->setEnabled(false);
    }
    // The answer where the user sees it: the results tab in front, the first hit shown.
    Tabs->setVisible(true);
    Tabs->setCurrentWidget(TabSearchResult);
    // Row 0 is selected only when it is a real hit, not the placeholder.
    if (SearchResultBox->isEnabled()) SearchResultBox->setCurrentRow(0);
    // Must come after the list is filled, since StartHits collects its pages from the list's
    // items. The placeholder's missing data reads as 0 and is skipped.
    StartHits(AText, MatchCase);
}

void TQRStandardPreview::ClearSearchResults() {
    SearchResultBox->clear();
    SearchResultBox->setEnabled(false);
    SearchTextLabel->clear();
    ClearHits();
}

void TQRStandardPreview::SearchResultBoxClick() {
    // Falls back to page 1 when nothing is selected or the number is out of range; the placeholder
    // row reads as 0 and so shows page 1.
    int page = 1;
    if (const QListWidgetItem* item = SearchResultBox->currentItem(); item && item->isSelected())
        page = item->data(Qt::UserRole).toInt();
    if (page < 1 || page > PageCount()) page = 1;
    SelectPage(page);
}

}  // namespace talvik
