// qrptool print against a real CUPS scheduler whose queue turns each job into a PDF: the sheets
// that come out, the options the job carries, and the errors a batch script sees.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/cups_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_report.h"
#include "tests/tools/run_program.h"

namespace {

namespace fs = std::filesystem;
using talvik::test::CupsServer;
using talvik::test::Result;

// The job a successful run names on standard output: "job N on QUEUE: ...".
int jobOf(const Result& r) {
    std::smatch m;
    if (!std::regex_search(r.out, m, std::regex(R"(^job (\d+) on )"))) return 0;
    return std::stoi(m[1]);
}

// Where each "Seite N" text stands in the PDF's text, in the order the pages come.
std::vector<int> pagesInText(const std::string& text) {
    std::vector<int> pages;
    const std::regex seite(R"(Seite (\d+))");
    for (std::sregex_iterator it(text.begin(), text.end(), seite), end; it != end; ++it)
        pages.push_back(std::stoi((*it)[1]));
    return pages;
}

class QrptoolPrint : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CupsServer::instance();  // sets CUPS_SERVER for the programs the tests run
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);  // the page writer measures text
    }
    void TearDown() override {
        for (const fs::path& pdf : pdfs_) fs::remove(pdf);
    }

    // A report of `pages` pages "Seite 1", ... under a name of its own (the job's title).
    std::string report(const std::string& name, int pages, bool landscape = false) {
        const std::string path = tmp_.file(name);
        talvik::test::writeTextReport(path, talvik::test::pageTexts(pages), landscape);
        return path;
    }

    Result run(const std::vector<std::string>& args) {
        std::vector<std::string> all{"print"};
        all.insert(all.end(), args.begin(), args.end());
        return talvik::test::runProgram(QRPTOOL_PATH, all, tmp_.path());
    }

    // The finished job with this title, and the PDF it became (removed after the test).
    fs::path printed(const std::string& title, int expectedJob) {
        const talvik::test::CupsJob job = server().waitForJob(title);
        EXPECT_EQ(job.id, expectedJob);
        EXPECT_EQ(job.state, "completed");
        const fs::path pdf = server().pdfOfJob(job.id);
        if (!pdf.empty()) pdfs_.push_back(pdf);
        return pdf;
    }

    static CupsServer& server() { return CupsServer::instance(); }

    talvik::test::TempDir tmp_{"qrptool-print"};
    std::vector<fs::path> pdfs_;
};

TEST_F(QrptoolPrint, RangeAndCopiesChooseTheSheets) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<int> pages;  // the pages on the sheets, in order
        const char* copies;      // the job's copies attribute
    };
    const Case cases[] = {
        {"all", {}, {1, 2, 3, 4, 5}, "1"},
        {"range", {"--pages", "2-4"}, {2, 3, 4}, "1"},
        {"copies", {"--copies", "2"}, {1, 2, 3, 4, 5, 1, 2, 3, 4, 5}, "2"},
        {"from", {"--pages", "4-", "--copies", "2"}, {4, 5, 4, 5}, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string title = std::string("qrptool-print-") + c.name + ".qrp";
        std::vector<std::string> args{report(title, 5)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const int job = jobOf(r);
        ASSERT_GT(job, 0) << r.out;
        const fs::path pdf = printed(title, job);
        ASSERT_FALSE(pdf.empty());
        const auto sheets = talvik::test::pdfPages(pdf);
        ASSERT_EQ(sheets.size(), c.pages.size());
        EXPECT_NEAR(sheets[0].widthPt, 595, 1);  // A4
        EXPECT_NEAR(sheets[0].heightPt, 842, 1);
        EXPECT_EQ(pagesInText(talvik::test::pdfText(pdf)), c.pages);
        const auto attributes = server().jobAttributes(job);
        EXPECT_EQ(attributes.count("copies") ? attributes.at("copies") : "1", c.copies);
    }
}

TEST_F(QrptoolPrint, LandscapeReportPrintsLandscapeSheets) {
    const std::string title = "qrptool-print-landscape.qrp";
    const Result r = run({report(title, 2, true)});
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path pdf = printed(title, jobOf(r));
    ASSERT_FALSE(pdf.empty());
    const auto sheets = talvik::test::pdfPages(pdf);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(server().jobAttributes(jobOf(r))["orientation-requested"], "landscape");
    // cups-pdf puts a landscape page on an A4 sheet turned: the sheet may stand upright, but the
    // text must run along its long side.
    const auto words = talvik::test::pdfWords(pdf, 1);
    const auto seite =
        std::find_if(words.begin(), words.end(), [](const auto& w) { return w.text == "Seite"; });
    ASSERT_NE(seite, words.end());
    const double w = seite->xMax - seite->xMin, h = seite->yMax - seite->yMin;
    const bool sheetLandscape = sheets[0].widthPt > sheets[0].heightPt;
    EXPECT_EQ(w > h, sheetLandscape) << "the word runs " << (w > h ? "across" : "down") << " the sheet";
}

TEST_F(QrptoolPrint, SecondQueueIsChosenByName) {
    const std::string queue = server().addQueue("talvik-print-second");
    const std::string title = "qrptool-print-second.qrp";
    const Result r = run({report(title, 1), "--printer", queue});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" on " + queue + ":"), std::string::npos) << r.out;
    printed(title, jobOf(r));
    EXPECT_NE(server().jobAttributes(jobOf(r))["job-printer-uri"].find(queue), std::string::npos);
}

TEST_F(QrptoolPrint, DamagedPageEndsTheJobWithThePagesBeforeIt) {
    const std::string title = "qrptool-print-damaged.qrp";
    const std::string file = report(title, 5);
    std::string bytes = talvik::test::slurp(file);
    size_t at = std::string::npos;
    for (int n = 0; n < 3; ++n) at = bytes.find(" EMF", at == std::string::npos ? 0 : at + 1);
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'X';  // page 3's metafile signature
    talvik::test::writeFile(file, std::vector<uint8_t>(bytes.begin(), bytes.end()));

    const Result r = run({file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("page 3"), std::string::npos) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(as job (\d+))"))) << r.err;
    const fs::path pdf = printed(title, std::stoi(m[1]));
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(pagesInText(talvik::test::pdfText(pdf)), (std::vector<int>{1, 2}));
}

TEST_F(QrptoolPrint, FailuresAreOneLineAndNoJob) {
    const std::string file = report("qrptool-print-fails.qrp", 2);
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{file, "--printer", "no-such-queue"}, "no printer queue named no-such-queue"},
        {{tmp_.file("missing.qrp")}, "missing.qrp"},
        {{file, "--pages", "3-4"}, "outside the report's pages 1-2"},
        {{file, "--copies", "0"}, "bad --copies 0"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    for (const auto& job : server().jobs()) EXPECT_NE(job.title, "qrptool-print-fails.qrp");
}

TEST_F(QrptoolPrint, NoPrinterInstalledIsAnError) {
    // A scheduler that is not there knows no printers.
    const std::string address = server().address();
    ::setenv("CUPS_SERVER", "127.0.0.1:1", 1);
    const Result r = run({report("qrptool-print-none.qrp", 1)});
    ::setenv("CUPS_SERVER", address.c_str(), 1);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no printer installed"), std::string::npos) << r.err;
}

TEST_F(QrptoolPrint, HelpNamesTheOptions) {
    const Result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--printer", "--pages", "--copies"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

}  // namespace
