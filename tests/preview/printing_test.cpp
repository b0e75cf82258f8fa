// Printing from the preview window: the progress window and its Cancel button, the message when no
// printer is installed, and the printer setup's choices reaching the printed document.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "platform/printing/scriptedprinter.h"
#include "preview/qrprev.h"
#include "preview/qrpreview.h"
#include "preview/qrprgres.h"
#include "reportstore/qrprinter.h"
#include "reportstore/qrprnsu.h"
#include "tests/preview/fixtures.h"

namespace talvik {
namespace {

using Document = ScriptedPrinter::Document;

// The progress windows that are open now.
std::vector<TQRProgressForm*> progressForms() {
    // Only visible top-level forms count, so a form that has closed but is not yet deleted is not
    // seen as open.
    std::vector<TQRProgressForm*> forms;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<TQRProgressForm*>(w); form && form->isVisible()) forms.push_back(form);
    return forms;
}

class PreviewPrinting : public ::testing::Test {
protected:
    // The order matters: the application must exist before any widget. setApplicationPrinter
    // returns the device it replaces, which previous_ keeps so TearDown can put it back.
    // withPrinter_ is read here, so a subclass sets it before calling this.
    void SetUp() override {
        testing::EnsureApplication();
        InstallStandardPreview();
        std::vector<ScriptedPrinter::Printer> printers;
        if (withPrinter_) printers.push_back(ScriptedPrinter::standardPrinter());
        auto device = std::make_unique<ScriptedPrinter>(std::move(printers));
        device_ = device.get();
        previous_ = setApplicationPrinter(std::move(device));
    }
    void TearDown() override {
        // ExitClick and the deferred-delete flush destroy the window before the printer it was
        // created with is reset. The QPointer is null if the window is already gone.
        if (window) {
            window->ExitClick();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        printer.reset();
        setApplicationPrinter(std::move(previous_));
        // These class hooks are global, so they are cleared for the next test.
        PrintDialogClass = nullptr;
        ProgressFormClass = nullptr;
        PreviewInterfaceClass = nullptr;
    }

    // A report of `pages` pages; page brokenPage (if any) cannot be read.
    void Open(int pages, int brokenPage = 0) {
        ASSERT_TRUE(dir.isValid());
        // A fresh printer is made on each call, because the message test opens several reports in
        // one test; the previous window must be gone first.
        printer = std::make_unique<TQRPrinter>(&report);
        const QString path = testing::WriteReport(dir, "r.qrp", pages);
        if (brokenPage) testing::BreakPage(path, brokenPage);
        printer->Load(QFile::encodeName(path).toStdString());
        report.SetQRPrinter(printer.get());
        // The report's page takes the orientation of the loaded file.
        report.Page().SetOrientation(printer->Orientation());
        window = TQRStandardPreview::CreatePreview(nullptr, printer.get());
        window->Show();
        errors.clear();
        // Errors are collected as "title: text" instead of being shown, so tests compare them as
        // strings.
        window->ShowError = [this](const QString& title, const QString& text) {
            errors << title + ": " + text;
        };
    }

    // Read by SetUp; only a subclass changes it.
    bool withPrinter_ = true;
    // Not owning: after SetUp the device belongs to the application printer.
    ScriptedPrinter* device_ = nullptr;
    std::unique_ptr<PrinterDevice> previous_;
    QTemporaryDir dir;
    TQRCustomReport report;
    std::unique_ptr<TQRPrinter> printer;
    // A QPointer, so TearDown sees a window deleted during the test as null.
    QPointer<TQRStandardPreview> window;
    QStringList errors;
};

TEST_F(PreviewPrinting, ProgressFormShowsMultiplesOfFiveAndCancels) {
    Open(3);
    TQRProgressForm form;
    form.SetQRPrinter(printer.get());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Printing progress"));
    // As designed, or wider where the caption needs it, with the controls in the middle.
    EXPECT_EQ(form.height(), 97);
    EXPECT_GE(form.width(), 149);
    EXPECT_NEAR(form.CancelButton->geometry().center().x(), form.width() / 2, 2);
    EXPECT_EQ(form.CancelButton->text(), QStringLiteral("Cancel"));
    struct Step {
        int progress;
        bool optimistic;
        int gauge;
        const char* info;
    };
    // A progress that is not a multiple of 5 leaves the gauge and caption as they were. In
    // optimistic mode the gauge still moves, but the caption is only dots.
    const Step steps[] = {
        {33, false, 0, ""},  // not a multiple of 5: ignored
        {40, false, 40, "40%  Completed"},
        {67, false, 40, "40%  Completed"},
        {100, false, 100, "100%  Completed"},
        {55, true, 55, "..."},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.progress);
        report.UseOptimisticProgress = s.optimistic;
        // The client is set for each step and cleared after the loop, so no progress message is
        // posted to the form once it goes out of scope.
        printer->SetClient(&form);
        printer->SetProgress(s.progress);  // posts the progress message to the form
        // Delivers the posted message now, since no event loop is running.
        QCoreApplication::sendPostedEvents(&form);
        EXPECT_EQ(form.Gauge->value(), s.gauge);
        EXPECT_EQ(form.Info->text(), QString::fromUtf8(s.info));
    }
    printer->SetClient(nullptr);

    report.UserCancel = false;
    // Cancel must mark both the report and the printer as cancelled.
    QTest::mouseClick(form.CancelButton, Qt::LeftButton);
    EXPECT_TRUE(report.UserCancel);
    EXPECT_TRUE(printer->Cancelled());
}

TEST_F(PreviewPrinting, PrintShowsTheProgressWindowWhileItRuns) {
    Open(5);
    size_t formsWhileDrawing = 0;
    // onDraw runs once per sheet while the job prints, so this records the largest number of
    // progress forms open while pages were drawn. Exactly one is expected, and none afterwards.
    device_->onDraw = [&](int) { formsWhileDrawing = std::max(formsWhileDrawing, progressForms().size()); };
    QTest::mouseClick(window->Print, Qt::LeftButton);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    ASSERT_EQ(device_->documents.size(), 1u);
    EXPECT_EQ(device_->documents[0].state, Document::Ended);
    EXPECT_EQ(device_->documents[0].sheets.size(), 5u);
    EXPECT_EQ(formsWhileDrawing, 1u);
    EXPECT_TRUE(progressForms().empty());
}

TEST_F(PreviewPrinting, MessageAfterARunThatAPageEndedSaysWhichPagesWentOut) {
    struct Case {
        int broken, first;
        size_t sheets;
        const char* message;
    };
    // With page 3 broken and all pages chosen, pages 1 and 2 come out; starting at page 2, only
    // page 2 comes out. With page 2 broken and a start at page 2, nothing comes out.
    for (Case c : {Case{3, 0, 2, "Seiten 1 bis 2 wurden gedruckt."}, Case{3, 2, 1, "Seite 2 wurde gedruckt."},
                   Case{2, 2, 0, "Es wurde keine Seite gedruckt."}}) {
        SCOPED_TRACE(c.message);
        Open(5, c.broken);
        report.PrinterSettings().FirstPage = c.first;
        // The device outlives each iteration, so its old documents are dropped first.
        device_->documents.clear();
        QTest::mouseClick(window->Print, Qt::LeftButton);
        ASSERT_EQ(errors.size(), 1);
        const QString expected = QStringLiteral("Print: %1\nSeite %2 kann nicht gedruckt werden: ")
                                     .arg(QString::fromUtf8(c.message))
                                     .arg(c.broken);
        EXPECT_TRUE(errors[0].startsWith(expected)) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].endsWith(QStringLiteral("Metadatei ist ungültig"))) << errors[0].toStdString();
        ASSERT_EQ(device_->documents.size(), 1u);
        // A run with no sheet done aborts its job: nothing comes out.
        EXPECT_EQ(device_->documents[0].state, c.sheets ? Document::Ended : Document::Aborted);
        if (c.sheets) {
            EXPECT_EQ(device_->documents[0].sheets.size(), c.sheets);
        }
        // Closes and deletes this window before the next Open replaces the printer it uses.
        window->ExitClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PreviewPrinting, CancelButtonOfTheProgressWindowAbortsTheJob) {
    Open(5);
    // Called as each sheet is drawn. At sheet 2 it posts a press and a release at (5, 5) inside
    // the Cancel button, and the event queue takes ownership of both events.
    device_->onDraw = [&](int sheet) {
        if (sheet != 2) return;
        const auto forms = progressForms();
        ASSERT_EQ(forms.size(), 1u);
        // The click waits in the queue until the run takes events before the next page.
        QMouseEvent* press = new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5),
                                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent* release = new QMouseEvent(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5),
                                               Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::postEvent(forms[0]->CancelButton, press);
        QCoreApplication::postEvent(forms[0]->CancelButton, release);
    };
    window->PrintClick();
    // The checks below expect the job to be finished by now, aborted after two sheets.
    ASSERT_EQ(device_->documents.size(), 1u);
    EXPECT_EQ(device_->documents[0].state, Document::Aborted);
    EXPECT_EQ(device_->documents[0].sheets.size(), 2u);
    EXPECT_TRUE(report.UserCancel);
}

// A print dialog whose user accepts the choice a test gives.
class AcceptingDialog : public TQRPrintDialog {
public:
    // Run returns the given choice at once, so the setup is accepted without any user input.
    AcceptingDialog(PrinterDevice& printer, TDialogChoice choice)
        : TQRPrintDialog(printer), choice_(choice) {}

protected:
    std::optional<TDialogChoice> Run(const TDialogRequest&) override { return choice_; }

private:
    TDialogChoice choice_;
};

TEST_F(PreviewPrinting, PrinterSetupChoicesReachThePrintedDocument) {
    Open(5);
    TQRPrintDialog::TDialogChoice choice;
    // The choice starts from the first installed printer's names and default mode, then changes
    // orientation, collation and paper source.
    choice.names = device_->installed[0].names;
    choice.mode = device_->installed[0].defaultMode;
    choice.mode.orientation = 2;
    choice.mode.collate = 1;
    choice.mode.defaultSource = 2;
    // Pages 3 to 4 give two sheets; the two copies travel in the printed mode, not as extra
    // sheets.
    choice.range = prPageNums;
    choice.fromPage = 3;
    choice.toPage = 4;
    choice.copies = 2;
    // PrintDialogClass is the factory that the Printer setup button's dialog comes from; TearDown
    // clears it.
    PrintDialogClass = [choice](PrinterDevice& p) { return std::make_unique<AcceptingDialog>(p, choice); };
    QTest::mouseClick(window->PrintSetup, Qt::LeftButton);
    ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(report.Tag, 0);

    QTest::mouseClick(window->Print, Qt::LeftButton);
    ASSERT_EQ(device_->documents.size(), 1u);
    const Document& doc = device_->documents[0];
    EXPECT_EQ(doc.sheets.size(), 2u);
    ASSERT_TRUE(doc.mode.has_value());
    EXPECT_EQ(doc.mode->copies, 2);
    EXPECT_EQ(doc.mode->collate, 1);
    EXPECT_EQ(doc.mode->orientation, 2);
    EXPECT_EQ(doc.mode->defaultSource, 2);
}

class PreviewWithoutPrinter : public PreviewPrinting {
protected:
    void SetUp() override {
        // Set before the base SetUp reads it, so the scripted device has no printer.
        withPrinter_ = false;
        PreviewPrinting::SetUp();
    }
};

TEST_F(PreviewWithoutPrinter, PrintAndPrinterSetupSaySo) {
    Open(2);
    window->PrintClick();
    window->PrintSetupClick();
    // Both actions report the missing printer under their own title, and no document is started.
    EXPECT_EQ(errors, QStringList({QStringLiteral("Print: No printer installed"),
                                   QStringLiteral("Printer setup: No printer installed")}));
    EXPECT_TRUE(device_->documents.empty());
}

}  // namespace
}  // namespace talvik
