// Printing stored pages on the scripted printer: which sheets a run draws and where, the progress
// it reports, cancelling, a page that cannot be read, and the printer setup's use of the dialog.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <algorithm>

#include "platform/core/error.h"
#include "printer_fixtures.h"
#include "reportstore/customreport.h"
#include "reportstore/qrprinter.h"
#include "reportstore/qrprnsu.h"
#include "tests/support/text_report.h"

using namespace talvik;
using talvik::testing::laser;
using talvik::testing::ScopedPrinter;
using talvik::testing::TempDir;

namespace {

using Document = ScriptedPrinter::Document;

// A progress window that records the progress values it is sent and can cancel the run when one
// arrives.
class RecordingProgress : public TQRProgressWindow {
public:
    struct Log {
        std::vector<int> values;
        int created = 0, hidden = 0, destroyed = 0;
        int cancelAt = -1;  // progress value at which the user clicks Cancel
    };

    RecordingProgress(Log& log, TQRPrinter* printer) : window_(log, printer), log_(log) { ++log.created; }
    ~RecordingProgress() override { ++log_.destroyed; }
    QObject* Window() override { return &window_; }
    void Hide() override { ++log_.hidden; }

private:
    class Window : public QObject {
    public:
        Window(Log& log, TQRPrinter* printer) : log_(log), printer_(printer) {}
        bool event(QEvent* e) override {
            if (!TQRMessageEvent::isQRMessage(e)) return QObject::event(e);
            const auto* m = static_cast<TQRMessageEvent*>(e);
            if (m->message() == CM_QRPROGRESSUPDATE) {
                log_.values.push_back(printer_->Progress());
                if (printer_->Progress() == log_.cancelAt) printer_->Cancel();
            }
            return true;
        }

    private:
        Log& log_;
        TQRPrinter* printer_;
    } window_;
    Log& log_;
};

// The text each sheet of a document carries is not visible in a QPicture; the box that fills
// each page is: its bounding rectangle is where the page was drawn.
QRect drawnRect(const QPicture& sheet) {
    return sheet.boundingRect();
}

class Printing : public ::testing::Test {
protected:
    void SetUp() override {
        ProgressFormClass = [this](TQRPrinter* p) {
            return std::make_unique<RecordingProgress>(progress, p);
        };
    }
    void TearDown() override {
        ProgressFormClass = nullptr;
        PrintDialogClass = nullptr;
    }

    // A printer object for the report, loaded with pages pages.
    std::unique_ptr<TQRPrinter> load(int pages, TQRCustomReport* report) {
        const std::string file = dir.file("r.qrp");
        test::writeTextReport(file, test::pageTexts(pages));
        auto printer = std::make_unique<TQRPrinter>(report);
        if (report) report->SetQRPrinter(printer.get());
        printer->Load(file);
        printer->SetTitle(QStringLiteral("Abrechnung"));
        return printer;
    }

    ScopedPrinter device{{laser()}};
    TempDir dir;
    RecordingProgress::Log progress;
};

TEST_F(Printing, PrintRangeChoosesTheSheets) {
    struct Case {
        int first, last;
        int sheets;  // 0: no document reaches the printer
    };
    const Case cases[] = {
        {0, 0, 5},  {2, 4, 3}, {0, 2, 2}, {4, 0, 2}, {3, 3, 1}, {4, 2, 0},  // first after last: nothing
        {3, 99, 3},  // beyond the stored pages: up to the last page, no blank sheets
        {7, 9, 0},   // wholly beyond: nothing
        {-2, 1, 1},
    };
    TQRCustomReport report;
    auto printer = load(5, &report);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last));
        device->documents.clear();
        report.PrinterSettings().FirstPage = c.first;
        report.PrinterSettings().LastPage = c.last;
        printer->Print();
        if (c.sheets == 0) {
            EXPECT_TRUE(device->documents.empty());
            continue;
        }
        ASSERT_EQ(device->documents.size(), 1u);
        const Document& doc = device->documents[0];
        EXPECT_EQ(doc.state, Document::Ended);
        EXPECT_EQ(doc.title, QStringLiteral("Abrechnung"));
        EXPECT_EQ(doc.sheets.size(), size_t(c.sheets));
        EXPECT_EQ(printer->FirstPage(), c.first);
        EXPECT_EQ(printer->LastPage(), c.last);
    }
    EXPECT_EQ(printer->Status(), mpFinished);
}

TEST_F(Printing, ProgressIsPostedPerPageAndTheWindowGoesAfterTheRun) {
    TQRCustomReport report;
    auto printer = load(5, &report);
    QObject preview;
    printer->SetClient(&preview);
    report.PrinterSettings().FirstPage = 2;
    report.PrinterSettings().LastPage = 4;
    printer->Print();
    EXPECT_EQ(progress.values, (std::vector<int>{33, 67, 100}));
    EXPECT_EQ(progress.created, 1);
    EXPECT_EQ(progress.hidden, 1);
    EXPECT_EQ(progress.destroyed, 1);
    EXPECT_EQ(printer->Client(), &preview);  // the window that showed the report before
    EXPECT_EQ(printer->PageNumber(), 4);

    // Without progress display the report asks for no window and no value is reported.
    report.ShowProgress = false;
    progress.values.clear();
    printer->Print();
    EXPECT_TRUE(progress.values.empty());
    EXPECT_EQ(progress.created, 1);
    EXPECT_EQ(device->documents.size(), 2u);
}

TEST_F(Printing, CancelAbortsTheJobAfterThePageInHandAndTheNextRunPrintsAll) {
    struct Case {
        const char* name;
        int pages;
        int cancelWhileDrawing;  // sheet during which Cancel is set, or 0
        int cancelAtProgress;    // progress value at which the window's Cancel is clicked, or -1
        size_t sheets;           // sheets drawn before the job was aborted
    };
    const Case cases[] = {
        {"during page 2 of 5", 5, 2, -1, 2},
        // The click reaches the run before page 3, which is then not drawn.
        {"from the progress window at page 2 of 5", 5, 0, 40, 2},
        {"during the last page", 3, 3, -1, 3},
        // Pages are read ahead of the one drawn; those read but not drawn are dropped.
        {"during page 2 of 40", 40, 2, -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->documents.clear();
        TQRCustomReport report;
        auto printer = load(c.pages, &report);
        progress.cancelAt = c.cancelAtProgress;
        device->onDraw = [&](int sheet) {
            if (sheet == c.cancelWhileDrawing) printer->Cancel();
        };
        printer->Print();
        ASSERT_EQ(device->documents.size(), 1u);
        EXPECT_EQ(device->documents[0].state, Document::Aborted);
        EXPECT_EQ(device->documents[0].sheets.size(), c.sheets);
        EXPECT_EQ(device->lastJob(), 0);
        EXPECT_EQ(progress.hidden, progress.destroyed);

        device->onDraw = nullptr;
        progress.cancelAt = -1;
        printer->Print();
        ASSERT_EQ(device->documents.size(), 2u);
        EXPECT_EQ(device->documents[1].state, Document::Ended);
        EXPECT_EQ(device->documents[1].sheets.size(), size_t(c.pages));
    }
}

TEST_F(Printing, PrintWhileARunTakesEventsIsIgnored) {
    // A second click on Print while the progress window takes events must not abort the run
    // in hand and start another one on top of it.
    TQRCustomReport report;
    auto printer = load(3, &report);
    bool clicked = false;
    device->onDraw = [&](int sheet) {
        if (sheet != 1 || clicked) return;
        clicked = true;
        printer->Print();
    };
    EXPECT_NO_THROW(printer->Print());
    ASSERT_EQ(device->documents.size(), 1u);
    EXPECT_EQ(device->documents[0].state, Document::Ended);
    EXPECT_EQ(device->documents[0].sheets.size(), 3u);
}

TEST_F(Printing, PageThatCannotBeReadEndsTheDocumentWithThePagesBeforeIt) {
    struct Case {
        int pages, broken;
    };
    // The second case's broken page lies beyond the pages read ahead when the run starts.
    for (const Case c : {Case{5, 3}, Case{40, 33}}) {
        SCOPED_TRACE(c.broken);
        device->documents.clear();
        progress = {};
        const std::string file = dir.file("damaged.qrp");
        test::writeTextReport(file, test::pageTexts(c.pages));
        // Break the page's metafile signature.
        std::vector<uint8_t> bytes = talvik::testing::fileBytes(file);
        const uint8_t signature[] = {' ', 'E', 'M', 'F'};
        auto at = bytes.begin();
        for (int n = 0; n < c.broken; ++n)
            at = std::search(n ? at + 1 : at, bytes.end(), signature, signature + 4);
        ASSERT_NE(at, bytes.end());
        *at = 'X';
        talvik::testing::writeBytes(file, bytes);

        TQRCustomReport report;
        TQRPrinter printer(&report);
        printer.Load(file);
        EXPECT_THROW(printer.Print(), Error);
        EXPECT_EQ(printer.PageNumber(), c.broken);
        ASSERT_EQ(device->documents.size(), 1u);
        EXPECT_EQ(device->documents[0].state, Document::Ended);
        EXPECT_EQ(device->documents[0].sheets.size(), size_t(c.broken - 1));  // no blank sheet for it
        EXPECT_EQ(progress.destroyed, 1);

        // When the broken page is the range's first, no sheet is done and nothing is handed over.
        report.PrinterSettings().FirstPage = c.broken;
        EXPECT_THROW(printer.Print(), Error);
        ASSERT_EQ(device->documents.size(), 2u);
        EXPECT_EQ(device->documents[1].state, Document::Aborted);
        EXPECT_EQ(device->lastJob(), 0);
    }
}

TEST_F(Printing, NothingIsPrintedWithoutPagesPrinterOrDocument) {
    TQRCustomReport report;
    TQRPrinter empty(&report);
    empty.Print();  // mpReady
    EXPECT_TRUE(device->documents.empty());

    auto printer = load(2, &report);
    device->refuseDocuments = true;
    printer->Print();
    EXPECT_TRUE(device->documents.empty());
    EXPECT_EQ(progress.created, 0);

    ScopedPrinter none{{}};
    TQRPrinter noPrinter(&report);
    noPrinter.Load(dir.file("r.qrp"));
    EXPECT_FALSE(noPrinter.PrinterOK());
    noPrinter.Print();  // returns quietly, as callers rely on
}

TEST_F(Printing, SettingsAreAppliedBeforeTheDocumentBegins) {
    TQRCustomReport report;
    auto printer = load(1, &report);
    printer->SetCopies(3);
    printer->SetCollate(1);
    printer->SetOrientation(poLandscape);
    printer->Print();
    ASSERT_EQ(device->documents.size(), 1u);
    const DeviceMode mode = *device->documents[0].mode;
    EXPECT_EQ(mode.copies, 3);
    EXPECT_EQ(mode.collate, 1);
    EXPECT_EQ(mode.orientation, 2);
}

// Where the page lands: the whole sheet, shifted by the printer's unprintable margins.
TEST_F(Printing, PageCoversTheSheetShiftedByThePhysicalOffsets) {
    struct Case {
        const char* name;
        int dpi, offsetPx;
        int pageWidth, pageLength;  // 0.1 mm
        QRect expected;
    };
    const Case cases[] = {
        // 600 dpi, offsets 100 px = 42 (0.1 mm): left -round(42 * 600 / 254) = -99,
        // right round((2100 - 42) * 600 / 254) = 4861, bottom round((2970 - 42) * 600 / 254) = 6917.
        {"offsets", 600, 100, 2100, 2970, QRect(QPoint(-99, -99), QPoint(4860, 6916))},
        {"no offsets", 600, 0, 2100, 2970, QRect(0, 0, 4961, 7016)},
        // 127 dpi: 2101 * 0.5 = 1050.5 and 2971 * 0.5 = 1485.5 go to the even neighbours.
        {"halves to even", 127, 0, 2101, 2971, QRect(0, 0, 1050, 1486)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrinter::Printer p = laser();
        p.caps.logPixelsX = p.caps.logPixelsY = c.dpi;
        p.caps.physicalOffsetX = p.caps.physicalOffsetY = c.offsetPx;
        ScopedPrinter scoped{{p}};
        TQRCustomReport report;
        report.Page().SetUnits(TQRUnit::Native);
        report.Page().SetWidth(c.pageWidth);
        report.Page().SetLength(c.pageLength);
        report.Page().SetUnits(TQRUnit::MM);  // the run reads the page in 0.1 mm whatever its unit
        auto printer = load(1, &report);
        printer->Print();
        ASSERT_EQ(scoped->documents.size(), 1u);
        EXPECT_EQ(drawnRect(scoped->documents[0].sheets[0]), c.expected);
        EXPECT_EQ(report.Page().Units(), TQRUnit::MM);
    }
}

TEST_F(Printing, WithoutAReportThePageFillsThePrintableArea) {
    auto printer = load(1, nullptr);
    printer->Print();
    ASSERT_EQ(device->documents.size(), 1u);
    EXPECT_EQ(drawnRect(device->documents[0].sheets[0]), QRect(0, 0, 4760, 6816));
    EXPECT_EQ(progress.created, 0);  // no report, no progress display
}

// A print dialog whose user gives the answer a test scripts.
class ScriptedDialog : public TQRPrintDialog {
public:
    ScriptedDialog(PrinterDevice& printer, std::optional<TDialogChoice> answer, TDialogRequest& seen)
        : TQRPrintDialog(printer), answer_(std::move(answer)), seen_(seen) {}

protected:
    std::optional<TDialogChoice> Run(const TDialogRequest& request) override {
        seen_ = request;
        return answer_;
    }

private:
    std::optional<TDialogChoice> answer_;
    TQRPrintDialog::TDialogRequest& seen_;
};

class PrinterSetup : public Printing {
protected:
    // The user picks printer index `index` with this mode change, range and copies.
    void answer(std::optional<TQRPrintDialog::TDialogChoice> choice) {
        PrintDialogClass = [this, choice](PrinterDevice& printer) {
            return std::make_unique<ScriptedDialog>(printer, choice, seen);
        };
    }
    TQRPrintDialog::TDialogChoice choice(TPrintRange range, int from, int to, int copies = 1) {
        TQRPrintDialog::TDialogChoice c;
        c.names = device->installed[0].names;
        c.mode = device->installed[0].defaultMode;
        c.range = range;
        c.fromPage = from;
        c.toPage = to;
        c.copies = copies;
        return c;
    }
    TQRPrintDialog::TDialogRequest seen;
};

TEST_F(PrinterSetup, RangeButtonsSetTheReportsPrintRange) {
    struct Case {
        TPrintRange range;
        int from, to;
        int first, last;
    };
    const Case cases[] = {
        {prAllPages, 1, 5, 0, 0},
        {prPageNums, 3, 3, 3, 3},
        {prSelection, 2, 4, 0, 0},
    };
    TQRCustomReport report;
    auto printer = load(5, &report);
    for (const Case& c : cases) {
        answer(choice(c.range, c.from, c.to));
        report.PrinterSetup();
        EXPECT_EQ(report.Tag, 0);
        EXPECT_EQ(report.PrinterSettings().FirstPage, c.first);
        EXPECT_EQ(report.PrinterSettings().LastPage, c.last);
        EXPECT_EQ(report.UserPrinterSettings().FirstPage, c.from);
        EXPECT_EQ(report.UserPrinterSettings().LastPage, c.to);
    }
    // The dialog offered the loaded report's pages, page numbers only, with the warning.
    EXPECT_EQ(seen.minPage, 1);
    EXPECT_EQ(seen.maxPage, 5);
    EXPECT_EQ(seen.fromPage, 1);
    EXPECT_EQ(seen.toPage, 5);
    EXPECT_EQ(seen.options, unsigned(poPageNums | poWarning));
}

TEST_F(PrinterSetup, WithoutFinishedPagesAnyPageNumberIsOffered) {
    TQRCustomReport report;
    TQRPrinter printer(&report);
    report.SetQRPrinter(&printer);
    answer(choice(prAllPages, 0, 0));
    report.PrinterSetup();
    EXPECT_EQ(seen.minPage, 0);
    EXPECT_EQ(seen.maxPage, 9999);
    EXPECT_EQ(seen.fromPage, 0);
    EXPECT_EQ(seen.toPage, 0);
}

TEST_F(PrinterSetup, CancelLeavesTheReportAsItWas) {
    TQRCustomReport report;
    auto printer = load(5, &report);
    report.PrinterSettings().FirstPage = 2;
    report.PrinterSettings().Copies = 4;
    answer(std::nullopt);
    report.PrinterSetup();
    EXPECT_EQ(report.Tag, 1);
    EXPECT_EQ(report.PrinterSettings().FirstPage, 2);
    EXPECT_EQ(report.PrinterSettings().Copies, 4);
    EXPECT_EQ(seen.copies, 4);  // the dialog started from the report's copies
    EXPECT_TRUE(device->selections.empty());
}

TEST_F(PrinterSetup, DeviceChoiceReachesTheReportAndThePrinter) {
    ScriptedPrinter::Printer second = laser();
    second.names.device = QStringLiteral("Buero");
    device->installed.push_back(second);
    TQRCustomReport report;
    auto printer = load(5, &report);

    TQRPrintDialog::TDialogChoice c = choice(prPageNums, 2, 3, 1);
    c.names = second.names;
    c.mode.copies = 3;  // one copy in the dialog, three kept by the driver
    c.mode.orientation = 2;
    c.mode.duplex = 2;
    c.mode.collate = 1;
    c.mode.defaultSource = 257;  // a driver's own numbering of the first source
    answer(c);
    report.PrinterSetup();

    EXPECT_EQ(device->printerIndex(), 1);
    ASSERT_FALSE(device->selections.empty());
    EXPECT_EQ(device->selections.back().names.device, QStringLiteral("Buero"));
    EXPECT_EQ(report.PrinterSettings().Copies, 3);
    EXPECT_EQ(report.PrinterSettings().PrinterIndex, 1);
    EXPECT_EQ(report.Page().Orientation(), poLandscape);
    const TQRReportPrinterSettings& u = report.UserPrinterSettings();
    EXPECT_EQ(u.Copies, 3);
    EXPECT_EQ(u.OutputBin, TQRBin::First);
    EXPECT_EQ(u.CustomBinCode, 257);
    EXPECT_EQ(u.ExtendedDuplex, 2);
    EXPECT_TRUE(u.Duplex);
    EXPECT_EQ(u.Collate, 1);
    EXPECT_EQ(u.Orientation, poLandscape);
    EXPECT_EQ(u.PrinterIndex, 1);
}

TEST_F(PrinterSetup, PaperSourceWithoutAMatchKeepsTheReportsBin) {
    TQRCustomReport report;
    auto printer = load(1, &report);
    report.PrinterSettings().OutputBin = TQRBin::Lower;
    TQRPrintDialog::TDialogChoice c = choice(prAllPages, 1, 1);
    c.mode.defaultSource = 15;
    answer(c);
    report.PrinterSetup();
    EXPECT_EQ(report.UserPrinterSettings().OutputBin, TQRBin::Lower);
}

TEST_F(PrinterSetup, NoPrinterInstalledIsSaid) {
    ScopedPrinter none{{}};
    TQRCustomReport report;
    answer(choice(prAllPages, 0, 0));
    try {
        report.PrinterSetup();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "No printer installed");
    }
}

}  // namespace
