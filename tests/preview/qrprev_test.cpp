/*
 * Drives the full preview window end to end on a real report file. Each test writes a report of
 * some pages into a temporary folder, loads it into a printer object bound to the fixture's
 * report, and opens the standard preview on it. It then presses keys, clicks commands or sends
 * events, and checks the page number, zoom, status panels and widgets. Dialogs, input boxes, error
 * boxes and printer setup are replaced through the window's function members, so no test waits on
 * a modal dialog. The window is held through a guarded pointer, so tests that close it themselves
 * leave TearDown nothing to close.
 */
#include "preview/qrprev.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include "platform/metafile/metafile.h"
#include "preview/qrsearchdlg.h"
#include "reportstore/qrprinter.h"
#include "tests/preview/fixtures.h"

namespace talvik {
namespace {

using testing::EnsureApplication;
using testing::WriteReport;

class PreviewWindow : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }

    // Closes through the window's own exit command, then flushes deferred deletions so the window
    // is gone before the printer object and report are destroyed. Tests that loop over cases call
    // this themselves between openings, and the null check makes the later automatic call do
    // nothing once the window has been deleted.
    void TearDown() override {
        if (window) {
            window->ExitClick();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Opens the window on a report of `pages` pages, shown at 500 x 500 as in the viewer.
    void Open(int pages, int widthMm = 210, int heightMm = 297) {
        // Every later step writes into the temporary folder, so a folder that could not be made
        // stops the test here.
        ASSERT_TRUE(dir.isValid());
        // A new printer object replaces any from an earlier Open in the same test, which is why
        // the looping tests close the previous window first.
        printer = std::make_unique<TQRPrinter>(&report);
        printer->Load(QFile::encodeName(WriteReport(dir, "r.qrp", pages, widthMm, heightMm)).toStdString());
        report.SetQRPrinter(printer.get());
        // Copies the orientation read from the file into the report's page settings, so a 297 x
        // 210 report opens in landscape.
        report.Page().SetOrientation(printer->Orientation());
        // The window comes back already bound, with its preview control as the printer object's
        // client.
        window = TQRStandardPreview::CreatePreview(nullptr, printer.get());
        window->Show();
        // Focus, key and geometry checks need a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Keys go to whichever child holds focus, as a user's key press would; with nothing
        // focused they go to the window itself.
        QWidget* target = window->focusWidget() ? window->focusWidget() : window.data();
        QTest::keyClick(target, Qt::Key(key), mods);
    }

    // Panels as the tests read them: 0 progress, 1 page, 2 title, 3 zoom.
    QString Panel(int i) const { return window->StatusPanels[i]->text(); }
    int Page() const { return window->QRPreview->PageNumber(); }

    QTemporaryDir dir;
    // Declared before the printer object, which is built on it, so the report is destroyed after
    // the printer object.
    TQRCustomReport report;
    std::unique_ptr<TQRPrinter> printer;
    // Turns null once the window deletes itself, which the closing tests check.
    QPointer<TQRStandardPreview> window;
};

TEST_F(PreviewWindow, OpensOnPageOneFittedWithAllCommandsOfAFinishedReport) {
    Open(12);
    // With no report title, the caption ends in the separator and a space.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Report Preview : "));
    EXPECT_EQ(Page(), 1);
    EXPECT_EQ(window->QRPreview->ZoomState(), qrZoomToFit);
    EXPECT_TRUE(window->ZoomFit->isChecked());
    // One thumbnail row per page; the current row is the page number minus one.
    EXPECT_EQ(window->ThumbGrid->rowCount(), 12);
    EXPECT_EQ(window->ThumbGrid->currentRow(), 0);
    for (QToolButton* b :
         {window->PrintSetup, window->Print, window->SaveReport, window->LoadReport, window->FindButton,
          window->GotoPageButton, window->FirstPage, window->nextPage, window->PreviousPage, window->LastPage,
          window->copybutton, window->SpeedButton1, window->ZoomFit, window->ZoomToWidth, window->Zoom100,
          window->hideThumbs, window->ExitButton})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    // Cancel is the only toolbar button left disabled on a finished report.
    EXPECT_FALSE(window->CancelButton->isEnabled());
    EXPECT_EQ(printer->Client(), window->QRPreview);
}

TEST_F(PreviewWindow, StatusBarShowsPageTitleAndZoom) {
    report.ReportTitle = QStringLiteral("Provisionen");
    Open(12);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Report Preview : Provisionen"));
    // Before any progress step, the progress panel shows its placeholder text.
    EXPECT_EQ(Panel(0), QStringLiteral("% Progress"));
    window->SelectPage(3);
    EXPECT_EQ(Panel(1), QStringLiteral("Page 3 of 12"));
    EXPECT_EQ(Panel(2), QStringLiteral("Provisionen"));
    window->ZoomTo100Click();
    EXPECT_EQ(Panel(3), QStringLiteral("Zoom 100%"));
}

// The panel changes only once progress is at least five above the last value shown, counting from
// zero. So 3 keeps the placeholder, 6 shows, 9 is only 3 more and leaves 6%, and 11 is 5 more and
// shows.
TEST_F(PreviewWindow, ProgressIsShownInStepsOfFive) {
    Open(2);
    const struct {
        int progress;
        const char* shown;
    } steps[] = {{3, "% Progress"}, {6, "6%"}, {9, "6%"}, {11, "11%"}};
    for (const auto& s : steps) {
        window->QRPreviewProgressUpdate(window->QRPreview, s.progress);
        EXPECT_EQ(Panel(0), QString::fromLatin1(s.shown)) << s.progress;
    }
}

TEST_F(PreviewWindow, KeyTable) {
    Open(12);
    // The preview control must hold focus, because the thumbnail grid handles these keys itself.
    window->QRPreview->setFocus();
    // Every case starts again from page 5 of 12. PageUp and PageDown move one page with or without
    // Shift. Control with them goes to the first or last page unless Shift is also held. Home and
    // End go to the ends, and Left and Right leave the page alone.
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        int page;
    } cases[] = {
        {Qt::Key_PageUp, Qt::ControlModifier, 1},
        {Qt::Key_PageUp, Qt::ControlModifier | Qt::ShiftModifier, 4},
        {Qt::Key_PageUp, Qt::NoModifier, 4},
        {Qt::Key_PageDown, Qt::NoModifier, 6},
        {Qt::Key_PageDown, Qt::ControlModifier, 12},
        {Qt::Key_PageDown, Qt::ShiftModifier, 6},
        {Qt::Key_End, Qt::NoModifier, 12},
        {Qt::Key_Home, Qt::NoModifier, 1},
        {Qt::Key_Left, Qt::NoModifier, 5},
        {Qt::Key_Right, Qt::NoModifier, 5},
    };
    for (const auto& c : cases) {
        window->SelectPage(5);
        Key(c.key, c.mods);
        EXPECT_EQ(Page(), c.page) << "key " << c.key << " mods " << c.mods.toInt();
        // The thumbnail selection follows every page change.
        EXPECT_EQ(window->ThumbGrid->currentRow(), c.page - 1);
    }
}

TEST_F(PreviewWindow, KeysOverTheThumbnailsAreTheGridsOwn) {
    Open(12);
    window->SelectPage(5);
    // With the grid focused, its own key handling applies instead of the window's paging keys.
    window->ThumbGrid->setFocus();
    Key(Qt::Key_Down);  // the grid moves its selection one row down: page 6, not a scroll
    EXPECT_EQ(Page(), 6);
    Key(Qt::Key_End);  // the grid's End stays in the row; the window does not go to the last page
    EXPECT_EQ(Page(), 6);
    Key(Qt::Key_Home, Qt::ControlModifier);  // the grid's first row
    EXPECT_EQ(Page(), 1);
}

TEST_F(PreviewWindow, UpAtTheTopOfPageThreeShowsPageTwoNearItsBottom) {
    Open(12);
    // At 100% the page is taller than the control, so Up and Down scroll within a page before they
    // change page.
    window->ZoomTo100Click();
    window->QRPreview->setFocus();
    window->SelectPage(3);
    // SelectPage shows the new page from its top.
    ASSERT_EQ(window->QRPreview->VertPosition(), 0);
    Key(Qt::Key_Up);
    EXPECT_EQ(Page(), 2);
    // The last scroll position is the range less the control's height; the window lands one
    // increment above it.
    const int expected =
        window->QRPreview->VertRange() - window->QRPreview->height() - window->QRPreview->VertIncrement();
    EXPECT_GT(expected, 0);
    EXPECT_EQ(window->QRPreview->VertPosition(), expected);
    // Up again scrolls within page 2.
    Key(Qt::Key_Up);
    EXPECT_EQ(Page(), 2);
    EXPECT_EQ(window->QRPreview->VertPosition(), expected - window->QRPreview->VertIncrement());
}

TEST_F(PreviewWindow, UpOnPageOneAndDownOnTheLastPageStay) {
    Open(3);
    window->ZoomTo100Click();
    window->QRPreview->setFocus();
    // Up from partway into the first increment scrolls to 0 rather than going to a page before the
    // first.
    window->QRPreview->SetVertPosition(5);
    Key(Qt::Key_Up);
    EXPECT_EQ(Page(), 1);
    EXPECT_EQ(window->QRPreview->VertPosition(), 0);

    Key(Qt::Key_Down);
    EXPECT_EQ(Page(), 1);
    EXPECT_EQ(window->QRPreview->VertPosition(), window->QRPreview->VertIncrement());

    window->SelectPage(3);
    // At the bottom of the last page there is no next page for Down to go to.
    window->QRPreview->SetVertPosition(window->QRPreview->verticalScrollBar()->maximum());
    Key(Qt::Key_Down);
    EXPECT_EQ(Page(), 3);
}

TEST_F(PreviewWindow, DownAtTheBottomShowsTheNextPageFromItsTop) {
    Open(3);
    window->ZoomTo100Click();
    window->QRPreview->setFocus();
    window->QRPreview->SetVertPosition(window->QRPreview->verticalScrollBar()->maximum());
    Key(Qt::Key_Down);
    EXPECT_EQ(Page(), 2);
    EXPECT_EQ(window->QRPreview->VertPosition(), 0);
}

TEST_F(PreviewWindow, WheelStepsPageLikeUpAndDown) {
    Open(3);
    window->QRPreview->setFocus();  // fitted: the whole page is visible, so a step pages
    // One notch (120) with a negative vertical angle turns the wheel toward the user and pages
    // forward, as Down would.
    QWheelEvent down(QPointF(50, 50), window->QRPreview->mapToGlobal(QPointF(50, 50)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window->QRPreview->viewport(), &down);
    EXPECT_EQ(Page(), 2);
    // The accepted event is not passed on to parent widgets.
    EXPECT_TRUE(down.isAccepted());
    // Also after a thumbnail took the keyboard focus.
    window->ThumbGrid->setFocus();
    // Sent to the preview's viewport even though the grid now holds focus.
    QWheelEvent up(QPointF(50, 50), window->QRPreview->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window->QRPreview->viewport(), &up);
    EXPECT_EQ(Page(), 1);
}

TEST_F(PreviewWindow, EscClosesAndUnbinds) {
    Open(3);
    window->QRPreview->setFocus();
    Key(Qt::Key_Escape);
    // The window deletes itself later, so deferred deletions are flushed before the guarded
    // pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(printer->Client(), nullptr);
    EXPECT_FALSE(printer->ShowingPreview());
}

TEST_F(PreviewWindow, GotoPageReadsTheBoxAsAnInteger) {
    Open(12);
    const struct {
        const char* text;
        int page;
    } cases[] = {{"abc", 1}, {"7a", 7}, {"0", 1}, {"$A", 10}, {" 12", 12}, {"13", 1}};
    for (const auto& c : cases) {
        window->SelectPage(5);
        QString caption, prompt, initial;
        // The replacement records what the window asked and answers with the case's text.
        window->InputBox = [&](const QString& cap, const QString& pr, const QString& text) {
            caption = cap;
            prompt = pr;
            initial = text;
            return QString::fromLatin1(c.text);
        };
        window->GotoPageButtonClick();
        EXPECT_EQ(Page(), c.page) << c.text;
        EXPECT_EQ(caption, QStringLiteral("Select a page from 1 to 12"));
        EXPECT_EQ(prompt, QStringLiteral("Enter page number"));
        // The box is pre-filled with the current page.
        EXPECT_EQ(initial, QStringLiteral("5"));
    }
}

TEST_F(PreviewWindow, ZoomMenuItemKeepsTheFitButtonAndSurvivesResizing) {
    Open(3);
    // The zoom menu has sixteen entries; entries are found by object name.
    ASSERT_EQ(window->Zoommenu->actions().size(), 16);
    QAction* n150 = window->Zoommenu->findChild<QAction*>(QStringLiteral("N150"));
    ASSERT_NE(n150, nullptr);
    EXPECT_EQ(n150->text(), QStringLiteral("150%"));
    n150->trigger();
    EXPECT_EQ(window->QRPreview->Zoom(), 150);
    EXPECT_EQ(Panel(3), QStringLiteral("Zoom 150%"));
    // Choosing a percentage from the menu leaves the fit button checked, yet the zoom is not
    // refitted when the window is resized.
    EXPECT_TRUE(window->ZoomFit->isChecked());
    window->resize(700, 650);
    // Lets the resize reach the preview before the zoom is read.
    QApplication::processEvents();
    EXPECT_EQ(window->QRPreview->Zoom(), 150);
    // A fitted zoom, by contrast, follows the window.
    window->ZoomToFitClick();
    const int fitted = window->QRPreview->Zoom();
    window->resize(500, 500);
    QApplication::processEvents();
    // After fitting at 700 x 650, shrinking to 500 x 500 gives a smaller fitted zoom.
    EXPECT_LT(window->QRPreview->Zoom(), fitted);
}

TEST_F(PreviewWindow, OnePageReport) {
    Open(1);
    EXPECT_EQ(window->ThumbGrid->rowCount(), 1);
    // Each navigation command is called through a member pointer on the same window.
    for (auto command : {&TQRStandardPreview::FirstPageClick, &TQRStandardPreview::PrevPageClick,
                         &TQRStandardPreview::NextPageClick, &TQRStandardPreview::LastPageClick}) {
        (window->*command)();
        EXPECT_EQ(Page(), 1);
        EXPECT_EQ(Panel(1), QStringLiteral("Page 1 of 1"));
    }
}

TEST_F(PreviewWindow, LandscapeReportHasALandscapePageAndThumbnails) {
    Open(3, 297, 210);
    ASSERT_EQ(printer->Orientation(), poLandscape);
    const QWidget* image = window->QRPreview->PreviewImage();
    EXPECT_GT(image->width(), image->height());
    EXPECT_GT(window->ThumbDrawWidth(), 0);
    EXPECT_LT(window->ThumbDrawHeight(), window->ThumbDrawWidth());
    // Each thumbnail row is exactly as high as the drawn thumbnail.
    EXPECT_EQ(window->ThumbGrid->rowHeight(0), window->ThumbDrawHeight());
}

TEST_F(PreviewWindow, PortraitThumbnailsAreHigherThanWide) {
    Open(3);
    EXPECT_GT(window->ThumbDrawHeight(), window->ThumbDrawWidth());
    EXPECT_EQ(window->ThumbLeftMargin(), 10);
    EXPECT_EQ(window->ThumbGrid->columnWidth(0), window->ThumbGrid->width() - 4);
}

TEST_F(PreviewWindow, SelectingAThumbnailShowsItsPage) {
    Open(5);
    window->ThumbGrid->setCurrentCell(3, 0);
    // Grid rows count from 0, so row 3 is page 4.
    EXPECT_EQ(Page(), 4);
    EXPECT_EQ(Panel(1), QStringLiteral("Page 4 of 5"));
}

TEST_F(PreviewWindow, HideThumbsTogglesTheTabArea) {
    Open(3);
    ASSERT_TRUE(window->Tabs->isVisible());
    window->hideThumbsClick();
    EXPECT_FALSE(window->Tabs->isVisible());
    window->hideThumbsClick();
    EXPECT_TRUE(window->Tabs->isVisible());
}

TEST_F(PreviewWindow, HideThumbsOnlyHidesWhenTheReportOffersNoThumbnails) {
    report.PrevShowThumbs = false;
    Open(3);
    ASSERT_TRUE(window->Tabs->isVisible());  // the search tab still shows
    window->hideThumbsClick();
    EXPECT_FALSE(window->Tabs->isVisible());
    // Without thumbnails the button only hides; a second click leaves the tab area hidden.
    window->hideThumbsClick();
    EXPECT_FALSE(window->Tabs->isVisible());
}

TEST_F(PreviewWindow, EveryCommandIsWithinTheWindowAtItsDefaultSize) {
    Open(12);
    ASSERT_EQ(window->frameGeometry().size(), QSize(500, 500));  // outer size, frame included
    const auto buttons = window->ToolBar1->findChildren<QToolButton*>();
    // Eighteen buttons: the seventeen commands checked as enabled at opening, plus Cancel.
    ASSERT_EQ(buttons.size(), 18);
    for (QToolButton* b : buttons) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_TRUE(b->isVisible());
        // The button's rectangle in window coordinates must lie inside the window's client
        // rectangle.
        const QRect place(b->mapTo(window.data(), QPoint(0, 0)), b->size());
        EXPECT_TRUE(window->rect().contains(place)) << place.x() << "," << place.y();
    }
    // The toolbar leaves the page most of the window.
    EXPECT_GT(window->QRPreview->height(), 300);
}

TEST_F(PreviewWindow, AltCCloses) {
    Open(2);
    QTest::keyClick(window.data(), Qt::Key_C, Qt::AltModifier);
    // Gives the shortcut's delayed click time to run before deletions are flushed.
    QTest::qWait(300);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Either deleted or at least hidden counts as closed.
    EXPECT_TRUE(!window || !window->isVisible());
}

TEST_F(PreviewWindow, DesktopShortcutsRunTheirCommandsAndAreNamedInTheTooltips) {
    Open(3);
    int dialogs = 0, searches = 0;
    // File dialogs are counted and cancelled by returning false.
    window->RunFileDialog = [&](QFileDialog&) {
        ++dialogs;
        return false;
    };
    // The search dialog is counted and dismissed through its SpeedButton1 click instead of being
    // shown.
    window->RunSearchDialog = [&](TSearchDlg& d) {
        ++searches;
        d.SpeedButton1Click();
    };
    struct Case {
        QToolButton* button;
        Qt::Key key;
        const char* tip;
    };
    // Ctrl+P is checked only in its tooltip and is not pressed below, since printer setup is not
    // replaced here.
    for (const Case& c : {Case{window->SaveReport, Qt::Key_S, "Save report (Ctrl+S)"},
                          Case{window->LoadReport, Qt::Key_O, "Load report (Ctrl+O)"},
                          Case{window->FindButton, Qt::Key_F, "Search for Text (Ctrl+F)"},
                          Case{window->PrintSetup, Qt::Key_P, "Printer setup (Ctrl+P)"},
                          Case{window->copybutton, Qt::Key_C, "Copy page to clipboard (Ctrl+C)"}})
        EXPECT_EQ(c.button->toolTip(), QString::fromLatin1(c.tip));
    // Cleared, so the format check at the end proves the copy came from Ctrl+C.
    QGuiApplication::clipboard()->clear();
    window->activateWindow();
    for (Qt::Key key : {Qt::Key_S, Qt::Key_O, Qt::Key_F, Qt::Key_C})
        QTest::keyClick(window.data(), key, Qt::ControlModifier);
    QTest::qWait(300);  // a shortcut clicks its button as a mouse click would, with a short delay
    // Save and load each open one file dialog.
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(searches, 1);
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/x-emf")));
}

TEST_F(PreviewWindow, ZoomIsReappliedOnlyWhenFocusComesFromAnotherControl) {
    Open(3);
    window->ZoomTo100Click();
    struct Case {
        Qt::FocusReason reason;
        bool reapplied;
    };
    for (const Case& c : {Case{Qt::PopupFocusReason, false}, Case{Qt::ActiveWindowFocusReason, false},
                          Case{Qt::OtherFocusReason, false}, Case{Qt::TabFocusReason, true},
                          Case{Qt::BacktabFocusReason, true}, Case{Qt::MouseFocusReason, true}}) {
        SCOPED_TRACE(int(c.reason));
        // Each case scrolls down, moves focus to the grid, then back with the given reason. Tab,
        // backtab and mouse focus reapply the 100% zoom and so return to the top; popup, window
        // activation and other reasons keep the position.
        window->QRPreview->SetVertPosition(120);
        window->ThumbGrid->setFocus(Qt::OtherFocusReason);
        window->QRPreview->setFocus(c.reason);
        QApplication::processEvents();
        ASSERT_TRUE(window->QRPreview->hasFocus());
        EXPECT_EQ(window->QRPreview->VertPosition(), c.reapplied ? 0 : 120);
    }
}

TEST_F(PreviewWindow, StatusShowsTheZoomAfterTheLayoutChanged) {
    Open(3);
    const auto shown = [this] { return Panel(3); };
    const auto actual = [this] { return QStringLiteral("Zoom %1%").arg(window->QRPreview->Zoom()); };
    // The control re-fits on its resize, which the layout delivers later; the status follows it
    // once that resize is through. Waiting on the outcome keeps a slow machine from failing it.
    const auto settles = [&](const std::function<void()>& change) {
        const int before = window->QRPreview->Zoom();
        change();
        // First waits for the zoom to change at all, then for the panel text to match it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->QRPreview->Zoom() != before; }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == actual(); }, 5000)) << shown().toStdString();
    };
    // Fitted to the width, which the tab area takes from.
    window->ZoomToWidthClick();
    // Hiding and showing the tab area, and enlarging the window, each change the width that the
    // fit follows.
    settles([&] { window->hideThumbsClick(); });
    settles([&] { window->hideThumbsClick(); });
    settles([&] { window->resize(800, 700); });
}

TEST_F(PreviewWindow, PanelsAndTabsFitTheirTexts) {
    // The longest texts: a four-digit page count, a four-digit page and 2000, the largest zoom the
    // control accepts.
    Open(1234);
    window->SelectPage(1000);
    window->ZoomTo100Click();
    window->QRPreview->SetZoom(2000);
    // Rewrites the panels from the new page and zoom before their widths are read.
    window->UpdateInfo();
    QApplication::processEvents();
    // Least widths the panels must keep. The title panel at index 2 has none and is not checked.
    const int designed[4] = {100, 120, 0, 50};
    for (int i : {0, 1, 3}) {
        QLabel* panel = window->StatusPanels[i];
        SCOPED_TRACE(panel->text().toStdString());
        EXPECT_GE(panel->width(), designed[i]);
        EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()), panel->contentsRect().width());
    }
    EXPECT_GE(window->Tabs->width(), 193);
    for (int i = 0; i < 2; ++i) {
        const QString text = window->Tabs->tabText(i);
        EXPECT_LE(window->Tabs->tabBar()->fontMetrics().horizontalAdvance(text),
                  window->Tabs->tabBar()->tabRect(i).width())
            << text.toStdString();
        // Each tab must also end within the tab area.
        EXPECT_LE(window->Tabs->tabBar()->tabRect(i).right(), window->Tabs->width());
    }
}

TEST_F(PreviewWindow, CopyPutsTheMetafileAndAPictureOnTheClipboard) {
    Open(3);
    window->SelectPage(2);
    window->copybuttonClick();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The expected bytes are the fixture's A4 page 2, so the clipboard holds the stored page's
    // metafile as it is.
    const std::vector<uint8_t> expected = testing::PageEmf(210, 297, 2);
    const QByteArray emf = data->data(QStringLiteral("image/x-emf"));
    EXPECT_EQ(std::vector<uint8_t>(emf.begin(), emf.end()), expected);
    ASSERT_TRUE(data->hasImage());
    const QImage image = qvariant_cast<QImage>(data->imageData());
    EXPECT_EQ(image.width(), 1240);  // 210 mm at 150 dpi
    EXPECT_EQ(image.height(), 1754);
    // A PNG form is offered as well.
    EXPECT_FALSE(data->data(QStringLiteral("image/png")).isEmpty());
}

TEST_F(PreviewWindow, InitialZoomFollowsTheReport) {
    const struct {
        TQRZoomState initial;
        TQRZoomState state;
        int zoom;  // 0: computed by the fit
        const char* pressed;
    } cases[] = {{qrZoomToFit, qrZoomToFit, 0, "ZoomFit"},
                 {qrZoomToWidth, qrZoomToWidth, 0, "ZoomToWidth"},
                 {qrZoomOther, qrZoomOther, 120, "Zoom100"},
                 {qrZoom100, qrZoomOther, 120, "Zoom100"}};
    for (const auto& c : cases) {
        report.PrevInitialZoom = c.initial;
        report.Zoom = 120;
        Open(2);
        EXPECT_EQ(window->QRPreview->ZoomState(), c.state) << c.pressed;
        if (c.zoom) {
            EXPECT_EQ(window->QRPreview->Zoom(), c.zoom) << c.pressed;
        }
        auto* pressed = window->findChild<QToolButton*>(QString::fromLatin1(c.pressed));
        ASSERT_NE(pressed, nullptr);
        EXPECT_TRUE(pressed->isChecked()) << c.pressed;
        // Closes this window before the next Open replaces the printer object.
        TearDown();
    }
}

TEST_F(PreviewWindow, ReportDecidesWhichTabsAndSearchAreOffered) {
    const struct {
        bool thumbs, search;
        bool tabArea, thumbTab, searchTab, findButton;
    } cases[] = {{true, true, true, true, true, true},
                 {false, true, true, false, true, true},
                 {true, false, true, true, false, false},
                 {false, false, false, false, false, false}};
    for (const auto& c : cases) {
        report.PrevShowThumbs = c.thumbs;
        report.PrevShowSearch = c.search;
        Open(2);
        EXPECT_EQ(window->Tabs->isVisible(), c.tabArea) << c.thumbs << c.search;
        if (c.tabArea) {
            EXPECT_EQ(window->Tabs->isTabVisible(0), c.thumbTab) << c.thumbs << c.search;
            EXPECT_EQ(window->Tabs->isTabVisible(1), c.searchTab) << c.thumbs << c.search;
        }
        EXPECT_EQ(window->FindButton->isVisible(), c.findButton) << c.thumbs << c.search;
        TearDown();
    }
}

// Receives the printer object's preview-closed message.
class Master : public QObject {
public:
    // Records each QR message and the printer object carried in its lParam, and hands every other
    // event to QObject.
    bool event(QEvent* e) override {
        if (!TQRMessageEvent::isQRMessage(e)) return QObject::event(e);
        const auto* m = static_cast<TQRMessageEvent*>(e);
        messages.push_back(m->message());
        // The printer object arrives as an integer parameter and is turned back into a pointer.
        sender = reinterpret_cast<TQRPrinter*>(m->lParam());
        return true;
    }
    std::vector<int> messages;
    TQRPrinter* sender = nullptr;
};

TEST_F(PreviewWindow, ClosingHandsThePrinterObjectBack) {
    Open(2);
    Master master;
    printer->SetMaster(&master);
    int afterPreview = 0;
    printer->SetAfterPreview([&](TQRPrinter*) { ++afterPreview; });
    // Before the window is deleted, closing has already sent exactly one preview-close message
    // carrying the printer object, run the after-preview callback once and unbound the printer
    // object.
    window->ExitClick();
    EXPECT_EQ(master.messages, std::vector<int>{CM_QRPREVIEWCLOSE});
    EXPECT_EQ(master.sender, printer.get());
    EXPECT_EQ(afterPreview, 1);
    EXPECT_EQ(printer->Client(), nullptr);
    EXPECT_FALSE(printer->ShowingPreview());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(PreviewWindow, PrinterObjectDestroyedWhileTheWindowIsOpen) {
    Open(3);
    // Destroying the printer object clears the window's pointer to it.
    printer.reset();
    EXPECT_EQ(window->QRPrinter(), nullptr);
    // Every command after that must still run without a printer object: paging, copying,
    // repainting thumbnails, keys and exit.
    window->NextPageClick();
    window->copybuttonClick();
    window->ThumbGrid->viewport()->repaint();
    Key(Qt::Key_PageDown);
    window->ExitClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

// Pixels of the notice's dark red in an image.
int NoticePixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 100 && c.green() < 90 && c.blue() < 90;
        }
    return n;
}

TEST_F(PreviewWindow, PageThatCannotBeDecodedShowsANotice) {
    ASSERT_TRUE(dir.isValid());
    const QString path = WriteReport(dir, "damaged.qrp", 5);
    // Damages page 3 in the written file; pages 1, 2, 4 and 5 stay readable.
    testing::BreakPage(path, 3);

    printer = std::make_unique<TQRPrinter>(&report);
    printer->Load(QFile::encodeName(path).toStdString());
    report.SetQRPrinter(printer.get());
    window = TQRStandardPreview::CreatePreview(nullptr, printer.get());
    window->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QStringList errors;
    // Errors are collected instead of shown, so the test can count them.
    window->ShowError = [&](const QString&, const QString& text) { errors << text; };

    // Page 1 is intact, so none of the notice colour shows.
    EXPECT_EQ(NoticePixels(window->QRPreview->PreviewImage()->grab().toImage()), 0);
    window->SelectPage(3);
    EXPECT_EQ(Page(), 3);
    EXPECT_FALSE(window->QRPreview->PreviewImage()->ImageOK());
    const QImage shown = window->QRPreview->PreviewImage()->grab().toImage();
    EXPECT_GT(NoticePixels(shown), 50);
    const QImage thumbnails = window->ThumbGrid->viewport()->grab().toImage();  // page 3's is in sight
    EXPECT_GT(NoticePixels(thumbnails), 10);
    window->ThumbGrid->scrollToBottom();
    window->copybuttonClick();
    // Copying the damaged page 3, which is still selected, reports exactly one error.
    EXPECT_EQ(errors.size(), 1);
    // The damage stays with page 3: page 4 draws normally.
    window->NextPageClick();
    EXPECT_EQ(Page(), 4);
    EXPECT_TRUE(window->QRPreview->PreviewImage()->ImageOK());
}

TEST_F(PreviewWindow, PrinterSetupAppliesTheUsersChoiceUnlessCancelled) {
    Open(5);
    TQRPrinterSettings& u = report.UserPrinterSettings();
    u.FirstPage = 2;
    u.LastPage = 4;
    u.CustomBinCode = 260;
    u.Collate = 1;
    u.ColorOption = 2;
    u.PrintQuality = -4;
    u.ExtendedDuplex = 3;
    // Every field is set before setup runs, so each check below shows which values reached the
    // printer object.
    int runs = 0;
    window->RunPrinterSetup = [&](TQRCustomReport& r) {
        ++runs;
        r.Tag = 1;  // cancelled
    };
    window->PrintSetupClick();
    EXPECT_EQ(runs, 1);
    // A cancelled setup leaves the printer object's first page at 0 and no custom bin.
    EXPECT_EQ(printer->FirstPage(), 0);
    EXPECT_FALSE(printer->UseCustomBinCode());

    // A zero Tag accepts the user's settings.
    window->RunPrinterSetup = [&](TQRCustomReport& r) { r.Tag = 0; };
    window->PrintSetupClick();
    EXPECT_EQ(printer->FirstPage(), 2);
    EXPECT_EQ(printer->LastPage(), 4);
    EXPECT_TRUE(printer->UseCustomBinCode());
    EXPECT_EQ(printer->CustomBinCode(), 260);
    EXPECT_EQ(printer->Collate(), 1);
    EXPECT_EQ(printer->ColorOption(), 2);
    EXPECT_EQ(printer->PrintQuality(), -4);
    EXPECT_EQ(printer->ExtendedDuplex(), 3);
    // Extended duplex 3 turns the flag on in both the printer object and the user settings.
    EXPECT_TRUE(printer->UseExtendedDuplex());
    EXPECT_TRUE(u.UseExtendedDuplex);
    // The report's own printer settings take the page range too.
    EXPECT_EQ(report.PrinterSettings().FirstPage, 2);
    EXPECT_EQ(report.PrinterSettings().LastPage, 4);

    // A bin number below 13 selects that bin instead of a custom code.
    u.CustomBinCode = 4;
    // With extended duplex at 1 the extended duplex flag is cleared.
    u.ExtendedDuplex = 1;
    window->PrintSetupClick();
    EXPECT_FALSE(printer->UseCustomBinCode());
    EXPECT_FALSE(printer->UseExtendedDuplex());
}

}  // namespace
}  // namespace talvik
