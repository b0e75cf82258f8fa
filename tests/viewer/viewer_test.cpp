/*
 * Drives the viewer's main window and report handler inside the test process, and the built viewer
 * program as a child process. Start builds a TForm1 from command-line style arguments, shows it
 * and waits briefly so start-up can run. When a SeenPreview is passed, CloseWhenOpen polls every
 * 10 ms for a visible standard preview, records what it shows, and closes it through its exit
 * action. The tests then check whether the window keeps waiting, closes after viewing, or records
 * a fatal error, and how the handler's printer behaves across failed and repeated loads.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "preview/qrprev.h"
#include "tests/preview/fixtures.h"
#include "viewer/qrphandler.h"
#include "viewer/unit1.h"

namespace talvik {
namespace {

using testing::EnsureApplication;
using testing::WriteReport;

// What the preview looked like while it was open.
struct SeenPreview {
    bool opened = false;
    bool mainWindowVisible = false;
    int pageCount = 0;
    QSize image;
};

// Only visible previews count, so a preview that has already closed reads as none.
TQRStandardPreview* OpenPreview() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<TQRStandardPreview*>(w); p && p->isVisible()) return p;
    return nullptr;
}

// Closes the preview as soon as it is open, noting what it showed.
void CloseWhenOpen(SeenPreview* seen, QWidget* mainWindow) {
    // The timer re-arms itself with no limit until a preview appears; seen and mainWindow are
    // captured by pointer, so they must outlive the polling.
    QTimer::singleShot(10, [seen, mainWindow] {
        TQRStandardPreview* p = OpenPreview();
        if (!p) {
            CloseWhenOpen(seen, mainWindow);
            return;
        }
        seen->opened = true;
        seen->mainWindowVisible = mainWindow->isVisible();
        // -1 marks a preview with no printer, which keeps it apart from a printer with zero pages.
        seen->pageCount = p->QRPrinter() ? p->QRPrinter()->PageCount() : -1;
        seen->image = p->QRPreview->PreviewImage()->size();
        p->ExitClick();
    });
}

class Viewer : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        InstallStandardPreview();
        ASSERT_TRUE(dir.isValid());
    }

    // Shows the main window with the given arguments and lets start-up run.
    std::unique_ptr<TForm1> Start(const QStringList& args, SeenPreview* seen = nullptr) {
        auto form = std::make_unique<TForm1>(args);
        // The watcher is armed before show so that it is already polling when start-up opens the
        // preview.
        if (seen) CloseWhenOpen(seen, form.get());
        form->show();
        // Start-up runs from the event loop once the window is shown.
        QTest::qWait(50);
        return form;
    }

    QTemporaryDir dir;
};

TEST_F(Viewer, WithoutUsableArgumentTheWindowWaits) {
    const QString folder = dir.path();
    const QString missing = dir.filePath("missing.qrp");
    // None of these must start viewing: no argument, a folder, or a path that does not exist.
    for (const QStringList& args : {QStringList{}, QStringList{folder}, QStringList{missing}}) {
        auto form = Start(args);
        EXPECT_TRUE(form->isVisible()) << args.join(' ').toStdString();
        EXPECT_FALSE(form->Viewed());
        EXPECT_TRUE(form->FatalError().isEmpty());
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Talviks QRP Viewer"));
        EXPECT_EQ(form->Button1->text(), QStringLiteral("Report laden"));
        EXPECT_EQ(form->size(), QSize(317, 56));
    }
}

TEST_F(Viewer, ValidFileOpensThePreviewAtOnceAndEndsTheProgram) {
    const QString file = WriteReport(dir, "report.qrp", 4);
    SeenPreview seen;
    auto form = Start({file, QStringLiteral("second-argument-is-ignored")}, &seen);
    // QTRY_ macros keep the event loop running until the condition holds or the wait times out.
    QTRY_VERIFY(form->Viewed());
    QTRY_VERIFY(!form->isVisible());
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ(seen.pageCount, 4);
    EXPECT_TRUE(form->FatalError().isEmpty());
    EXPECT_EQ(OpenPreview(), nullptr);
}

TEST_F(Viewer, FilesOpenInTheOrientationOfTheirFirstPage) {
    const struct {
        int w, h;
        bool landscape;
    } cases[] = {{297, 210, true}, {210, 297, false}};
    for (const auto& c : cases) {
        const QString file = WriteReport(dir, QStringLiteral("o%1.qrp").arg(c.w), 2, c.w, c.h);
        SeenPreview seen;
        auto form = Start({file}, &seen);
        QTRY_VERIFY(!form->isVisible());
        ASSERT_TRUE(seen.opened);
        EXPECT_EQ(seen.image.width() > seen.image.height(), c.landscape) << c.w;
    }
}

TEST_F(Viewer, FileThatIsNoReportEndsTheProgramWithItsError) {
    const QString file = dir.filePath("broken.qrp");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a report file");
    f.close();
    auto form = Start({file});
    QTRY_VERIFY(!form->isVisible());
    EXPECT_TRUE(form->Viewed());
    EXPECT_FALSE(form->FatalError().isEmpty());
    EXPECT_EQ(OpenPreview(), nullptr);
}

TEST_F(Viewer, CancelledDialogKeepsWaitingAndTheButtonWorksAgain) {
    auto form = Start({});
    int asked = 0;
    // The stub stands in for the open dialog and returns an empty string, which acts as a cancel;
    // both clicks must reach it.
    form->OpenDialog1 = [&](QWidget*) {
        ++asked;
        return QString();
    };
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->Viewed());
}

TEST_F(Viewer, DialogChoiceIsViewedWithoutCheckingThatItExists) {
    auto form = Start({});
    // The chosen path does not exist, but clicking views it directly, so the window closes and the
    // fatal error is set.
    form->OpenDialog1 = [&](QWidget*) { return dir.filePath("gone.qrp"); };
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->FatalError().isEmpty());
}

TEST_F(Viewer, HandlerKeepsItsPrinterAfterAFailedLoadAndReplacesItOnANewName) {
    const QString good = WriteReport(dir, "good.qrp", 3);
    TQRPHandler handler;
    EXPECT_EQ(handler.QRPrinter(), nullptr);
    // Even when the load throws, the handler must already own a printer in ready status, and its
    // report must share that same printer.
    EXPECT_THROW(handler.SetFilename(dir.filePath("none.qrp")), std::exception);
    ASSERT_NE(handler.QRPrinter(), nullptr);
    EXPECT_EQ(handler.Report()->QRPrinter(), handler.QRPrinter());
    EXPECT_EQ(handler.QRPrinter()->Status(), mpReady);
    handler.SetFilename(good);
    EXPECT_EQ(handler.Filename(), good);
    EXPECT_EQ(handler.QRPrinter()->PageCount(), 3);
    TQRPrinter* same = handler.QRPrinter();
    handler.SetFilename(good);  // the same name again: nothing happens
    EXPECT_EQ(handler.QRPrinter(), same);
}

TEST(FoliantCommandLine, OnlyTheFirstArgumentCanAskForHelp) {
    QProcess help;
    // With --help first, the usage is printed and the program exits 0, even though a report name
    // follows.
    help.start(QStringLiteral(FOLIANT_PATH), {QStringLiteral("--help"), QStringLiteral("r.qrp")});
    ASSERT_TRUE(help.waitForFinished(30000));
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_TRUE(help.readAllStandardOutput().startsWith("usage: foliant"));

    // A report named first is viewed (here: a missing one, so the main window waits for the
    // open dialog) instead of the usage being printed.
    QProcess view;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window start without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    view.setProcessEnvironment(env);
    view.start(QStringLiteral(FOLIANT_PATH), {QStringLiteral("missing.qrp"), QStringLiteral("--help")});
    ASSERT_TRUE(view.waitForStarted());
    // Still running after 1.5 s shows that it is waiting with its window; it must print no usage,
    // and it is then killed.
    EXPECT_FALSE(view.waitForFinished(1500));
    EXPECT_EQ(view.readAllStandardOutput(), QByteArray());
    view.kill();
    view.waitForFinished();
}

}  // namespace
}  // namespace talvik
