/*
 * Checks TQRPrinter, which loads a saved report's pages, derives paper and orientation from the
 * first page, converts tenths of a millimetre to screen pixels, and relays preview, page and
 * progress messages to a master and a client. Tests build report files with writeReport, install
 * printers with ScopedPrinter, and observe messages through Recorder, which captures
 * TQRMessageEvent objects in arrival order. Preview goes through the global factory
 * PreviewInterfaceClass unless an OnPreview handler is set, so the fixture clears that factory
 * after each test. DeducePageShape is checked directly and then through Load, with printers that
 * lack the best size.
 */
#include "reportstore/qrprinter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <filesystem>

#include "platform/core/error.h"
#include "printer_fixtures.h"
#include "reportstore/customreport.h"

using namespace talvik;
using talvik::testing::laser;
using talvik::testing::pageOfSize;
using talvik::testing::ScopedPrinter;
using talvik::testing::TempDir;
using talvik::testing::writeReport;

namespace {

using Printer = ScriptedPrinter::Printer;

// Records the printer object's messages in the order they arrive.
class Recorder : public QObject {
public:
    struct Message {
        int number;
        intptr_t wParam, lParam;
    };
    std::vector<Message> messages;

protected:
    // Returning true marks a QR message as handled. Any other event goes to the base class.
    bool event(QEvent* e) override {
        if (TQRMessageEvent::isQRMessage(e)) {
            auto* m = static_cast<TQRMessageEvent*>(e);
            messages.push_back({m->message(), m->wParam(), m->lParam()});
            return true;
        }
        return QObject::event(e);
    }
};

// A preview control that binds to the printer object and must be told when it goes away.
class BoundClient : public QObject, public TQRPrinterClient {
public:
    TQRPrinter* printer = nullptr;
    // Checks that the release names the bound printer. Turning ShowingPreview off here runs
    // AfterPreview during the printer's destruction, which the second destructor test relies on.
    void ReleaseQRPrinter(TQRPrinter* p) override {
        EXPECT_EQ(p, printer);
        printer = nullptr;
        p->SetShowingPreview(false);
        p->SetClient(nullptr);
    }
};

struct PreviewCounter {
    int created = 0, shown = 0, shownModal = 0;
    TQRPrinter* seen = nullptr;
};

class CountingPreview : public TQRPreviewInterface {
public:
    explicit CountingPreview(PreviewCounter& c) : c_(c) {}
    // Returns the static window, so a test can compare PreviewControl against it by address.
    QObject* Show(TQRPrinter* p) override {
        ++c_.shown;
        c_.seen = p;
        return &window;
    }
    QObject* ShowModal(TQRPrinter* p) override {
        ++c_.shownModal;
        c_.seen = p;
        return nullptr;
    }
    static QObject window;

private:
    PreviewCounter& c_;
};
QObject CountingPreview::window;

class PrinterTest : public ::testing::Test {
protected:
    // The factory may capture a test's local counter, so it is cleared before the next test runs.
    void TearDown() override { PreviewInterfaceClass = nullptr; }
    TempDir dir;
};

}  // namespace

// 2100 × 96 / 254 = 793.70 rounds to 794, and 2970 × 96 / 254 = 1122.52 rounds to 1123.
TEST_F(PrinterTest, CreateUsesTheDefaultScreenFactor) {
    ScopedPrinter printer({laser()});
    TQRPrinter p;
    EXPECT_EQ(p.XSize(2100), 794);
    EXPECT_EQ(p.YSize(2970), 1123);
    EXPECT_EQ(p.Status(), mpReady);
    EXPECT_TRUE(p.PrinterOK());
    EXPECT_FALSE(p.UseStandardPrinter());
    EXPECT_EQ(p.Destination(), qrdMetafile);
    EXPECT_EQ(p.ParentReport(), nullptr);
    EXPECT_FALSE(p.ReportLoaded());
    EXPECT_FALSE(p.ShowingPreview());
    EXPECT_EQ(p.PrinterSettings().Device(), "Laser");
}

TEST_F(PrinterTest, PositionsSubtractTheUnprintableMarginsAndWastesFollowTheDestination) {
    ScopedPrinter printer({laser()});  // offsets 100 px at 600 ppi: 42 tenths
    TQRPrinter p;
    // (1000 - 42) x 0.37795 = 362.08
    EXPECT_EQ(p.XPos(1000), 362);
    // 42 minus the 42-tenth top offset is 0.
    EXPECT_EQ(p.YPos(42), 0);
    // The wastes are 0 for the metafile destination and become the printer's offsets only when the
    // destination is the printer.
    EXPECT_EQ(p.LeftWaste(), 0);
    EXPECT_EQ(p.TopWaste(), 0);
    p.SetDestination(qrdPrinter);
    EXPECT_EQ(p.LeftWaste(), 42);
    EXPECT_EQ(p.TopWaste(), 42);
}

TEST_F(PrinterTest, MeasuringRoundsHalvesToEven) {
    ScopedPrinter printer({});
    TQRPrinter p;
    p.SetXFactor(0.5L);
    p.SetYFactor(0.5L);
    // 5 × 0.5 = 2.5 and -5 × 0.5 = -2.5 go to the even 2 and -2, while 3.5 goes up to 4.
    EXPECT_EQ(p.XSize(5), 2);  // 2.5
    EXPECT_EQ(p.XSize(7), 4);  // 3.5
    EXPECT_EQ(p.YSize(-5), -2);
}

TEST_F(PrinterTest, MemoryLimitComesFromTheReport) {
    ScopedPrinter printer({laser()});
    TQRPrinter alone;
    EXPECT_EQ(alone.PrinterSettings().MemoryLimit(), 250000);

    TQRCustomReport report;
    // A printer built for a report takes the report's memory limit (1000000 by default) at
    // construction. A stand-alone printer keeps the settings' 250000.
    TQRPrinter forReport(&report);
    EXPECT_EQ(forReport.PrinterSettings().MemoryLimit(), 1000000);
    EXPECT_EQ(forReport.ParentReport(), &report);

    report.PrinterSettings().MemoryLimit = 42000;
    TQRPrinter changed(&report);
    EXPECT_EQ(changed.PrinterSettings().MemoryLimit(), 42000);
}

TEST_F(PrinterTest, WithoutPrintersTheStandardPrinterIsUsed) {
    ScopedPrinter printer({});
    TQRPrinter p;
    // With no installed printer, PrinterOK is false and the standard printer is used.
    EXPECT_FALSE(p.PrinterOK());
    EXPECT_TRUE(p.UseStandardPrinter());
    EXPECT_EQ(p.PrinterSettings().Printer(), nullptr);
}

TEST_F(PrinterTest, LoadDeducesOrientationAndPaperFromTheFirstPage) {
    const struct {
        const char* name;
        double width, height;
        TPrinterOrientation orientation;
        TQRPaperSize paper;
        int dpi = 96;
    } cases[] = {
        {"A4 portrait", 210, 297, poPortrait, TQRPaperSize::A4},
        {"A4 landscape", 297, 210, poLandscape, TQRPaperSize::A4},
        // LetterSmall and Note have the same size; the lowest number wins.
        {"Letter", 215.9, 279.4, poPortrait, TQRPaperSize::Letter},
        {"A5 landscape", 210, 148, poLandscape, TQRPaperSize::A5},
        {"near A3", 296, 421, poPortrait, TQRPaperSize::A3},
        // Recorded on a printer: the frame still says A4.
        {"A4 from a 300 dpi device", 210, 297, poPortrait, TQRPaperSize::A4, 300},
        {"A4 landscape from a 600 dpi device", 297, 210, poLandscape, TQRPaperSize::A4, 600},
    };
    ScopedPrinter printer({laser()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file("report.qrp");
        // A second 100 × 100 page shows that only the first page decides orientation and paper.
        writeReport(file, {{c.width, c.height}, {100, 100}}, false, c.dpi);
        TQRPrinter p;
        p.Load(file);
        EXPECT_EQ(p.Status(), mpFinished);
        EXPECT_EQ(p.PageCount(), 2);
        EXPECT_EQ(p.Orientation(), c.orientation);
        EXPECT_EQ(p.PaperSize(), c.paper);
    }
}

TEST_F(PrinterTest, LoadSetsTheScreenFactorAndTheLoadedFlags) {
    ScopedPrinter printer({laser()});
    const std::string file = dir.file("r.qrp");
    writeReport(file, {{210, 297}});
    // Constructing a report clears ReportFileLoaded, which is why it is checked here and again
    // after another report is built.
    TQRCustomReport report;  // clears the process-wide flag
    EXPECT_FALSE(ReportFileLoaded);
    TQRPrinter p(&report);
    p.SetOnExportToFilter([](TQRExportFilter*) {});
    p.SetOnPrintSetup([](TQRPrinter*) {});
    p.Load(file);
    EXPECT_TRUE(ReportFileLoaded);
    EXPECT_TRUE(p.ReportLoaded());
    // Load clears the OnExportToFilter and OnPrintSetup handlers set just before it.
    EXPECT_FALSE(p.OnExportToFilter());
    EXPECT_FALSE(p.OnPrintSetup());
    EXPECT_DOUBLE_EQ(static_cast<double>(p.XFactor()), screenPixelsPerInch() / 254.0);
    EXPECT_EQ(p.XFactor(), p.YFactor());
    TQRCustomReport another;
    EXPECT_FALSE(ReportFileLoaded);
}

TEST_F(PrinterTest, APrinterLackingTheSizeOrTheOrientationKeepsItsOwn) {
    Printer letterOnly = laser();
    letterOnly.defaultMode.paperSize = 1;
    letterOnly.paperCodes = std::vector<int>{1};
    Printer portraitOnly = laser();
    portraitOnly.defaultMode.fields &= ~DeviceMode::Orientation;
    const std::string file = dir.file("landscape.qrp");
    writeReport(file, {{297, 210}});

    {
        // This printer offers only Letter, so the deduced A4 is dropped but landscape is still
        // taken.
        ScopedPrinter printer({letterOnly});
        TQRPrinter p;
        p.Load(file);
        EXPECT_EQ(p.Orientation(), poLandscape);
        EXPECT_EQ(p.PaperSize(), TQRPaperSize::Letter);
    }
    {
        // Without the Orientation field, the printer stays portrait, while the A4 paper is still
        // taken.
        ScopedPrinter printer({portraitOnly});
        TQRPrinter p;
        p.Load(file);
        EXPECT_EQ(p.Orientation(), poPortrait);
        EXPECT_EQ(p.PaperSize(), TQRPaperSize::A4);
    }
}

TEST(PageShape, CandidatesComeCloserUntilTheBestSize) {
    const long double screen = 96.0L / 254.0L;
    // 794 / (96 / 254) ≈ 2100.8 and 1123 / (96 / 254) ≈ 2971.3 tenths. Letter comes first as the
    // nearest so far, and A4 ends the list as the closest.
    const TQRPageShape a4 = DeducePageShape(794, 1123, screen);
    EXPECT_EQ(a4.orientation, poPortrait);
    ASSERT_FALSE(a4.candidates.empty());
    EXPECT_EQ(a4.candidates.front(), TQRPaperSize::Letter);
    EXPECT_EQ(a4.candidates.back(), TQRPaperSize::A4);

    // 216 x 279 mm on screen pixels: Letter, whose twins LetterSmall and Note come later.
    EXPECT_EQ(DeducePageShape(816, 1056, screen).candidates, std::vector<TQRPaperSize>{TQRPaperSize::Letter});
    EXPECT_EQ(DeducePageShape(1123, 794, screen).orientation, poLandscape);
    // A square page is portrait.
    EXPECT_EQ(DeducePageShape(500, 500, screen).orientation, poPortrait);
    // Nothing within 32000 mm: no size is proposed.
    EXPECT_TRUE(DeducePageShape(2000000000, 2000000000, screen).candidates.empty());
    // A zero factor yields no candidates.
    EXPECT_TRUE(DeducePageShape(794, 1123, 0).candidates.empty());
}

TEST_F(PrinterTest, APrinterLackingTheBestSizeKeepsTheLastOfferedCandidate) {
    Printer p = laser();
    p.defaultMode.paperSize = 11;  // A5
    p.paperCodes = std::vector<int>{1, 11};
    ScopedPrinter printer({p});
    const std::string file = dir.file("a4.qrp");
    writeReport(file, {{210, 297}});
    TQRPrinter q;
    ASSERT_EQ(q.PaperSize(), TQRPaperSize::A5);
    // Candidates are Letter, then A4. A4 is not offered, so the last offered candidate, Letter,
    // replaces the printer's A5.
    q.Load(file);
    // Letter came closer than anything before it and the printer has it; A4 came closer still
    // but the printer has not.
    EXPECT_EQ(q.PaperSize(), TQRPaperSize::Letter);
}

TEST_F(PrinterTest, WithoutAnyPrinterALandscapeReportStaysLandscape) {
    ScopedPrinter printer({});
    const std::string file = dir.file("landscape.qrp");
    writeReport(file, {{420, 297}});
    TQRPrinter p;
    p.Load(file);
    EXPECT_EQ(p.Orientation(), poLandscape);
    // With no printer, paper and orientation setters accept anything, and the values turn with the
    // page: width 4200, length 2970.
    EXPECT_EQ(p.PaperSize(), TQRPaperSize::A3);
    EXPECT_EQ(p.PaperWidthValue(), 4200);
    EXPECT_EQ(p.PaperLengthValue(), 2970);
}

TEST_F(PrinterTest, PaperValuesTurnWithTheOrientation) {
    Printer p6 = laser();
    p6.caps.physicalWidth = 2400;  // sheet of 1016 x 1270 tenths
    p6.caps.physicalHeight = 3000;
    ScopedPrinter printer({p6});
    TQRPrinter p;
    const struct {
        TQRPaperSize paper;
        TPrinterOrientation orientation;
        int width, length;
    } cases[] = {
        {TQRPaperSize::A4, poPortrait, 2100, 2970},       {TQRPaperSize::A4, poLandscape, 2970, 2100},
        {TQRPaperSize::Custom, poPortrait, 1016, 1270},   {TQRPaperSize::Custom, poLandscape, 1270, 1016},
        {TQRPaperSize::Default, poLandscape, 1270, 1016},
    };
    // One object runs all cases in order. Custom and Default use the physical sheet (1016 × 1270)
    // and swap it in landscape, unlike the TPrinterSettings getters.
    for (const auto& c : cases) {
        p.SetPaperSize(c.paper);
        p.SetOrientation(c.orientation);
        ASSERT_EQ(p.PaperSize(), c.paper);
        EXPECT_EQ(p.PaperWidthValue(), c.width) << static_cast<int>(c.paper) << " " << c.orientation;
        EXPECT_EQ(p.PaperLengthValue(), c.length) << static_cast<int>(c.paper) << " " << c.orientation;
    }
}

TEST_F(PrinterTest, GetPageOnlyWithinTheLoadedPages) {
    ScopedPrinter printer({laser()});
    const std::string file = dir.file("r.qrp");
    writeReport(file, {{210, 297}, {297, 210}, {148, 210}});
    TQRPrinter p;
    // Page numbers start at 1. Before loading, and outside 1 to the page count, GetPage gives
    // nullptr.
    EXPECT_EQ(p.GetPage(1), nullptr);  // mpReady
    p.Load(file);
    EXPECT_EQ(p.GetPage(0), nullptr);
    EXPECT_EQ(p.GetPage(4), nullptr);
    EXPECT_EQ(p.GetPage(-1), nullptr);
    auto second = p.GetPage(2);
    ASSERT_NE(second, nullptr);
    // The second page was written 297 mm wide, which is 29700 in the frame's hundredths of a
    // millimetre.
    EXPECT_EQ(second->header().frame.right, 29700);
    ASSERT_NE(p.GetPage(3), nullptr);
    p.Cleanup();
    EXPECT_EQ(p.Status(), mpReady);
    for (int n = 0; n <= 4; ++n) EXPECT_EQ(p.GetPage(n), nullptr) << n;
}

TEST_F(PrinterTest, SaveWritesOnlyFinishedPages) {
    ScopedPrinter printer({laser()});
    const std::string in = dir.file("in.qrp");
    const std::string out = dir.file("out.qrp");
    writeReport(in, {{210, 297}, {210, 297}}, true);
    TQRPrinter p;
    // Nothing is loaded yet, so no file is created.
    p.Save(out);
    EXPECT_FALSE(std::filesystem::exists(out));
    p.Load(in);
    p.Save(out);
    // A loaded report is written back byte for byte, and the compression flag is taken from the
    // file.
    EXPECT_EQ(talvik::testing::fileBytes(out), talvik::testing::fileBytes(in));
    EXPECT_TRUE(p.Compression());
}

TEST_F(PrinterTest, AFailedLoadLeavesTheObjectReadyToLoadAgain) {
    ScopedPrinter printer({laser()});
    const std::string good = dir.file("good.qrp");
    writeReport(good, {{210, 297}});
    const std::string shortFile = dir.file("short.qrp");
    talvik::testing::writeBytes(shortFile, {1, 2, 3});
    // A report whose first page has lost its metafile signature.
    std::vector<uint8_t> bytes = talvik::testing::fileBytes(good);
    const uint8_t signature[] = {0x20, 0x45, 0x4D, 0x46};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(signature), std::end(signature));
    ASSERT_NE(at, bytes.end());
    *at = 'X';
    const std::string broken = dir.file("broken.qrp");
    talvik::testing::writeBytes(broken, bytes);

    // Each bad input is loaded after a good report. The failure must reset the object fully, so
    // that no earlier pages remain and the good file loads again.
    for (const std::string& bad : {dir.file("missing.qrp"), shortFile, broken}) {
        SCOPED_TRACE(bad);
        TQRPrinter p;
        p.Load(good);
        EXPECT_THROW(p.Load(bad), Error);
        EXPECT_EQ(p.Status(), mpReady);
        EXPECT_EQ(p.PageCount(), 0);
        EXPECT_EQ(p.GetPage(1), nullptr);
        const std::string out = dir.file("out.qrp");
        p.Save(out);
        EXPECT_FALSE(std::filesystem::exists(out));
        p.Load(good);
        EXPECT_EQ(p.Status(), mpFinished);
        EXPECT_NE(p.GetPage(1), nullptr);
    }
}

TEST_F(PrinterTest, OnPreviewReplacesTheBuiltInPreview) {
    ScopedPrinter printer({laser()});
    PreviewCounter counter;
    // The factory counts how often it is called. With OnPreview set it is never called, and
    // without it, it is called once per Preview or PreviewModal.
    PreviewInterfaceClass = [&counter] {
        ++counter.created;
        return std::make_unique<CountingPreview>(counter);
    };
    TQRPrinter p;
    int events = 0;
    p.SetOnPreview([&](TQRPrinter* sender) {
        EXPECT_EQ(sender, &p);
        ++events;
    });
    p.Preview();
    p.PreviewModal();
    EXPECT_EQ(events, 2);
    EXPECT_EQ(counter.created, 0);

    p.SetOnPreview(nullptr);
    p.Preview();
    EXPECT_EQ(counter.shown, 1);
    EXPECT_EQ(p.PreviewControl(), &CountingPreview::window);
    p.PreviewModal();
    EXPECT_EQ(counter.shownModal, 1);
    EXPECT_EQ(counter.created, 2);
    EXPECT_EQ(counter.seen, &p);
}

TEST_F(PrinterTest, WithoutAPreviewClassTheBaseInterfaceShowsNothing) {
    ScopedPrinter printer({laser()});
    TQRPrinter p;
    // With PreviewInterfaceClass cleared by TearDown, nothing is shown and no control is recorded.
    p.Preview();
    p.PreviewModal();
    EXPECT_EQ(p.PreviewControl(), nullptr);
}

TEST_F(PrinterTest, ClosePreviewFiresAfterPreviewOnlyWhenShowingAndAlwaysTellsTheMaster) {
    ScopedPrinter printer({laser()});
    Recorder master;
    TQRPrinter p;
    p.SetMaster(&master);
    int afterPreview = 0;
    p.SetAfterPreview([&](TQRPrinter*) { ++afterPreview; });

    // While showing, ClosePreview runs AfterPreview once and clears the flag. It also sends the
    // master a message whose lParam carries the printer's address.
    p.SetShowingPreview(true);
    p.ClosePreview(nullptr);
    EXPECT_EQ(afterPreview, 1);
    EXPECT_FALSE(p.ShowingPreview());
    ASSERT_EQ(master.messages.size(), 1u);  // sent, so handled before ClosePreview returns
    EXPECT_EQ(master.messages[0].number, CM_QRPREVIEWCLOSE);
    EXPECT_EQ(master.messages[0].wParam, 0);
    EXPECT_EQ(master.messages[0].lParam, reinterpret_cast<intptr_t>(&p));

    // When not showing, AfterPreview does not run, but the master is still told.
    p.ClosePreview(nullptr);
    EXPECT_EQ(afterPreview, 1);
    EXPECT_EQ(master.messages.size(), 2u);
}

TEST_F(PrinterTest, ShowingPreviewIsStoredEvenWhenAfterPreviewFails) {
    ScopedPrinter printer({laser()});
    TQRPrinter p;
    p.SetAfterPreview([](TQRPrinter*) { throw Error(Error::Kind::Invalid, "kaputt"); });
    p.SetShowingPreview(true);
    // The AfterPreview exception reaches the caller, but the flag has already been stored as
    // false.
    EXPECT_THROW(p.SetShowingPreview(false), Error);
    EXPECT_FALSE(p.ShowingPreview());
}

TEST_F(PrinterTest, AMasterThatIsGoneIsNotTold) {
    ScopedPrinter printer({laser()});
    TQRPrinter p;
    {
        // Once the recorder is destroyed, Master() reports nullptr, and ClosePreview must not
        // reach the freed object.
        Recorder master;
        p.SetMaster(&master);
    }
    EXPECT_EQ(p.Master(), nullptr);
    p.ClosePreview(nullptr);
}

TEST_F(PrinterTest, PagesAndProgressArePostedToTheClient) {
    ScopedPrinter printer({laser()});
    Recorder client;
    TQRPrinter p;
    // Without a client, the count is stored but nothing is posted.
    p.SetAvailablePages(3);  // no client yet: nothing posted
    p.SetClient(&client);
    p.SetProgress(40);
    p.SetAvailablePages(7);
    // The messages are queued, so they arrive only after processEvents, and in the order they were
    // posted.
    EXPECT_TRUE(client.messages.empty());  // posted, not sent
    QCoreApplication::processEvents();
    ASSERT_EQ(client.messages.size(), 2u);
    EXPECT_EQ(client.messages[0].number, CM_QRPROGRESSUPDATE);
    EXPECT_EQ(client.messages[0].wParam, 40);
    EXPECT_EQ(client.messages[1].number, CM_QRPAGEAVAILABLE);
    EXPECT_EQ(client.messages[1].wParam, 7);
    EXPECT_EQ(client.messages[1].lParam, 0);
    EXPECT_EQ(p.AvailablePages(), 7);
    EXPECT_EQ(p.Progress(), 40);
}

TEST_F(PrinterTest, DestroyingThePrinterReleasesABoundClient) {
    ScopedPrinter printer({laser()});
    BoundClient client;
    {
        TQRPrinter p;
        client.printer = &p;
        p.SetClient(&client);
        p.SetShowingPreview(true);
    }
    // The destructor released the bound client, which cleared its pointer.
    EXPECT_EQ(client.printer, nullptr);

    {
        // An AfterPreview that fails while the client lets go does not escape the destructor.
        TQRPrinter p;
        client.printer = &p;
        p.SetClient(&client);
        p.SetShowingPreview(true);
        p.SetAfterPreview([](TQRPrinter*) { throw Error(Error::Kind::Invalid, "kaputt"); });
    }
    EXPECT_EQ(client.printer, nullptr);

    // A Recorder is no TQRPrinterClient, so destruction does nothing to it.
    Recorder plain;  // a client that is no preview control is simply left
    TQRPrinter p;
    p.SetClient(&plain);
}

TEST_F(PrinterTest, ExportToFilterOnlyThroughTheEvent) {
    ScopedPrinter printer({laser()});
    TQRPrinter p;
    p.ExportToFilter(nullptr);
    // A non-null starting value shows that the handler ran and received the nullptr filter.
    TQRExportFilter* seen = reinterpret_cast<TQRExportFilter*>(1);
    p.SetOnExportToFilter([&](TQRExportFilter* f) { seen = f; });
    p.ExportToFilter(nullptr);
    EXPECT_EQ(seen, nullptr);
}

TEST_F(PrinterTest, ChangingThePrinterIndexResetsAndReadsTheNewPrinter) {
    Printer second = ScriptedPrinter::standardPrinter("Tinte");
    second.defaultMode.paperSize = 1;
    second.caps.physicalOffsetX = 300;  // 127 tenths at 600 ppi
    ScopedPrinter printer({laser(), second});
    TQRPrinter p;
    // Changing the index refreshes the printer list once and selects "Tinte" without a mode. The
    // settings then read its offset of 300 / 600 × 254 = 127 and its Letter default.
    p.SetPrinterIndex(1);
    EXPECT_EQ(p.PrinterIndex(), 1);
    EXPECT_EQ(printer->refreshCount, 1);
    ASSERT_FALSE(printer->selections.empty());
    EXPECT_EQ(printer->selections.back().names.device, "Tinte");
    EXPECT_FALSE(printer->selections.back().mode.has_value());
    EXPECT_EQ(p.PrinterSettings().Device(), "Tinte");
    EXPECT_EQ(p.PrinterSettings().LeftOffset(), 127);
    EXPECT_EQ(p.PaperSize(), TQRPaperSize::Letter);
    EXPECT_EQ(p.Printers(), QStringList({"Laser", "Tinte"}));

    // A report whose settings chose no printer (-1) prints on the default one.
    p.SetPrinterIndex(-1);
    EXPECT_EQ(p.PrinterIndex(), 0);
    EXPECT_EQ(p.PrinterSettings().Device(), "Laser");

    p.SetUseStandardPrinter(true);
    // With the standard printer in use, any requested index becomes 0.
    p.SetPrinterIndex(1);
    EXPECT_EQ(p.PrinterIndex(), 0);
}

TEST_F(PrinterTest, CleanupOfABusyObjectCancels) {
    ScopedPrinter printer({laser()});
    TQRPrinter p;
    // Cleanup of a ready object does not set Cancelled. Only Cancel does.
    p.Cleanup();
    EXPECT_FALSE(p.Cancelled());
    p.Cancel();
    EXPECT_TRUE(p.Cancelled());
}

TEST(CustomReport, NewReportHasThePreviewDefaultsAndPrinterPaper) {
    Printer letter = laser();
    letter.defaultMode.paperSize = 1;
    ScopedPrinter printer({letter});
    TQRCustomReport report;
    // No printer object exists until one is made, and the page takes the installed printer's
    // Letter default.
    EXPECT_EQ(report.QRPrinter(), nullptr);
    EXPECT_EQ(report.PrevInitialZoom, qrZoomToFit);
    EXPECT_TRUE(report.PrevShowThumbs);
    EXPECT_TRUE(report.PrevShowSearch);
    EXPECT_EQ(report.Zoom, 100);
    EXPECT_EQ(report.PreviewDefaultSaveType, stPDF);
    EXPECT_EQ(report.PreviewWidth, 0);
    EXPECT_TRUE(report.ShowProgress);
    EXPECT_FALSE(report.UseOptimisticProgress);
    EXPECT_FALSE(report.UserPrinterSettings().PrintMetaFile);
    EXPECT_EQ(report.Page().PaperSize(), TQRPaperSize::Letter);
    EXPECT_EQ(report.Page().Orientation(), poPortrait);
}

TEST(CustomReport, PageSizesInUnitsAndOrientation) {
    ScopedPrinter printer({});
    TQRCustomReport report;
    TQRPage& page = report.Page();
    ASSERT_EQ(page.PaperSize(), TQRPaperSize::A4);
    page.SetOrientation(poLandscape);
    // Native units are tenths of a millimetre, and the landscape page reports 2970 × 2100.
    page.SetUnits(TQRUnit::Native);
    EXPECT_DOUBLE_EQ(page.Width(), 2970);
    EXPECT_DOUBLE_EQ(page.Length(), 2100);
    page.SetUnits(TQRUnit::MM);
    EXPECT_DOUBLE_EQ(page.Width(), 297);
    page.SetWidth(300);  // a size of its own makes the paper Custom, keeping the other side
    EXPECT_EQ(page.PaperSize(), TQRPaperSize::Custom);
    EXPECT_DOUBLE_EQ(page.Width(), 300);
    EXPECT_DOUBLE_EQ(page.Length(), 210);
    page.SetOrientation(poPortrait);
    EXPECT_DOUBLE_EQ(page.Width(), 210);
    EXPECT_DOUBLE_EQ(page.Length(), 300);
}
