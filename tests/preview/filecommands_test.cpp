// The preview window's Save and Load commands, driven through their dialogs' results.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "platform/metafile/textboxes.h"
#include "preview/qrexport.h"
#include "preview/qrfilecommands.h"
#include "preview/qrprev.h"
#include "reportstore/qrprinter.h"
#include "tests/preview/fixtures.h"

namespace talvik {
namespace {

using testing::EnsureApplication;
using testing::WriteReport;
using testing::WriteTextReport;

// Runs a program and returns its standard output; empty when it cannot run.
QString Output(const QString& program, const QStringList& args) {
    // Waits up to 30 seconds. A program that cannot start, times out or exits non-zero gives an
    // empty string, so the checks that use it fail instead of hanging.
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Takes the number after "Pages:", which is six characters, from pdfinfo's output, or returns -1
// when no such line exists or pdfinfo cannot run.
int PdfPages(const QString& path) {
    const QString info = Output(QStringLiteral("pdfinfo"), {path});
    for (const QString& line : info.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

// Gives an empty array when the file cannot be opened, so comparisons against it fail instead of
// throwing.
QByteArray Slurp(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test starts from a two-page text report in r.qrp, loaded into a printer and shown in a
// preview window. Messages go into `messages` instead of a dialog, and the seen* fields record
// what the last file dialog showed.
class FileCommands : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        // Registers the export filters, so Save offers the PDF filter beside the QRP file.
        RegisterStandardExportFilters();
        ASSERT_TRUE(dir.isValid());
        Open(WriteTextReport(dir, QStringLiteral("r.qrp"),
                             {{QStringLiteral("Rechnung")}, {QStringLiteral("Seite zwei")}}));
    }

    void TearDown() override {
        if (window) {
            window->ExitClick();
            // Carries out deferred deletions now, while the printer and report the window uses
            // still exist. The QPointer is null if the window was already gone.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The order matters. The printer loads the file, the report is tied to the printer and takes
    // its orientation, and only then is the preview created on that printer.
    void Open(const QString& path) {
        printer = std::make_unique<TQRPrinter>(&report);
        printer->Load(QFile::encodeName(path).toStdString());
        report.SetQRPrinter(printer.get());
        report.Page().SetOrientation(printer->Orientation());
        window = TQRStandardPreview::CreatePreview(nullptr, printer.get());
        window->ShowError = [this](const QString&, const QString& text) { messages << text; };
        window->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // The next file dialog: the name typed and the filter entry chosen (1-based); cancels
    // without a name.
    void Answer(const QString& name, int entry = 1) {
        // Records the dialog's title, filters, directory and prefilled name before choosing. An
        // empty name returns false, which acts as Cancel. An entry outside the filter list selects
        // an empty filter name.
        window->RunFileDialog = [this, name, entry](QFileDialog& d) {
            seenTitle = d.windowTitle();
            seenFilters = d.nameFilters();
            seenDirectory = d.directory().absolutePath();
            // "fileNameEdit" is the object name of the name field inside QFileDialog's own widget,
            // and this is the only way to read the prefilled name.
            if (auto* edit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) seenName = edit->text();
            if (name.isEmpty()) return false;
            d.selectNameFilter(d.nameFilters().value(entry - 1));
            d.selectFile(name);
            return true;
        };
    }

    QTemporaryDir dir;
    TQRCustomReport report;
    std::unique_ptr<TQRPrinter> printer;
    QPointer<TQRStandardPreview> window;
    QStringList messages;
    QString seenTitle, seenName, seenDirectory;
    QStringList seenFilters;
};

TEST_F(FileCommands, SaveDialogOffersThePdfFilterOnceAndTheReportFile) {
    // The dialog is cancelled, so this test only looks at what it offered. r.qrp must stay the
    // folder's only file.
    Answer(QString());
    window->SaveClick();
    EXPECT_EQ(seenTitle, QStringLiteral("Save report"));
    EXPECT_EQ(seenFilters, QStringList({QStringLiteral("PDF document (*.PDF)"),
                                        QStringLiteral("QRP report file(*.QRP)")}));
    // A report whose file the window was not told: the default type's pattern.
    EXPECT_EQ(seenName, QStringLiteral("*.PDF"));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).contains(QStringLiteral("r.qrp")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(FileCommands, SaveDialogOpensBesideTheLoadedReportUnderItsName) {
    QTemporaryDir other;
    const QString loaded =
        WriteTextReport(other, QStringLiteral("Kundenliste.2024.qrp"), {{QStringLiteral("A")}});
    // Loading a file makes it the window's report file, and PreviewFileName shows which one that
    // is.
    Answer(loaded);
    window->LoadClick();
    ASSERT_EQ(PreviewFileName, loaded);
    Answer(QString());
    window->SaveClick();
    EXPECT_EQ(seenDirectory, QFileInfo(other.path()).absoluteFilePath());
    // Only the last suffix is replaced, so "Kundenliste.2024.qrp" is offered as
    // "Kundenliste.2024.PDF" in the loaded file's folder.
    EXPECT_EQ(seenName, QStringLiteral("Kundenliste.2024.PDF"));
    // Saved as PDF under that name without typing one.
    Answer(QFileInfo(loaded).dir().filePath(seenName));
    window->SaveClick();
    EXPECT_TRUE(Slurp(other.filePath(QStringLiteral("Kundenliste.2024.PDF"))).startsWith("%PDF"));
}

// A name typed without an extension takes the chosen filter's extension: "a" with entry 2 becomes
// a.QRP, and "b" with entry 1 becomes b.PDF. A known extension typed in any case wins over the
// filter, so d.qrp is saved as QRP under entry 1. An unknown or empty extension only gives a
// message.
TEST_F(FileCommands, SaveNamesAndTypes) {
    enum Kind { Qrp, Pdf, None };
    struct Case {
        const char* typed;
        int entry;
        const char* written;  // the file that must exist afterwards, or none
        Kind kind;
        const char* message;
    };
    const Case cases[] = {
        {"a", 2, "a.QRP", Qrp, nullptr},
        {"b", 1, "b.PDF", Pdf, nullptr},
        {"d.qrp", 1, "d.qrp", Qrp, nullptr},
        {"E.Qrp", 1, "E.Qrp", Qrp, nullptr},
        {"f.pdf", 2, "f.pdf", Pdf, nullptr},
        {"g.", 2, nullptr, None, "No export filter for . files - nothing saved."},
        {"h.xyz", 2, nullptr, None, "No export filter for .XYZ files - nothing saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        // The listing taken before the save proves that a refused save wrote nothing.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        Answer(dir.filePath(QString::fromLatin1(c.typed)), c.entry);
        window->SaveClick();
        EXPECT_EQ(messages, c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
        if (!c.written) {
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
            continue;
        }
        const QString path = dir.filePath(QString::fromLatin1(c.written));
        ASSERT_TRUE(QFileInfo(path).isFile());
        // A QRP file is checked by loading it back with its two pages, and a PDF file by its
        // header.
        if (c.kind == Qrp) {
            TQRPrinter back;
            back.Load(QFile::encodeName(path).toStdString());
            EXPECT_EQ(back.PageCount(), 2);
        } else {
            EXPECT_TRUE(Slurp(path).startsWith("%PDF"));
        }
    }
}

// The boxes that mark search hits on the page, checked against an independent reader: the page
// written as PDF by the export, then the words' boxes as poppler's pdftotext finds them, in points
// from the page's top left corner.
TEST(SearchHitBoxes, LieWhereAPdfReaderFindsTheWords) {
    EnsureApplication();
    QTemporaryDir dir;
    const QString report =
        WriteTextReport(dir, QStringLiteral("boxes.qrp"),
                        {{QStringLiteral("Kunde Meier"), QStringLiteral("Anlage zur Rechnung")}});
    TQRPrinter printer;
    printer.Load(QFile::encodeName(report).toStdString());
    const QString pdf = dir.filePath(QStringLiteral("boxes.pdf"));
    TQRPDFExportFilter().ExportReport(printer, QFile::encodeName(pdf).toStdString());
    const std::unique_ptr<Metafile> page = printer.GetPage(1);
    ASSERT_TRUE(page);
    const SizeMm mm = page->sizeMm();
    // Converts the page size from millimetres to points at 72 per inch. A 210 mm width becomes 210
    // / 25.4 * 72, about 595.3 points.
    const QRectF points(0, 0, mm.width / 25.4 * 72, mm.height / 25.4 * 72);
    const QString words =
        Output(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // Captures 1 to 4 are xMin, yMin, xMax and yMax of one word, and capture 5 is its text.
    const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (const QString& text :
         {QStringLiteral("Meier"), QStringLiteral("Rechnung"), QStringLiteral("Kunde")}) {
        SCOPED_TRACE(text.toStdString());
        QRectF found;
        // When a word occurs more than once, the last match wins. Each word checked here appears
        // once in the report.
        for (auto it = word.globalMatch(words); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.captured(5) == text)
                found = QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                               QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        }
        ASSERT_FALSE(found.isNull()) << words.toStdString();
        const std::vector<QPolygonF> boxes = TextMatchBoxes(*page, text, true, points);
        // Exactly one box is expected for each word.
        ASSERT_EQ(boxes.size(), 1u);
        const QRectF box = boxes.front().boundingRect();
        // Within a point: the reader ends a word at its last glyph's width, the page at its
        // advance, which is a little wider for some letters.
        EXPECT_NEAR(box.left(), found.left(), 1.0);
        EXPECT_NEAR(box.right(), found.right(), 1.0);
        EXPECT_NEAR(box.top(), found.top(), 1.0);
        EXPECT_NEAR(box.bottom(), found.bottom(), 1.0);
    }
}

TEST_F(FileCommands, PdfHasAPagePerReportPageAndSearchableText) {
    // Typing "out" with entry 1 (PDF) saves out.PDF.
    Answer(dir.filePath(QStringLiteral("out")), 1);
    window->SaveClick();
    const QString pdf = dir.filePath(QStringLiteral("out.PDF"));
    ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(PdfPages(pdf), 2);
    const QString page2 =
        Output(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"),
                                             QStringLiteral("2"), pdf, QStringLiteral("-")});
    // Glyphs are placed one by one at the page's own advances, so a reader may see gaps within
    // words; the letters are what counts.
    const QString letters = QString(page2).remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(letters.contains(QStringLiteral("Seitezwei"))) << page2.toStdString();
    // Page 2 alone is extracted, so page 1's text must not appear in it.
    EXPECT_FALSE(letters.contains(QStringLiteral("Rechnung")));
}

TEST_F(FileCommands, ReadOnlyTargetsAreRefusedAndKept) {
    const QString readOnly = dir.filePath(QStringLiteral("keep.QRP"));
    {
        QFile f(readOnly);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // Mode 0444 makes the file read-only for everyone.
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    // Typed in full, and typed without the extension that entry 2 adds: saving would replace the
    // file either way.
    for (const QString& typed : {readOnly, dir.filePath(QStringLiteral("keep"))}) {
        SCOPED_TRACE(typed.toStdString());
        messages.clear();
        Answer(typed, 2);
        window->SaveClick();
        EXPECT_EQ(messages, QStringList{QStringLiteral("The file is read-only or in use - save abandoned.")});
        EXPECT_EQ(Slurp(readOnly), QByteArray("old"));
    }
}

// ConfirmReplace is asked once, with the full path. Refusing keeps the old bytes, and agreeing
// writes a two-page QRP, chosen by the typed .qrp even though entry 1 is the PDF filter.
TEST_F(FileCommands, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
    const QString path = dir.filePath(QStringLiteral("old.qrp"));
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree ? "replace" : "keep");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        QStringList asked;
        window->ConfirmReplace = [&](const QString& name) {
            asked << name;
            return agree;
        };
        Answer(path, 1);
        window->SaveClick();
        EXPECT_EQ(asked, QStringList{path});
        EXPECT_TRUE(messages.isEmpty());
        if (agree) {
            TQRPrinter back;
            back.Load(QFile::encodeName(path).toStdString());
            EXPECT_EQ(back.PageCount(), 2);
        } else {
            EXPECT_EQ(Slurp(path), QByteArray("old"));
        }
    }
}

TEST_F(FileCommands, TheLoadedReportIsSavedOverItsOwnFileWithoutAQuestion) {
    const QString path = dir.filePath(QStringLiteral("r.qrp"));
    window->RunFileDialog = [&](QFileDialog& d) {
        d.selectFile(path);
        return true;
    };
    window->LoadClick();
    // After the load the window title holds the path of the loaded file.
    ASSERT_EQ(PreviewTitle, path);
    bool asked = false;
    // Records any call. Save must not ask at all when the target is the loaded report itself.
    window->ConfirmReplace = [&](const QString&) { return asked = true; };
    Answer(path, 2);
    window->SaveClick();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(messages.isEmpty());
}

// A process that holds a lock on a file until it is told to go.
class LockHolder {
public:
    enum Kind { Flock, PosixRecord, OpenFileDescription };

    LockHolder(const QString& path, Kind kind) {
        int ready[2], go[2];
        // If a pipe cannot be made, no child exists and locked() stays false.
        if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
        const QByteArray name = QFile::encodeName(path);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            const int fd = ::open(name.constData(), O_RDWR);
            // The zeroed struct gives l_start and l_len of 0, which covers the whole file, and an
            // l_pid of 0, which F_OFD_SETLK requires.
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            bool ok = fd >= 0;
            if (ok && kind == Flock) ok = ::flock(fd, LOCK_EX) == 0;
            if (ok && kind == PosixRecord) ok = ::fcntl(fd, F_SETLK, &lock) == 0;
            if (ok && kind == OpenFileDescription) ok = ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
            const char c = ok ? '1' : '0';
            // _exit ends the child without running the parent's exit handlers or flushing its
            // copied buffers.
            if (::write(ready[1], &c, 1) != 1) ::_exit(1);
            char wait;
            (void)!::read(go[0], &wait, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        go_ = go[1];
        char c = '0';
        // If the fork failed, the parent's read sees end of file, because it closed the write end,
        // and locked_ stays false.
        locked_ = ::read(ready[0], &c, 1) == 1 && c == '1';
        ::close(ready[0]);
    }
    ~LockHolder() { Release(); }
    bool locked() const { return locked_; }
    // Closing `go` lets the child exit, and waitpid reaps it. Both handles are reset, so a second
    // Release (the destructor's) does nothing.
    void Release() {
        if (go_ >= 0) ::close(go_);
        go_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool locked_ = false;
};

// A missing file and an unlocked file are not locked, but a folder counts as locked because it
// cannot be saved over. Each of the three lock kinds must be seen, and checking again after
// release shows the probe left no lock behind.
TEST_F(FileCommands, FileIsLocked) {
    const QString path = dir.filePath(QStringLiteral("x.qrp"));
    EXPECT_FALSE(FileIsLocked(path));  // no such file
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(FileIsLocked(path));
    EXPECT_TRUE(FileIsLocked(dir.path()));  // a folder is no file to save over
    for (LockHolder::Kind kind :
         {LockHolder::Flock, LockHolder::PosixRecord, LockHolder::OpenFileDescription}) {
        SCOPED_TRACE(int(kind));
        LockHolder holder(path, kind);
        ASSERT_TRUE(holder.locked());
        EXPECT_TRUE(FileIsLocked(path));
        holder.Release();
        EXPECT_FALSE(FileIsLocked(path));  // and the probe left no lock behind
    }
}

TEST_F(FileCommands, SaveOverAFileLockedByAnotherProcessIsRefused) {
    const QString path = dir.filePath(QStringLiteral("held.qrp"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("held");
    }
    // The flock is held by a separate process, so the save meets it as a lock from outside.
    LockHolder holder(path, LockHolder::Flock);
    ASSERT_TRUE(holder.locked());
    Answer(path, 2);
    window->SaveClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("The file is read-only or in use - save abandoned.")});
    EXPECT_EQ(Slurp(path), QByteArray("held"));
}

// Zoom 80 is set before the load and must survive it. The landscape report has 3 pages of 297 by
// 210.
TEST_F(FileCommands, LoadReplacesAPortraitReportByALandscapeOneKeepingTheZoom) {
    window->QRPreview->SetZoom(80);
    window->QRPreview->UpdateZoom();
    const int portraitThumbHeight = window->ThumbDrawHeight();
    const QString landscape = WriteReport(dir, QStringLiteral("land.qrp"), 3, 297, 210);
    Answer(landscape);
    window->LoadClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(seenTitle, QStringLiteral("Load report"));
    EXPECT_EQ(seenFilters, QStringList{QStringLiteral("QRP report file (*.QRP)")});
    EXPECT_EQ(printer->PageCount(), 3);
    EXPECT_EQ(printer->Orientation(), poLandscape);
    EXPECT_EQ(report.Page().Orientation(), poLandscape);
    EXPECT_EQ(window->QRPreview->Zoom(), 80);
    EXPECT_GT(window->QRPreview->PreviewImage()->width(), window->QRPreview->PreviewImage()->height());
    // At the kept zoom the landscape page is wider than the control: it can be scrolled to.
    QApplication::processEvents();
    EXPECT_GT(window->QRPreview->PreviewImage()->width(), window->QRPreview->width());
    EXPECT_GT(window->QRPreview->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(window->QRPreview->horizontalScrollBar()->isVisible());
    // Landscape thumbnails are lower than the portrait ones, and wider than they are high.
    EXPECT_LT(window->ThumbDrawHeight(), portraitThumbHeight);
    EXPECT_LT(window->ThumbDrawHeight(), window->ThumbDrawWidth());
    EXPECT_EQ(window->ThumbGrid->rowCount(), 3);
    EXPECT_EQ(window->ThumbGrid->currentRow(), 0);
    EXPECT_EQ(window->QRPreview->PageNumber(), 1);
    EXPECT_EQ(window->StatusPanels[1]->text(), QStringLiteral("Page 1 of 3"));
    EXPECT_EQ(window->StatusPanels[2]->text(), landscape);
    // The title bar names the file now shown.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Report Preview : ") + QFileInfo(landscape).fileName());
    EXPECT_TRUE(ReportFileLoaded);
}

TEST_F(FileCommands, LoadOfAMissingOrDamagedFileLeavesAUsableWindow) {
    // Loading a missing file only gives a message and keeps the two pages already shown.
    Answer(dir.filePath(QStringLiteral("missing.qrp")));
    window->LoadClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("File does not exist")});
    EXPECT_EQ(printer->PageCount(), 2);  // nothing was touched

    const QString damaged = dir.filePath(QStringLiteral("damaged.qrp"));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 300 bytes of 'x' are no report. The load empties the printer to 0 pages but leaves the
        // window open: Load stays enabled and the commands that need pages are disabled.
        f.write(QByteArray(300, 'x'));
    }
    messages.clear();
    Answer(damaged);
    window->LoadClick();
    ASSERT_EQ(messages.size(), 1);
    ASSERT_TRUE(window);
    EXPECT_EQ(printer->PageCount(), 0);
    EXPECT_EQ(window->ThumbGrid->rowCount(), 0);
    EXPECT_EQ(window->StatusPanels[1]->text(), QStringLiteral("Page 1 of 0"));
    EXPECT_TRUE(window->LoadReport->isEnabled());
    for (QToolButton* b : {window->SaveReport, window->Print, window->FindButton, window->copybutton})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    window->NextPageClick();  // nothing to page through, and no crash

    messages.clear();
    // A good file afterwards brings the pages back and enables Save again.
    Answer(WriteReport(dir, QStringLiteral("good.qrp"), 4));
    window->LoadClick();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(printer->PageCount(), 4);
    EXPECT_TRUE(window->SaveReport->isEnabled());
}

TEST_F(FileCommands, LoadFindsATypedNameWhateverTheCaseOfItsExtension) {
    const QString path = WriteReport(dir, QStringLiteral("bericht.qrp"), 5);
    // "bericht" is typed without its extension and is found as bericht.qrp.
    Answer(dir.filePath(QStringLiteral("bericht")));
    window->LoadClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(printer->PageCount(), 5);
    EXPECT_EQ(window->StatusPanels[2]->text(), path);
}

// Only a name without an extension is resolved, and only the extension's case is free. When both
// bericht-style spellings exist, "both" resolves to both.QRP. "plain" exists as typed and stays as
// it is. "dot." already has a suffix, so it is left alone. "LOWER" finds nothing because the base
// name must match exactly.
TEST(ResolveTypedName, FindsTheDefaultExtensionInAnyCase) {
    QTemporaryDir dir;
    for (const char* name : {"lower.qrp", "Mixed.Qrp", "both.qrp", "both.QRP", "plain", "dot.qrp"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        const char* typed;
        const char* resolved;
    };
    for (const Case& c : {Case{"lower", "lower.qrp"}, Case{"Mixed", "Mixed.Qrp"}, Case{"both", "both.QRP"},
                          Case{"plain", "plain"}, Case{"none", "none"}, Case{"lower.pdf", "lower.pdf"},
                          Case{"dot.", "dot."}, Case{"LOWER", "LOWER"}}) {
        EXPECT_EQ(ResolveTypedName(dir.filePath(QString::fromLatin1(c.typed)), QStringLiteral("QRP")),
                  dir.filePath(QString::fromLatin1(c.resolved)))
            << c.typed;
    }
}

TEST(OpenDialog, AcceptsANameTypedWithoutItsExtension) {
    EnsureApplication();
    QTemporaryDir dir;
    const QString path = WriteReport(dir, QStringLiteral("bericht.qrp"), 1);
    // The filter string lists description and pattern separated by '|'. The last argument is the
    // extension that names typed without one are resolved against.
    TQROpenDialog dialog(nullptr, QStringLiteral("Load report"),
                         QStringLiteral("QRP report file (*.QRP)|*.QRP"), QStringLiteral("QRP"));
    dialog.setDirectory(dir.path());
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("bericht"));
    // accept() resolves the typed name, so the dialog is accepted with the full path of the
    // existing file.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedFiles(), QStringList{path});
}

// Each description|pattern pair becomes one Qt name filter. A description without its pattern in
// parentheses gets " (pattern)" appended, as ".PDF" does, while one that already contains it is
// kept. A string without '|' gives no filters.
TEST(QtNameFilters, MapsThePairsOfAFilterString) {
    EXPECT_EQ(
        QtNameFilters(QStringLiteral(".PDF|*.PDF|QRP report file(*.QRP)|*.QRP|PDF document (*.PDF)|*.PDF")),
        QStringList({QStringLiteral(".PDF (*.PDF)"), QStringLiteral("QRP report file(*.QRP)"),
                     QStringLiteral("PDF document (*.PDF)")}));
    EXPECT_EQ(QtNameFilters(QStringLiteral("Only a name")), QStringList());
}

}  // namespace
}  // namespace talvik
