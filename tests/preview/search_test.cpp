// The preview window's text search: the dialog, the results list and jumping to a result.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "preview/qrprev.h"
#include "preview/qrsearchdlg.h"
#include "reportstore/qrprinter.h"
#include "tests/preview/fixtures.h"

namespace talvik {
namespace {

using testing::EnsureApplication;
using testing::WriteTextReport;

// Each test starts from a fresh four-page text report, written into a temporary folder, loaded
// through a printer and shown in a live preview window. Each inner list becomes one page: pages 1
// and 4 hold "Rechnung", page 2 holds three separate records and page 3 Cyrillic text.
class Search : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        // The report file is written into dir, so a folder that could not be created stops the
        // test here, before anything is loaded.
        ASSERT_TRUE(dir.isValid());
        // The members are declared as report, printer, window, so the printer is destroyed before
        // the report it was built around.
        printer = std::make_unique<TQRPrinter>(&report);
        printer->Load(
            QFile::encodeName(WriteTextReport(dir, QStringLiteral("r.qrp"),
                                              {{QStringLiteral("Rechnung Nr. 7")},
                                               {QStringLiteral("Summe 9,99 €"), QStringLiteral("Max"),
                                                QStringLiteral("Mustermann")},
                                               {QStringLiteral("Иван Петров")},
                                               {QStringLiteral("Anlage zur Rechnung")}}))
                .toStdString());
        report.SetQRPrinter(printer.get());
        // The window has no parent, and it is held in a QPointer, so the pointer turns null if the
        // widget is deleted during a test.
        window = TQRStandardPreview::CreatePreview(nullptr, printer.get());
        window->Show();
        // Clicks in the tests rely on real item geometry, which exists only once the window is
        // exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    void TearDown() override {
        // A test may already have closed the window, leaving the QPointer null.
        if (window) {
            window->ExitClick();
            // Flushes pending deferred deletions, so a window scheduled for deletion goes before
            // the fixture's printer and report are destroyed.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Runs the search command with the dialog filled in and closed with Search (or Cancel).
    void Find(const QString& text, bool matchCase, bool cancel = false) {
        // The hook stays stored in the window after Find returns, so it captures by value rather
        // than referring to Find's arguments.
        window->RunSearchDialog = [=](TSearchDlg& d) {
            d.Edit1->setText(text);
            d.CheckBox1->setChecked(matchCase);
            // SpeedButton1 is the Cancel button and SpeedButton2 the Search button, as
            // DialogTextsAndHowItCloses checks.
            QTest::mouseClick(cancel ? d.SpeedButton1 : d.SpeedButton2, Qt::LeftButton);
        };
        window->FindButtonClick();
    }

    // Returns the texts of the result list in display order, so tests compare both the hits and
    // their order.
    QStringList Results() const {
        QStringList items;
        for (int i = 0; i < window->SearchResultBox->count(); ++i)
            items << window->SearchResultBox->item(i)->text();
        return items;
    }

    QTemporaryDir dir;
    TQRCustomReport report;
    std::unique_ptr<TQRPrinter> printer;
    QPointer<TQRStandardPreview> window;
};

TEST_F(Search, ListsTheMatchingPages) {
    struct Case {
        QString text;
        bool matchCase;
        QStringList results;
    };
    const QStringList none{QStringLiteral("No matching text")};
    // A search does not cross record boundaries: "Max Mustermann" finds nothing because the two
    // words are separate records on page 2. An empty text finds nothing, and "rech" with case
    // matching misses "Rechnung".
    const Case cases[] = {
        {QStringLiteral("rech"), false, {QStringLiteral("Page 1"), QStringLiteral("Page 4")}},
        {QStringLiteral("rech"), true, none},
        {QStringLiteral("Rech"), true, {QStringLiteral("Page 1"), QStringLiteral("Page 4")}},
        {QStringLiteral("Nr. 7"), true, {QStringLiteral("Page 1")}},
        {QStringLiteral("€"), false, {QStringLiteral("Page 2")}},
        {QStringLiteral("¬"), false, none},
        {QStringLiteral("ПЕТРОВ"), false, {QStringLiteral("Page 3")}},
        {QStringLiteral("Max Mustermann"), false, none},  // two records on the page
        {QString(), false, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Every case starts on page 2, so a jump to the first hit can be seen, and so can staying
        // on page 2 when nothing is found.
        window->SelectPage(2);
        Find(c.text, c.matchCase);
        EXPECT_EQ(Results(), c.results);
        EXPECT_EQ(window->SearchTextLabel->text(), c.text);
        // Nothing found leaves the one item, disabled; a later search enables the list again.
        EXPECT_EQ(window->SearchResultBox->isEnabled(), c.results != none);
        // The answer in front: the results tab, and the first hit's page (the shown page stays
        // when nothing is found).
        EXPECT_EQ(window->Tabs->currentWidget(), window->TabSearchResult);
        // mid(5) drops the five characters of "Page ", so "Page 4" gives 4.
        EXPECT_EQ(window->QRPreview->PageNumber(), c.results == none ? 2 : c.results.first().mid(5).toInt());
    }
    Find(QStringLiteral("Anlage"), false);
    // Each result item carries its page number as user data; "Anlage" occurs only on page 4.
    EXPECT_EQ(window->SearchResultBox->item(0)->data(Qt::UserRole).toInt(), 4);
}

TEST_F(Search, CancelKeepsTheResultsAndTheLabel) {
    Find(QStringLiteral("Summe"), false);
    // The second search is cancelled, so the list and the label must still describe the first
    // search.
    Find(QStringLiteral("Rechnung"), false, true);
    EXPECT_EQ(Results(), QStringList{QStringLiteral("Page 2")});
    EXPECT_EQ(window->SearchTextLabel->text(), QStringLiteral("Summe"));
}

TEST_F(Search, ClickingAResultShowsItsPageAndMovesTheThumbnailSelection) {
    Find(QStringLiteral("rechnung"), false);
    ASSERT_EQ(Results().size(), 2);
    QListWidgetItem* second = window->SearchResultBox->item(1);
    const QRect rect = window->SearchResultBox->visualItemRect(second);
    window->Tabs->setCurrentIndex(1);
    // visualItemRect is in viewport coordinates, so the click goes to the viewport at the second
    // item's centre, which is page 4.
    QTest::mouseClick(window->SearchResultBox->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    EXPECT_EQ(window->QRPreview->PageNumber(), 4);
    // Thumbnail rows count from zero, so page 4 is row 3.
    EXPECT_EQ(window->ThumbGrid->currentRow(), 3);

    window->SearchResultBox->clearSelection();
    // With the selection cleared, the handler is expected to show page 1, the first hit, and
    // select thumbnail row 0.
    window->SearchResultBoxClick();
    EXPECT_EQ(window->QRPreview->PageNumber(), 1);
    EXPECT_EQ(window->ThumbGrid->currentRow(), 0);
}

TEST_F(Search, DialogTextsAndHowItCloses) {
    TSearchDlg d(window);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Search for Text"));
    EXPECT_EQ(d.Label1->text(), QStringLiteral("Search Text"));
    EXPECT_EQ(d.CheckBox1->text(), QStringLiteral("Match case"));
    EXPECT_EQ(d.SpeedButton1->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(d.SpeedButton2->text(), QStringLiteral("Search"));
    EXPECT_TRUE(d.GetText().isEmpty());
    EXPECT_FALSE(d.GetCase());
    // A dialog that has not been shown starts with empty text, case matching off and cancel unset.
    EXPECT_FALSE(d.cancel);

    struct Case {
        const char* how;
        std::function<void(TSearchDlg&)> close;
        bool searched;
    };
    // Cancel and Esc discard the input. Enter and closing from the window frame both count as a
    // search with the typed text.
    const Case cases[] = {
        {"Cancel", [](TSearchDlg& dlg) { QTest::mouseClick(dlg.SpeedButton1, Qt::LeftButton); }, false},
        {"Esc", [](TSearchDlg& dlg) { QTest::keyClick(dlg.Edit1, Qt::Key_Escape); }, false},
        {"Enter", [](TSearchDlg& dlg) { QTest::keyClick(dlg.Edit1, Qt::Key_Return); }, true},
        {"the window frame", [](TSearchDlg& dlg) { dlg.close(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Capturing c by reference is enough, because GetTextSearch runs the hook before the loop
        // moves on.
        window->RunSearchDialog = [&c](TSearchDlg& dlg) {
            dlg.show();
            QTest::keyClicks(dlg.Edit1, QStringLiteral("Wort"));
            dlg.CheckBox1->setChecked(true);
            c.close(dlg);
        };
        bool matchCase = false;
        // The outputs start with other values, so each case proves GetTextSearch overwrites them:
        // an empty text and false after a cancel, "Wort" and true after a search.
        QString text = QStringLiteral("old");
        EXPECT_EQ(window->GetTextSearch(matchCase, text), c.searched);
        EXPECT_EQ(text, c.searched ? QStringLiteral("Wort") : QString());
        EXPECT_EQ(matchCase, c.searched);
    }
}

}  // namespace
}  // namespace talvik
