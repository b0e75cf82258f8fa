// Printing with the printer object on a real CUPS queue that turns each job into a PDF: the
// settings the report's setup chose reach the job, and a cancelled run leaves no job behind.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/printing/cupsprinter.h"
#include "reportstore/customreport.h"
#include "reportstore/qrprinter.h"
#include "reportstore/qrprnsu.h"
#include "tests/support/cups_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_report.h"

using namespace talvik;
using talvik::test::CupsServer;

namespace {

// A progress window that clicks Cancel when the run reports a given value.
class CancellingProgress : public TQRProgressWindow {
public:
    // The window keeps the printer and the progress value at which Cancel is clicked; the printer
    // posts its messages to that window.
    CancellingProgress(TQRPrinter* printer, int at) : window_(printer, at) {}
    QObject* Window() override { return &window_; }
    void Hide() override {}

private:
    // The QObject the run posts to. Every message the printer sends is taken and answered true,
    // and other events go to QObject's own handling. Unlike a window that checks the message kind,
    // any printer message here triggers the progress check.
    struct Window : QObject {
        Window(TQRPrinter* p, int at) : printer(p), cancelAt(at) {}
        bool event(QEvent* e) override {
            if (!TQRMessageEvent::isQRMessage(e)) return QObject::event(e);
            // The check is for equality, so the value must be one the run reports exactly. With
            // five pages the steps are 20, 40, 60, 80 and 100, so 40 cancels after page 2.
            if (printer->Progress() == cancelAt) printer->Cancel();
            return true;
        }
        TQRPrinter* printer;
        int cancelAt;
    } window_;
};

class CupsPrinting : public ::testing::Test {
protected:
    void SetUp() override {
        CupsServer::instance();  // before the application's printer first asks CUPS
        // The application's printer keeps what a test applied to it; each test starts afresh.
        setApplicationPrinter(nullptr);
    }
    void TearDown() override {
        // The cancel test sets a global progress factory, so it is cleared here. The PDFs that
        // pdfOf recorded are deleted with it.
        ProgressFormClass = nullptr;
        for (const auto& pdf : pdfs_) std::filesystem::remove(pdf);
    }

    // A report of `pages` pages loaded into a printer object of `report`, titled `title`.
    std::unique_ptr<TQRPrinter> load(TQRCustomReport& report, int pages, const std::string& title) {
        // The title names both the stored file and the CUPS job that waitForJob later looks up by
        // title.
        const std::string file = dir_.file(title + ".qrp");
        test::writeTextReport(file, test::pageTexts(pages));
        auto printer = std::make_unique<TQRPrinter>(&report);
        // Linking the report to the printer before Load lets the run use the report's settings and
        // progress display.
        report.SetQRPrinter(printer.get());
        printer->Load(file);
        printer->SetTitle(QString::fromStdString(title));
        return printer;
    }

    // An empty path means CUPS produced no PDF for the job. It is returned as is and not recorded
    // for deletion.
    std::filesystem::path pdfOf(const test::CupsJob& job) {
        const auto pdf = CupsServer::instance().pdfOfJob(job.id);
        if (!pdf.empty()) pdfs_.push_back(pdf);
        return pdf;
    }

    test::TempDir dir_;
    std::vector<std::filesystem::path> pdfs_;
};

TEST_F(CupsPrinting, TheChosenSettingsReachTheJob) {
    TQRCustomReport report;
    auto printer = load(report, 2, "cups-settings");
    ASSERT_TRUE(printer->PrinterOK());
    // The printer object's default index must point at the test queue among the installed
    // printers.
    EXPECT_EQ(printer->Printers().indexOf(QString::fromStdString(CupsServer::instance().queue())),
              printer->PrinterIndex());
    // What the preview's printer setup hands to the printer object.
    printer->SetCopies(2);
    printer->SetCollate(1);
    printer->SetOrientation(poLandscape);
    printer->PrinterSettings().SetUseCustomBinCode(true);
    printer->PrinterSettings().SetCustomBinCode(2);  // lower tray
    printer->Print();

    // CUPS's id for the job handed over; the cancel test expects 0 when nothing was handed over.
    const int id = printer->Printer().lastJob();
    ASSERT_GT(id, 0);
    const test::CupsJob job = CupsServer::instance().waitForJob("cups-settings");
    EXPECT_EQ(job.id, id);
    EXPECT_EQ(job.state, "completed");
    auto attributes = CupsServer::instance().jobAttributes(id);
    EXPECT_EQ(attributes["copies"], "2");
    // SetCollate(1) maps to collated copies.
    EXPECT_EQ(attributes["multiple-document-handling"], "separate-documents-collated-copies");
    EXPECT_EQ(attributes["orientation-requested"], "landscape");
    EXPECT_EQ(attributes["media-source"], "bottom");
    // The test never sets the media; A4 comes from the report's page.
    EXPECT_EQ(attributes["media"], "A4");
    const auto pdf = pdfOf(job);
    ASSERT_FALSE(pdf.empty());
    // Two pages in two copies give four PDF pages.
    EXPECT_EQ(test::pdfPages(pdf).size(), 4u);
}

TEST_F(CupsPrinting, JobOptionsFollowTheDeviceMode) {
    struct Case {
        const char* name;
        DeviceMode mode;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    // Builds a DeviceMode whose fields mask says which members count, then lets the lambda fill
    // those members.
    auto mode = [](uint32_t fields, auto set) {
        DeviceMode m;
        m.fields = fields;
        set(m);
        return m;
    };
    // jobOptions is compared as a whole vector, so each case's pairs must match in both content
    // and order. An unmarked mode yields no options at all.
    const Case cases[] = {
        {"nothing marked", DeviceMode{}, {}},
        {"duplex long edge",
         mode(DeviceMode::Duplex, [](DeviceMode& m) { m.duplex = 2; }),
         {{"sides", "two-sided-long-edge"}}},
        {"duplex short edge",
         mode(DeviceMode::Duplex, [](DeviceMode& m) { m.duplex = 3; }),
         {{"sides", "two-sided-short-edge"}}},
        {"portrait letter",
         mode(DeviceMode::Orientation | DeviceMode::PaperSize,
              [](DeviceMode& m) {
                  // In the IPP enumeration, orientation-requested 3 is portrait.
                  m.orientation = 1;
                  m.paperSize = 1;
              }),
         {{"media", "Letter"}, {"orientation-requested", "3"}}},
        {"custom paper",
         mode(DeviceMode::PaperSize,
              [](DeviceMode& m) {
                  // Width and length are in 0.1 mm, so 1000 and 1500 become 100 mm and 150 mm in
                  // the custom media keyword.
                  m.paperSize = 256;
                  m.paperWidth = 1000;
                  m.paperLength = 1500;
              }),
         {{"media", "Custom.100.000000x150.000000mm"}}},
        {"source without a keyword",
         mode(DeviceMode::DefaultSource, [](DeviceMode& m) { m.defaultSource = 8; }),
         {}},
        {"uncollated copies",
         mode(DeviceMode::Copies | DeviceMode::Collate,
              [](DeviceMode& m) {
                  m.copies = 3;
                  m.collate = 0;
              }),
         {{"copies", "3"}, {"multiple-document-handling", "separate-documents-uncollated-copies"}}},
        {"colour, high quality",
         mode(DeviceMode::Color | DeviceMode::PrintQuality,
              [](DeviceMode& m) {
                  m.color = 2;
                  // A high-quality constant maps to print-quality 5. The case below shows that a
                  // positive value such as 600 is read as dots per inch and gives no print-quality
                  // option.
                  m.printQuality = kQualityHigh;
              }),
         {{"print-color-mode", "color"}, {"print-quality", "5"}}},
        {"quality in dots per inch is the resolution",
         mode(DeviceMode::PrintQuality, [](DeviceMode& m) { m.printQuality = 600; }),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CupsPrinter::jobOptions(c.mode), c.expected);
    }
}

TEST_F(CupsPrinting, CancelLeavesNoJobAndTheNextRunPrintsAllPages) {
    TQRCustomReport report;
    auto printer = load(report, 5, "cups-cancel");
    // The run builds its progress window from this factory. At 40 the window clicks Cancel.
    ProgressFormClass = [](TQRPrinter* p) { return std::make_unique<CancellingProgress>(p, 40); };
    printer->Print();
    // After the cancel, no job id is kept and no queued job carries the report's title.
    EXPECT_EQ(printer->Printer().lastJob(), 0);
    for (const auto& job : CupsServer::instance().jobs()) EXPECT_NE(job.title, "cups-cancel");

    // With the factory cleared, the same printer object runs again and must print every page, not
    // resume where the cancel stopped.
    ProgressFormClass = nullptr;
    printer->Print();
    const test::CupsJob job = CupsServer::instance().waitForJob("cups-cancel");
    EXPECT_EQ(job.state, "completed");
    const auto pdf = pdfOf(job);
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(test::pdfPages(pdf).size(), 5u);
    // The last page's text must be in the PDF.
    EXPECT_NE(test::pdfText(pdf).find("Seite 5"), std::string::npos);
}

TEST_F(CupsPrinting, ReportWithoutATitleIsPrintedToo) {
    // The viewer's report has no title; the queue must still take the job.
    TQRCustomReport report;
    auto printer = load(report, 1, "cups-untitled");
    // Without a title the job cannot be found by name, so it is awaited by its id.
    printer->SetTitle(QString());
    printer->Print();
    const int id = printer->Printer().lastJob();
    ASSERT_GT(id, 0);
    const test::CupsJob job = CupsServer::instance().waitForJob(id);
    EXPECT_EQ(job.state, "completed");
    EXPECT_FALSE(pdfOf(job).empty());
}

TEST_F(CupsPrinting, PageCoversTheWholeSheet) {
    // The report page is A4 like the queue's sheet: the box that fills the page fills the sheet
    // to its edges, whatever the queue's unprintable margins.
    TQRCustomReport report;
    auto printer = load(report, 1, "cups-sheet");
    printer->Print();
    const auto pdf = pdfOf(CupsServer::instance().waitForJob("cups-sheet"));
    ASSERT_FALSE(pdf.empty());
    const std::string png = dir_.file("sheet");
    // pdftoppm rasterises the PDF at 20 dpi. With -singlefile it writes png + ".png", and a
    // non-zero exit status fails the test.
    ASSERT_EQ(std::system(("pdftoppm -r 20 -png -singlefile '" + pdf.string() + "' '" + png + "'").c_str()),
              0);
    QImage sheet(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(sheet.isNull());
    // Corners sit one pixel inside the edges. A grey value below 250 is not white, so the page's
    // box reaches every corner of the sheet.
    for (QPoint corner : {QPoint(1, 1), QPoint(sheet.width() - 2, 1), QPoint(1, sheet.height() - 2),
                          QPoint(sheet.width() - 2, sheet.height() - 2)})
        EXPECT_LT(qGray(sheet.pixel(corner)), 250) << corner.x() << "," << corner.y();
}

}  // namespace
