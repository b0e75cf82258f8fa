// Foliant through the window system: the preview and the main window run as they do for a user,
// modally, on a private X display with a window manager, and a second thread drives them with real
// keyboard and mouse input (xdotool) while the modal windows run. Results are read from the print
// queue, from the screen, and from the windows' state.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "preview/previewsettings.h"
#include "preview/qrexport.h"
#include "preview/qrprev.h"
#include "preview/qrpreview.h"
#include "preview/qrprgres.h"
#include "preview/qrsearchdlg.h"
#include "reportstore/customreport.h"
#include "reportstore/qrprinter.h"
#include "tests/preview/fixtures.h"
#include "tests/support/cups_server.h"
#include "tests/support/text_report.h"
#include "tests/support/x_session.h"
#include "viewer/unit1.h"

namespace talvik {
namespace {

using namespace std::chrono_literals;
using test::CupsServer;
using test::XSession;

// Runs once before any test, in a fixed order: the print server first, then the X session, then
// the platform variable, which must be set before the QApplication reads it.
class DesktopEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The queue first: Qt Print Support asks CUPS for printers once.
        CupsServer::instance();
        XSession::instance();
        qputenv("QT_QPA_PLATFORM", "xcb");
        // Static because QApplication keeps references to argc and argv for as long as it lives,
        // which here is the whole test run.
        static int argc = 1;
        static char name[] = "desktop_test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        InstallStandardPreview();
        RegisterStandardExportFilters();
    }
};
// Registering at namespace scope makes the environment's SetUp run before the first test. The
// pointer is kept only so that the call runs during static initialisation.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

// The user's side: runs on its own thread while the window thread sits in modal windows, reads
// the windows' state through the window thread and acts through the X server.
class User {
public:
    // Runs fn on the window thread and returns its result.
    template <typename F>
    auto gui(F fn) {
        using R = std::invoke_result_t<F>;
        // A blocking queued call makes the user thread wait until fn has run on the window thread.
        // Calling gui from the window thread itself would deadlock.
        if constexpr (std::is_void_v<R>) {
            QMetaObject::invokeMethod(qApp, fn, Qt::BlockingQueuedConnection);
        } else {
            // The result type must be default constructible. The window thread writes the lambda's
            // return value into result before the blocking call returns.
            R result{};
            QMetaObject::invokeMethod(qApp, fn, Qt::BlockingQueuedConnection, &result);
            return result;
        }
    }

    // Waits until the condition (checked on the window thread) holds; throws after the timeout.
    void waitFor(const std::function<bool()>& condition, const std::string& what,
                 std::chrono::seconds timeout = 30s) {
        // Each round evaluates the condition on the window thread, so widget state is read where
        // it is safe to read. Rounds are 30 ms apart. On timeout the exception reaches
        // RunWithUser, which records it as a test failure.
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!gui(condition)) {
            if (std::chrono::steady_clock::now() > end)
                throw std::runtime_error("timed out waiting for " + what);
            std::this_thread::sleep_for(30ms);
        }
    }

    // The modal window in front once it is one of type W, on screen and given the keyboard by the
    // window manager.
    template <typename W>
    W* waitForModal(const std::string& what) {
        W* found = nullptr;
        waitFor(
            [&] {
                // Only the front modal widget counts. It must be visible and exposed before keys
                // are sent, or the X input would reach whatever window was there before.
                found = qobject_cast<W*>(QApplication::activeModalWidget());
                return found && found->isVisible() && found->windowHandle() &&
                       found->windowHandle()->isExposed();
            },
            what);
        // Keyboard focus is given explicitly, because a new dialog is not always activated by the
        // window manager before the user thread starts typing.
        activate(found);
        return found;
    }

    void activate(QWidget* window) {
        // The window id is read on the window thread, since asking for it may create the native
        // window.
        const WId id = gui([=] { return window->winId(); });
        // The --sync option waits until X reports the window as active. Qt learns of this later,
        // so the following wait checks Qt's own view before any key is sent.
        x.xdotool({"windowactivate", "--sync", std::to_string(id)});
        waitFor([=] { return window->isActiveWindow(); }, "the window to have the keyboard");
    }

    // Clicks the middle of a widget as the pointer would.
    void click(QWidget* widget) {
        // The centre is mapped to screen coordinates on the window thread, because x.click works
        // in root window coordinates.
        const QPoint p = gui([=] { return widget->mapToGlobal(widget->rect().center()); });
        x.click(p.x(), p.y());
    }

    // The screen as it shows the widget now.
    QImage screenshot(QWidget* widget) {
        return gui([=] {
            const QRect r(widget->mapToGlobal(QPoint(0, 0)), widget->size());
            // Grabbing from window 0 copies the region from the root window. The image is
            // therefore what the screen shows, including any window lying on top of the widget.
            return widget->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
        });
    }

    const XSession& x = XSession::instance();
};

// Starts something on the window thread that may run modally (start returns when it closes), lets
// the user act on its own thread meanwhile, and returns once both are done. Whatever the user
// leaves open, also after a failure, is closed, so that a failed test never hangs.
void RunWithUser(const std::function<void()>& start, const std::function<void(User&)>& act) {
    std::atomic<bool> done{false};
    User user;
    // The user's actions run on this thread. Whatever happens in act, the cleanup below still
    // runs, so start can return.
    std::thread userThread([&] {
        try {
            act(user);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        user.gui([] {
            // Closing one modal window can bring another to the front, for example the preview
            // behind a dialog, so this loops. At most 10 rounds, so a window that will not close
            // cannot keep it going forever.
            for (int i = 0; i < 10; ++i) {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal) break;
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        });
        // Atomic because the window thread reads it in the loop below while this thread writes it.
        done = true;
    });
    // start may sit in a modal event loop; that loop also serves the user thread's blocking calls.
    // After start returns, the loop below keeps serving them until the user thread has finished
    // its cleanup; without it, the thread's last gui call would never return and join would hang.
    start();
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    userThread.join();
}

// A report shown in the preview as the viewer shows it: loaded, then previewed modally.
class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The print jobs of each test are told apart by the report's title.
        title = QStringLiteral("desktop-%1-%2")
                    .arg(QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()))
                    .arg(QCoreApplication::applicationPid());
        report.ReportTitle = title;
    }

    void Load(const QString& file) {
        // Each Load builds a new printer. The page takes its orientation from the file just
        // loaded, so a landscape report is not laid out on portrait paper.
        printer = std::make_unique<TQRPrinter>(&report);
        printer->Load(QFile::encodeName(file).toStdString());
        report.SetQRPrinter(printer.get());
        report.Page().SetOrientation(printer->Orientation());
    }

    // The preview, once it is on screen with the keyboard.
    TQRStandardPreview* WaitForPreview(User& user) {
        return user.waitForModal<TQRStandardPreview>("the preview");
    }

    // Ctrl+O, the name typed, Return.
    void LoadByTyping(User& user, const QString& name) {
        // Only types the name and presses Return. Callers wait for the new page count themselves,
        // because loading ends after the dialog closes.
        user.x.key("ctrl+o");
        user.waitForModal<QFileDialog>("the load dialog");
        user.x.type(name.toStdString());
        user.x.key("Return");
    }

    QTemporaryDir dir;
    TQRCustomReport report;
    std::unique_ptr<TQRPrinter> printer;
    QString title;
};

TEST_F(Desktop, CancelInTheProgressWindowStopsThePrintRun) {
    // Both ways a user stops the run: the window's Cancel button, and closing the window.
    for (const bool closeWindow : {false, true}) {
        SCOPED_TRACE(closeWindow ? "closing the window" : "the Cancel button");
        // Each pass gets its own title, so the queue check after the pass matches only that pass's
        // job.
        report.ReportTitle = title + (closeWindow ? "-close" : "-button");
        // Cleared because the first pass leaves it set. Otherwise the second pass's check would
        // pass without any cancelling.
        report.UserCancel = false;
        // 2000 pages make the run long enough that the progress window is on screen when the user
        // acts.
        Load(testing::WriteReport(dir, QStringLiteral("long.qrp"), 2000));
        RunWithUser(
            [&] { printer->PreviewModal(); },
            [&](User& user) {
                TQRStandardPreview* preview = WaitForPreview(user);
                user.click(preview->Print);
                TQRProgressForm* progress = nullptr;
                std::atomic<bool> acted{false};
                QPoint cancel;
                WId window = 0;
                user.waitFor(
                    [&] {
                        // The progress form is not modal, so it is found among the top level
                        // windows instead of through activeModalWidget.
                        for (QWidget* w : QApplication::topLevelWidgets())
                            if (auto* f = dynamic_cast<TQRProgressForm*>(w); f && f->isVisible())
                                progress = f;
                        if (!progress || !progress->windowHandle() || !progress->windowHandle()->isExposed())
                            return false;
                        // Where the button is in its window, wherever the window manager put it.
                        cancel = progress->CancelButton->geometry().center();
                        window = progress->winId();
                        // The run holds between two pages until the user has acted, so
                        // that a fast machine does not finish it first; the input waits
                        // in the X queue for the run's next look at it.
                        QMetaObject::invokeMethod(
                            qApp,
                            [&] {
                                // This lambda runs later on the window thread, between two pages,
                                // and blocks it for at most 30 s until acted is set. Any input
                                // sent meanwhile waits in the X queue until the run looks at it
                                // again.
                                const auto end = std::chrono::steady_clock::now() + 30s;
                                while (!acted && std::chrono::steady_clock::now() < end)
                                    std::this_thread::sleep_for(10ms);
                            },
                            Qt::QueuedConnection);
                        // Returning true ends the wait after the first round that finds the
                        // window, so the holding lambda is posted only once.
                        return true;
                    },
                    "the progress window");
                if (closeWindow) {
                    user.x.xdotool({"windowactivate", "--sync", std::to_string(window)});
                    // Alt+F4 asks the window manager to close the window, the second of the two
                    // ways a user can stop the run.
                    user.x.key("alt+F4");
                } else {
                    // The coordinates are relative to the progress window, so the click lands on
                    // the Cancel button without computing screen positions.
                    user.x.xdotool({"mousemove", "--sync", "--window", std::to_string(window),
                                    std::to_string(cancel.x()), std::to_string(cancel.y()), "click", "1"});
                }
                // Releases the hold on the window thread, so the run moves on and reads the queued
                // input.
                acted = true;
                // The longer timeout allows a slow machine to reach the next page and stop.
                user.waitFor([&] { return !printer->Printer().printing(); }, "the run to end", 120s);
                EXPECT_TRUE(user.gui([&] { return report.UserCancel; }));
                // Escape closes the preview, so PreviewModal returns and RunWithUser can finish.
                user.x.key("Escape");
            });
        // A cancelled run is aborted at the printer: no job reaches the queue.
        for (const test::CupsJob& job : CupsServer::instance().jobs())
            EXPECT_NE(job.title, report.ReportTitle.toStdString());
    }
}

TEST_F(Desktop, CtrlPShowsThePrintDialogAndLoadingResetsTheRange) {
    Load(testing::WriteReport(dir, QStringLiteral("first.qrp"), 5));
    const QString second = testing::WriteReport(dir, QStringLiteral("second.qrp"), 4);
    // A printer setup chose pages 2 to 3 of the first report.
    report.PrinterSettings().FirstPage = 2;
    report.PrinterSettings().LastPage = 3;
    RunWithUser([&] { printer->PreviewModal(); },
                [&](User& user) {
                    TQRStandardPreview* preview = WaitForPreview(user);
                    LoadByTyping(user, second);
                    // A page count of 4 tells that the second report has replaced the 5 page first
                    // one.
                    user.waitFor([&] { return printer->PageCount() == 4; }, "the second report");
                    // The file dialog has closed, so the preview gets the keyboard back before
                    // Ctrl+P is sent.
                    user.activate(preview);
                    user.x.key("ctrl+p");
                    user.waitForModal<QPrintDialog>("the print dialog");
                    // Return accepts the print dialog as it opens, so the page range it offers is
                    // the one that gets printed.
                    user.x.key("Return");
                    user.waitForModal<TQRStandardPreview>("the preview after printing");
                    user.x.key("Escape");
                });
    const test::CupsJob job = CupsServer::instance().waitForJob(title.toStdString());
    ASSERT_EQ(job.state, "completed");
    // A job of 4 pages means the whole second report was printed, so loading reset the range that
    // had been chosen.
    EXPECT_EQ(test::pdfPages(CupsServer::instance().pdfOfJob(job.id)).size(), 4u);
}

// The page numbers a printed PDF shows, in sheet order ("Seite N" on each page).
std::vector<int> PrintedPages(const std::filesystem::path& pdf) {
    std::vector<int> pages;
    const std::string text = test::pdfText(pdf);
    // Collects every match in the order of the text, so a report whose page shows the words twice
    // would list its number twice.
    const std::regex seite("Seite (\\d+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), seite); it != std::sregex_iterator(); ++it)
        pages.push_back(std::stoi((*it)[1]));
    return pages;
}

TEST_F(Desktop, ThePrintDialogsPageChoicesArePrintedAsShown) {
    const QString file = dir.filePath(QStringLiteral("six.qrp"));
    // Six pages, each of which shows its own page number, so the printed PDF tells which pages
    // came out and in what order.
    test::writeTextReport(QFile::encodeName(file).toStdString(), test::pageTexts(6));
    struct Case {
        // A typed list needs the "pages" radio button checked first, or the dialog ignores the
        // text.
        QString pages;  // the page list typed, or empty for all pages
        int pageSet;    // the options tab's page set: 0 all, 1 odd, 2 even
        bool reverse;
        std::vector<int> printed;
    };
    // Each case traced: "2,5" reversed gives 5,2; all pages with the even set gives 2,4,6; "2-5"
    // with the odd set keeps 3 and 5; "1-2,4-6" leaves out only page 3.
    const Case cases[] = {
        {QStringLiteral("2,5"), 0, true, {5, 2}},
        {QString(), 2, false, {2, 4, 6}},
        {QStringLiteral("2-5"), 1, false, {3, 5}},
        {QStringLiteral("1-2,4-6"), 0, false, {1, 2, 4, 5, 6}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages.toStdString() + " set " + std::to_string(c.pageSet) +
                     (c.reverse ? " reverse" : ""));
        // Numbered per case, so that waitForJob finds this case's job and not one from an earlier
        // case.
        report.ReportTitle = title + QString::number(++n);
        Load(file);
        RunWithUser(
            [&] { printer->PreviewModal(); },
            [&](User& user) {
                WaitForPreview(user);
                user.x.key("ctrl+p");
                auto* dialog = user.waitForModal<QPrintDialog>("the print dialog");
                // The dialog's widgets are found by their object names and set directly on the
                // window thread. The keys that follow still go through X.
                user.gui([&] {
                    if (!c.pages.isEmpty()) {
                        dialog->findChild<QRadioButton*>(QStringLiteral("pagesRadioButton"))
                            ->setChecked(true);
                        dialog->findChild<QLineEdit*>(QStringLiteral("pagesLineEdit"))->setText(c.pages);
                    }
                    dialog->findChild<QComboBox*>(QStringLiteral("pageSetCombo"))->setCurrentIndex(c.pageSet);
                    dialog->findChild<QCheckBox*>(QStringLiteral("reverse"))->setChecked(c.reverse);
                });
                user.x.key("Return");
                user.waitForModal<TQRStandardPreview>("the preview after printing");
                user.x.key("Escape");
            });
        const test::CupsJob job = CupsServer::instance().waitForJob(report.ReportTitle.toStdString());
        ASSERT_EQ(job.state, "completed");
        EXPECT_EQ(PrintedPages(CupsServer::instance().pdfOfJob(job.id)), c.printed);
    }
}

TEST_F(Desktop, ANameTypedWithoutItsExtensionLoads) {
    testing::WriteReport(dir, QStringLiteral("Kundenliste.qrp"), 3);
    const QString typed = dir.filePath(QStringLiteral("Kundenliste"));

    // The main window's "Report laden".
    TForm1 form({});
    int pagesShown = 0;
    RunWithUser([&] { form.show(); },
                [&](User& user) {
                    user.waitFor([&] { return form.windowHandle() && form.windowHandle()->isExposed(); },
                                 "the main window");
                    user.activate(&form);
                    user.click(form.Button1);
                    user.waitForModal<QFileDialog>("the open dialog");
                    // The name is typed without .qrp. A preview with 3 pages means the file on
                    // disk was found.
                    user.x.type(typed.toStdString());
                    user.x.key("Return");
                    TQRStandardPreview* preview = WaitForPreview(user);
                    pagesShown = user.gui([=] { return preview->QRPrinter()->PageCount(); });
                    user.x.key("Escape");
                    // Closing the preview is expected to end the main window as well. The check
                    // waits for that before the form is destroyed.
                    user.waitFor([&] { return !form.isVisible(); }, "the main window to close");
                });
    EXPECT_EQ(pagesShown, 3);
    EXPECT_TRUE(form.FatalError().isEmpty()) << form.FatalError().toStdString();

    // The preview's Load.
    Load(testing::WriteReport(dir, QStringLiteral("first.qrp"), 5));
    RunWithUser([&] { printer->PreviewModal(); },
                [&](User& user) {
                    WaitForPreview(user);
                    LoadByTyping(user, typed);
                    user.waitFor([&] { return printer->PageCount() == 3; }, "Kundenliste in the preview");
                    // The preview's title holds the full name with the .qrp extension added to
                    // what was typed.
                    EXPECT_EQ(user.gui([] { return PreviewTitle; }),
                              dir.filePath(QStringLiteral("Kundenliste.qrp")));
                    user.x.key("Escape");
                });
}

// The share of the picture's pixels that are pure white: the page's ground.
double WhiteShare(const QImage& image) {
    qint64 white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) white += image.pixel(x, y) == qRgb(255, 255, 255);
    // The max with 1 avoids dividing by zero for an empty image. The product is taken in 64 bits,
    // so a large image cannot overflow int.
    return double(white) / std::max<qint64>(1, qint64(image.width()) * image.height());
}

TEST_F(Desktop, AFailedLoadClearsThePage) {
    Load(testing::WriteReport(dir, QStringLiteral("first.qrp"), 5));
    QFile damaged(dir.filePath(QStringLiteral("damaged.qrp")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // 300 bytes of 'x' are not a report, so the load must fail.
    damaged.write(QByteArray(300, 'x'));
    damaged.close();
    RunWithUser([&] { printer->PreviewModal(); },
                [&](User& user) {
                    TQRStandardPreview* preview = WaitForPreview(user);
                    // More than 20 % white before the load shows that the page was painted. The
                    // later check needs this to mean anything.
                    EXPECT_GT(WhiteShare(user.screenshot(preview->QRPreview->viewport())), 0.2)
                        << "the page is shown before";
                    LoadByTyping(user, damaged.fileName());
                    user.waitForModal<QMessageBox>("the load error");
                    user.x.key("Return");
                    // After the error box closes, the preview is the modal window in front again.
                    user.waitForModal<TQRStandardPreview>("the preview after the error");
                    user.waitFor([&] { return !preview->QRPreview->PreviewImage()->ImageOK(); }, "no page");
                    const QImage shot = user.screenshot(preview->QRPreview->viewport());
                    // Saved into the test folder, so a failure can be looked at after the run.
                    shot.save(dir.filePath(QStringLiteral("after-failed-load.png")));
                    // Less than 1 % white means no page ground is left on screen after the failed
                    // load.
                    EXPECT_LT(WhiteShare(shot), 0.01) << "a page is still painted";
                    user.x.key("Escape");
                });
}

// The share of the picture's pixels in the marker colours of the search hits.
double MarkedShare(const QImage& image) {
    qint64 marked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts as marked when red is above 200, green above 100 and blue below 140.
            // A plain white page has blue at 255, so its ground never counts.
            marked += c.red() > 200 && c.green() > 100 && c.blue() < 140;
        }
    return double(marked) / std::max<qint64>(1, qint64(image.width()) * image.height());
}

TEST_F(Desktop, SearchShowsItsResultsAndALoadClearsThem) {
    std::vector<QStringList> texts(10, {QStringLiteral("Kunde")});
    // Pages 3 to 8 each get one "Rechnung", and page 5 (index 4) a second one. That makes 7 hits
    // on 6 pages.
    for (int page = 3; page <= 8; ++page) texts[size_t(page - 1)] << QStringLiteral("Rechnung");
    texts[4] << QStringLiteral("Anlage zur Rechnung");
    Load(testing::WriteTextReport(dir, QStringLiteral("texts.qrp"), texts));
    const QString shorter = testing::WriteReport(dir, QStringLiteral("short.qrp"), 3);
    RunWithUser(
        [&] { printer->PreviewModal(); },
        [&](User& user) {
            TQRStandardPreview* preview = WaitForPreview(user);
            user.x.key("ctrl+f");
            user.waitForModal<TSearchDlg>("the search dialog");
            // Typed in lower case while the pages show a capital letter, so a match requires a
            // search that ignores case.
            user.x.type("rechnung");
            user.x.key("Return");
            // The result list is expected to hold 6 entries, one per page with a hit, while the
            // status counts all 7 hits.
            user.waitFor([&] { return preview->SearchResultBox->count() == 6; }, "the results");
            EXPECT_TRUE(user.gui([&] {
                return preview->Tabs->isVisible() &&
                       preview->Tabs->currentWidget() == preview->TabSearchResult;
            }));
            EXPECT_EQ(user.gui([&] { return preview->QRPreview->PageNumber(); }), 3);
            user.waitFor([&] { return preview->StatusPanels[0]->text() == QLatin1String("Treffer 1 von 7"); },
                         "the hits counted");
            const QImage marked = user.screenshot(preview->QRPreview->viewport());
            marked.save(dir.filePath(QStringLiteral("search-hit.png")));
            // A share above 0.05 % of the viewport shows that the first hit is marked on page 3.
            EXPECT_GT(MarkedShare(marked), 0.0005) << "the hit is not marked on the page";

            // F3 and Shift+F3 step through the hits across pages and round the end.
            const struct {
                const char* keys;
                int page;
                const char* status;
            } steps[] = {{"F3", 4, "Treffer 2 von 7"},
                         {"F3", 5, "Treffer 3 von 7"},
                         {"F3", 5, "Treffer 4 von 7"},
                         {"F3", 6, "Treffer 5 von 7"},
                         {"shift+F3 shift+F3", 5, "Treffer 3 von 7"},
                         {"shift+F3 shift+F3 shift+F3", 8, "Treffer 7 von 7"}};
            for (const auto& step : steps) {
                user.x.key(step.keys);
                user.waitFor([&] { return preview->StatusPanels[0]->text() == QLatin1String(step.status); },
                             step.status);
                EXPECT_EQ(user.gui([&] { return preview->QRPreview->PageNumber(); }), step.page)
                    << step.status;
            }

            LoadByTyping(user, shorter);
            user.waitFor([&] { return printer->PageCount() == 3; }, "the shorter report");
            // Loading another report must empty the result list and the search text.
            EXPECT_EQ(user.gui([&] { return preview->SearchResultBox->count(); }), 0);
            EXPECT_TRUE(user.gui([&] { return preview->SearchTextLabel->text(); }).isEmpty());
            user.x.key("Escape");
        });
}

TEST_F(Desktop, ZoomAndSidewaysScrollFollowTheDesktopsKeysAndWheel) {
    Load(testing::WriteReport(dir, QStringLiteral("wide.qrp"), 3));
    RunWithUser(
        [&] { printer->PreviewModal(); },
        [&](User& user) {
            TQRStandardPreview* preview = WaitForPreview(user);
            // Starts from a zoom of 100 %, so every step in the table is exactly 10 % away from
            // the one before.
            user.click(preview->Zoom100);
            const QPoint middle = user.gui(
                [=] { return preview->QRPreview->mapToGlobal(preview->QRPreview->rect().center()); });
            // The pointer is put over the page, so the wheel events below go to the preview.
            user.x.xdotool({"mousemove", "--sync", std::to_string(middle.x()), std::to_string(middle.y())});
            // Wheel button 4 turns away from the user, 5 towards; 6 and 7 are the tilt.
            const auto wheel = [&](const char* modifier, const char* button) {
                // The modifier is pressed, clicked with and released in one xdotool call, so it
                // cannot stay down if a later step fails.
                if (*modifier)
                    user.x.xdotool({"keydown", modifier, "click", button, "keyup", modifier});
                else
                    user.x.xdotool({"click", button});
            };
            // Traced: plus and equal both zoom in by 10, to 110 and 120. Minus and Ctrl+wheel down
            // go back by 10. "Right Right Left" moves net one step, from 1 to 2. Tilt buttons 7
            // and 6 move sideways like Shift with the wheel.
            const struct {
                std::function<void()> act;
                const char* what;
                int zoom;
                int sideways;  // in line steps
            } steps[] = {
                {[&] { user.x.key("ctrl+plus"); }, "ctrl+plus", 110, 0},
                {[&] { user.x.key("ctrl+equal"); }, "ctrl+equal", 120, 0},
                {[&] { user.x.key("ctrl+minus"); }, "ctrl+minus", 110, 0},
                {[&] { wheel("ctrl", "4"); }, "ctrl+wheel up", 120, 0},
                {[&] { wheel("ctrl", "5"); }, "ctrl+wheel down", 110, 0},
                {[&] { user.x.key("Right"); }, "Right", 110, 1},
                {[&] { user.x.key("Right Right Left"); }, "Right Right Left", 110, 2},
                {[&] { wheel("shift", "5"); }, "shift+wheel down", 110, 3},
                {[&] { wheel("shift", "4"); }, "shift+wheel up", 110, 2},
                {[&] { wheel("", "7"); }, "tilt right", 110, 3},
                {[&] { wheel("", "6"); }, "tilt left", 110, 2},
            };
            // The position is compared in units of the horizontal increment, read once, so the
            // test does not depend on how large a line step is in pixels.
            const int step = user.gui([=] { return preview->QRPreview->HorzIncrement(); });
            for (const auto& s : steps) {
                s.act();
                // A short timeout, since each key or wheel click should act almost at once.
                user.waitFor(
                    [&] {
                        return preview->QRPreview->Zoom() == s.zoom &&
                               preview->QRPreview->HorzPosition() == s.sideways * step;
                    },
                    std::string("zoom and position after ") + s.what, 5s);
                // Status panel 3 must show the zoom the view has.
                EXPECT_EQ(user.gui([=] { return preview->StatusPanels[3]->text(); }),
                          QStringLiteral("Zoom %1%").arg(s.zoom))
                    << s.what;
                // Sideways turns neither page nor scroll down.
                EXPECT_EQ(user.gui([=] { return preview->QRPreview->PageNumber(); }), 1) << s.what;
                EXPECT_EQ(user.gui([=] { return preview->QRPreview->VertPosition(); }), 0) << s.what;
            }
            user.x.key("Escape");
        });
}

// The window's outer rectangle on the screen as the window manager shows it: the client area from
// xwininfo, widened by the frame openbox reports.
QRect OuterGeometry(User& user, QWidget* window) {
    const std::string id = std::to_string(user.gui([=] { return window->winId(); }));
    // xwininfo gives the client area: its absolute upper-left corner, its width and its height.
    const std::string info = user.x.output({"xwininfo", "-id", id});
    const auto number = [&](const std::string& text, const std::string& label) {
        std::smatch m;
        if (!std::regex_search(text, m, std::regex(label + R"(\s*(-?\d+))")))
            throw std::runtime_error("no " + label + " in " + text);
        return std::stoi(m[1]);
    };
    // The frame extents come in the order left, right, top, bottom. With extents 1, 1, 20, 1, a
    // client at (151, 140) of size 618x429 gives the outer rectangle (150, 120, 620, 450).
    const std::string frame = user.x.output({"xprop", "-id", id, "_NET_FRAME_EXTENTS"});
    std::smatch m;
    if (!std::regex_search(frame, m, std::regex(R"(= (\d+), (\d+), (\d+), (\d+))")))
        throw std::runtime_error("no frame in " + frame);
    const int left = std::stoi(m[1]), right = std::stoi(m[2]), top = std::stoi(m[3]),
              bottom = std::stoi(m[4]);
    return QRect(number(info, "Absolute upper-left X:") - left, number(info, "Absolute upper-left Y:") - top,
                 number(info, "Width:") + left + right, number(info, "Height:") + top + bottom);
}

std::string WindowName(User& user, QWidget* window) {
    const std::string id = std::to_string(user.gui([=] { return window->winId(); }));
    // Returns the whole xprop line, with the name in quotes. Callers therefore search for the
    // quoted title.
    return user.x.output({"xprop", "-id", id, "_NET_WM_NAME"});
}

// Foliant itself, started on a file, with its own settings in a private file.
TEST_F(Desktop, TheViewerRemembersItsWindowAndRecentFilesAndTakesADroppedReport) {
    QSettings settings(dir.filePath(QStringLiteral("foliant.conf")), QSettings::IniFormat);
    // Points the settings to a private file, so the user's own settings are neither read nor
    // changed. It is reset at the end, before the settings object goes out of scope.
    PreviewSettings = &settings;
    const QString kunden = testing::WriteReport(dir, QStringLiteral("Kundenliste.qrp"), 3);
    const QString other = testing::WriteReport(dir, QStringLiteral("Andere.qrp"), 5);
    const QRect moved(150, 120, 620, 450);
    QRect left;
    {
        // A scope of its own, so the first viewer is destroyed before the second one starts.
        TForm1 form({kunden});
        RunWithUser([&] { form.show(); },
                    [&](User& user) {
                        TQRStandardPreview* preview = WaitForPreview(user);
                        EXPECT_NE(WindowName(user, preview).find("\"Report Preview : Kundenliste.qrp\""),
                                  std::string::npos)
                            << WindowName(user, preview);
                        // The first time at the designed outer size.
                        user.waitFor([&] { return preview->frameGeometry().size() == QSize(500, 500); },
                                     "the designed size");
                        EXPECT_EQ(OuterGeometry(user, preview).size(), QSize(500, 500));
                        const std::string id = std::to_string(user.gui([=] { return preview->winId(); }));
                        // Resized and then moved to a rectangle different from the designed one,
                        // so that remembering it can be told apart from starting at the default.
                        user.x.xdotool({"windowsize", "--sync", id, std::to_string(moved.width()),
                                        std::to_string(moved.height())});
                        user.x.xdotool({"windowmove", "--sync", id, std::to_string(moved.x()),
                                        std::to_string(moved.y())});
                        user.waitFor([&] { return preview->pos() != QPoint(0, 0); }, "the window moved");
                        // Kept as the window manager shows it; the second viewer must open at
                        // exactly this rectangle.
                        left = OuterGeometry(user, preview);
                        user.x.key("Escape");
                        user.waitFor([&] { return !form.isVisible(); }, "the viewer to end");
                    });
    }
    // If the size had not changed, the check in the second viewer would pass without anything
    // having been remembered.
    ASSERT_NE(left.size(), QSize(500, 500));
    {
        // Started on the other file, so the recent list holds both names, the newer one first.
        TForm1 form({other});
        RunWithUser(
            [&] { form.show(); },
            [&](User& user) {
                TQRStandardPreview* preview = WaitForPreview(user);
                // Where and as large as the user left it.
                EXPECT_EQ(OuterGeometry(user, preview), left);
                // The load dialog offers the files opened before, the newest first.
                user.x.key("ctrl+o");
                auto* dialog = user.waitForModal<QFileDialog>("the load dialog");
                QComboBox* recent =
                    user.gui([=] { return dialog->findChild<QComboBox*>(QStringLiteral("recentFiles")); });
                ASSERT_NE(recent, nullptr);
                // Entries 1 and 2 are the files opened before, the newest first; entry 0 is not
                // checked.
                EXPECT_EQ(user.gui([=] { return recent->itemData(1).toString(); }), other);
                EXPECT_EQ(user.gui([=] { return recent->itemData(2).toString(); }), kunden);
                user.click(recent);
                user.waitFor([=] { return recent->view()->isVisible(); }, "the recent files");
                // Two Down presses choose entry 2, the first report, and Return closes the list.
                // The next Return accepts the dialog.
                user.x.key("Down Down Return");
                user.waitFor([=] { return !recent->view()->isVisible(); }, "the choice");
                user.x.key("Return");
                user.waitFor([&] { return preview->QRPrinter()->PageCount() == 3; }, "Kundenliste loaded");
                user.waitFor(
                    [&] { return preview->windowTitle().endsWith(QLatin1String(": Kundenliste.qrp")); },
                    "the title naming Kundenliste");

                // A report file dropped on the page replaces the one shown.
                user.gui([&] {
                    // The drag and drop events are built and sent straight to the preview on the
                    // window thread. The enter event must be accepted, or a drop would not follow
                    // it.
                    QMimeData data;
                    data.setUrls({QUrl::fromLocalFile(other)});
                    QWidget* target = preview->QRPreview->viewport();
                    const QPointF at = target->mapTo(preview, QPointF(target->rect().center()));
                    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                                          Qt::NoModifier);
                    QApplication::sendEvent(preview, &enter);
                    EXPECT_TRUE(enter.isAccepted());
                    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(preview, &drop);
                    EXPECT_TRUE(drop.isAccepted());
                });
                user.waitFor([&] { return preview->QRPrinter()->PageCount() == 5; }, "the dropped report");
                EXPECT_NE(WindowName(user, preview).find("\"Report Preview : Andere.qrp\""),
                          std::string::npos);

                // Save offers the report's folder and name, and PDF once; Return writes the PDF.
                user.x.key("ctrl+s");
                auto* save = user.waitForModal<QFileDialog>("the save dialog");
                EXPECT_EQ(user.gui([=] {
                    // The type list offers exactly two entries, so PDF appears once in it.
                    return save->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->count();
                }),
                          2);
                // Return accepts the offered folder and name. A file named after the report with
                // the .PDF extension is expected in the report's folder.
                user.x.key("Return");
                user.waitForModal<TQRStandardPreview>("the preview after saving");
                QFile written(dir.filePath(QStringLiteral("Andere.PDF")));
                // The first four bytes must be "%PDF", the start of every PDF file.
                EXPECT_TRUE(written.open(QIODevice::ReadOnly) && written.read(4) == "%PDF");
                user.x.key("Escape");
                user.waitFor([&] { return !form.isVisible(); }, "the viewer to end");
            });
    }
    // Reset before settings goes out of scope, so the global never points to a destroyed object.
    PreviewSettings = nullptr;
}

}  // namespace
}  // namespace talvik
