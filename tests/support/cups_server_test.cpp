// The test scheduler itself: a job sent with lp comes back as a PDF with its pages and its text,
// and copies reach the PDF (the queue's driver must make them, not leave them to the printer).
#include "tests/support/cups_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace talvik::test {
namespace {

int lp(const std::string& args) {
    return std::system(("lp " + args + " >/dev/null 2>&1").c_str());
}

std::string textFile(const TempDir& dir, const std::string& text) {
    const std::string path = dir.file("job.txt");
    std::ofstream(path) << text;
    return path;
}

TEST(CupsServer, JobBecomesPdfWithItsText) {
    CupsServer& server = CupsServer::instance();
    TempDir dir;
    ASSERT_EQ(lp("-t CupsServerTextJob " + textFile(dir, "Geburtstage der Woche\n")), 0);
    const CupsJob job = server.waitForJob("CupsServerTextJob");
    EXPECT_EQ(job.state, "completed");
    const auto pdf = server.pdfOfJob(job.id);
    ASSERT_FALSE(pdf.empty());
    ASSERT_EQ(pdfPages(pdf).size(), 1u);
    EXPECT_NE(pdfText(pdf).find("Geburtstage der Woche"), std::string::npos);
    std::filesystem::remove(pdf);
}

TEST(CupsServer, CopiesArePrinted) {
    CupsServer& server = CupsServer::instance();
    TempDir dir;
    ASSERT_EQ(lp("-n 2 -t CupsServerCopies " + textFile(dir, "eine Seite\n")), 0);
    const auto pdf = server.pdfOfJob(server.waitForJob("CupsServerCopies").id);
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(pdfPages(pdf).size(), 2u);
    std::filesystem::remove(pdf);
}

TEST(CupsServer, SecondQueuePrintsToo) {
    CupsServer& server = CupsServer::instance();
    const std::string queue = server.addQueue("talvik-second");
    TempDir dir;
    ASSERT_EQ(lp("-d " + queue + " -t CupsServerSecondQueue " + textFile(dir, "zweite\n")), 0);
    const auto pdf = server.pdfOfJob(server.waitForJob("CupsServerSecondQueue").id);
    ASSERT_FALSE(pdf.empty());
    std::filesystem::remove(pdf);
}

TEST(CupsServer, UnknownTitleTimesOut) {
    EXPECT_THROW(CupsServer::instance().waitForJob("no such job", std::chrono::seconds(1)),
                 std::runtime_error);
}

}  // namespace
}  // namespace talvik::test
