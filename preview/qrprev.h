#pragma once
// The standard preview window: toolbar of page, zoom, print and file commands, a tab area with page
// thumbnails and search results, the preview control and a four-panel status bar.
//
// Data flow: the printer object (not owned) → the preview control (bound in CreatePreview) → page
// shown; the control's page-available and progress events → QRPreviewPageAvailable and
// QRPreviewProgressUpdate → enabled commands, thumbnail rows and status bar. Keys reach FormKeyDown
// before the focused control sees them. Closing hands the printer object back (ClosePreview) and
// unbinds the control, so nothing of the window refers to the printer object afterwards.

#include <QDialog>
#include <QPointer>
#include <functional>
#include <vector>

#include "preview/qrpreview.h"

class QLabel;
class QMenu;
class QAction;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QGroupBox;
class QListWidget;
class QKeyEvent;
class QFileDialog;
class QTimer;

namespace talvik {

class TQRCustomReport;
class TSearchDlg;
class TSearchHighlight;

// Process-wide values of the window's unit (one preview window exists at a time).
extern TQRCustomReport* PreviewReport;
extern QString PreviewTitle;
// The report file shown, when it is known: the program that opens the window names it before, a
// successful Load afterwards. Empty otherwise.
extern QString PreviewFileName;
extern bool SelectingRow;
extern bool KeyPaging;

class TQRStandardPreview : public QDialog {
    Q_OBJECT
public:
    // Builds the window, binds its preview control to aQRPrinter and applies the report's settings.
    static TQRStandardPreview* CreatePreview(QWidget* AOwner, TQRPrinter* aQRPrinter);
    ~TQRStandardPreview() override;

    void Show();
    void UpdateInfo();
    // The window's caption: "Report Preview : ", the printer object's title and the report file.
    void UpdateCaption();
    void SelectPage(int aPageNumber);
    void ResizeThumb();

    // Handlers, named after their controls.
    void QRPreviewPageAvailable(QObject* Sender, int PageNum);
    void QRPreviewProgressUpdate(QObject* Sender, int Progress);
    void QRPreviewMouseWheelDown(QObject* Sender);
    void QRPreviewMouseWheelUp(QObject* Sender);
    void FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
    void FormResize();
    void ZoomToFitClick();
    void ZoomToWidthClick();
    void ZoomTo100Click();
    void SpeedButton1Click();
    void N50Click(QAction* item);
    // Ctrl with + or - or the wheel: the zoom menu's percentage `steps` steps up or down.
    void ZoomStep(int steps);
    void FirstPageClick();
    void PrevPageClick();
    void NextPageClick();
    void LastPageClick();
    void GotoPageButtonClick();
    void FindButtonClick();
    void hideThumbsClick();
    void copybuttonClick();
    void PrintSetupClick();
    void PrintClick();
    // Ctrl+P: the printer setup, and the print run when the user accepted it.
    void PrintWithDialog();
    void LoadClick();
    // Load's work once the file is chosen (also for a report file dropped on the window).
    void LoadFile(const QString& name);
    void SaveClick();
    void CancelButtonClick();
    void ExitClick();
    void ThumbGridSelectCell(int row);

    // Paints thumbnail row `row` into the cell rectangle; the grid's delegate calls it after the
    // cell's ground and selection highlight are drawn.
    void ThumbGridDrawCell(QPainter& painter, int row, const QRect& cell);

    // The go-to-page box; replaceable so that tests need no modal dialog. Returns the text in the
    // box when it closes, whether the user confirmed or cancelled.
    std::function<QString(const QString& caption, const QString& prompt, const QString& text)> InputBox;
    // Reports a command that failed; a message box unless replaced (tests).
    std::function<void(const QString& title, const QString& text)> ShowError;
    // Asks whether an existing file may be replaced; a message box unless replaced (tests).
    std::function<bool(const QString& name)> ConfirmReplace;
    // The report's printer setup (its print dialog), which keeps the user's choices in the
    // report's PrinterSettings and UserPrinterSettings and leaves Tag non-zero on cancel: the
    // report's PrinterSetup unless replaced (tests).
    std::function<void(TQRCustomReport& report)> RunPrinterSetup;
    // Applies the report's printer choices to the printer object shown.
    void ApplyPrinterSetup(TQRCustomReport& report);
    // Runs the save and load commands' file dialogs; true when the user chose a file. exec()
    // unless replaced (tests fill the dialog in instead).
    std::function<bool(QFileDialog& dialog)> RunFileDialog;
    // Runs the search dialog; exec() unless replaced.
    std::function<void(TSearchDlg& dialog)> RunSearchDialog;
    // The search dialog: true, with the text and the match-case choice, when the user chose Search.
    bool GetTextSearch(bool& MatchCase, QString& AText);
    void SearchResultBoxClick();
    // F3 and Shift+F3: the next or previous search hit, across pages and round the end.
    void NextHit(int step);

    TQRPrinter* QRPrinter() const { return FQRPrinter; }
    int ThumbDrawWidth() const { return thumb_.drawWidth; }
    int ThumbDrawHeight() const { return thumb_.drawHeight; }
    int ThumbLeftMargin() const { return thumb_.leftMargin; }
    int ThumbTopMargin() const { return thumb_.topMargin; }
    int ThumbFontHeight() const { return FThumbFontHeight; }
    int LastProgress() const { return FLastProgress; }

    // Controls keep their design names.
    QWidget* ToolBar1 = nullptr;  // the toolbar: its buttons in rows that wrap
    QToolButton* ZoomFit = nullptr;
    QToolButton* ZoomToWidth = nullptr;
    QToolButton* Zoom100 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* FirstPage = nullptr;
    QToolButton* PreviousPage = nullptr;
    QToolButton* nextPage = nullptr;
    QToolButton* LastPage = nullptr;
    QToolButton* GotoPageButton = nullptr;
    QToolButton* FindButton = nullptr;
    QToolButton* hideThumbs = nullptr;
    QToolButton* copybutton = nullptr;
    QToolButton* PrintSetup = nullptr;
    QToolButton* Print = nullptr;
    QToolButton* LoadReport = nullptr;
    QToolButton* SaveReport = nullptr;
    QToolButton* CancelButton = nullptr;
    QToolButton* ExitButton = nullptr;
    QTabWidget* Tabs = nullptr;
    QWidget* TabThumbs = nullptr;
    QWidget* TabSearchResult = nullptr;
    QTableWidget* ThumbGrid = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* SearchTextLabel = nullptr;
    QListWidget* SearchResultBox = nullptr;
    QSplitter* Splitter1 = nullptr;
    QSplitter* Splitter2 = nullptr;
    TQRPreview* QRPreview = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanels[4] = {};
    QMenu* Zoommenu = nullptr;
    TSearchHighlight* Highlight = nullptr;  // the search hits' marks over the page

protected:
    explicit TQRStandardPreview(QWidget* AOwner);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

public:
    // Closing goes through FormClose whichever way it is asked for (button, Esc, window frame).
    void done(int r) override;

private:
    void BuildDesign();
    void FormCreate();
    bool FormClose();
    // The key table; the wheel uses it too, but is not held back by the thumbnails' focus.
    void HandleKey(int Key, Qt::KeyboardModifiers Shift, bool fromKeyboard);
    void SetThumbRows(int rows);
    void FitPanel(int panel, const QString& widest);
    bool ExecFileDialog(QFileDialog& dialog);
    // The printer setup; true when the user accepted and the choice is the printer object's.
    bool RunPrintSetup();
    // A newly loaded report prints whole until a printer setup chooses otherwise: an old range
    // may name pages the new report does not have.
    void ResetPrintRange();
    // Forgets the results of the last search: their page numbers belong to the report they were
    // found in.
    void ClearSearchResults();
    // The hits of a search just listed: counted on the result pages, the first one shown.
    void StartHits(const QString& text, bool matchCase);
    void ClearHits();
    void ShowHit(int index);
    void ShowHitStatus();
    // Counts the hits of some more result pages (of all when not run by HitCounter); true once
    // every page is counted.
    bool CountSomeHits();
    int PageCount() const;
    bool Finished() const;
    bool Busy() const;

    TQRPrinter* FQRPrinter = nullptr;
    TPrinterOrientation FReportOrientation = poPortrait;
    int FLastProgress = 0;
    int FThumbFontHeight = 0;
    ThumbGeometry thumb_;
    bool ShowThumbs = true;
    bool ShowSearch = true;
    TQRZoomState InitZoom = qrZoomToFit;
    TQRCustomReport* report_ = nullptr;  // the report this window set PreviewReport to
    bool closed_ = false;
    bool outerSized_ = false;  // the window's size made its outer size once it was on screen
    struct Hits {
        std::vector<int> pages;   // the result pages in list order
        std::vector<int> counts;  // the occurrences on each
        int total = 0;
        int current = -1;
        QString panelBefore;  // status panel 0 before it counted the hits
        QString text;
        bool matchCase = false;
    } hits_;
    QTimer* HitCounter = nullptr;  // counts the hits while the window is idle
};

}  // namespace talvik
