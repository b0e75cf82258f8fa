// "&Drucken" prints the list as it is on screen, on the default printer: a cups-pdf queue of a
// private CUPS scheduler, whose PDF is read back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "birthday/gebdaten.h"
#include "tests/birthday/natalis_fixture.h"
#include "tests/support/cups_server.h"

namespace {

using namespace talvik::natalis;
using natalis_test::adresse;
using natalis_test::datum;

class PrintEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The scheduler first: Qt Print Support looks for printers once, where CUPS_SERVER points.
        talvik::test::CupsServer::instance();
        static int argc = 1;
        static char name[] = "natalis_print_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PrintEnvironment);

class NatalisPrint : public natalis_test::NatalisTest {};

TEST_F(NatalisPrint, PrintsTheListAtItsScreenSizeOnOnePage) {
    tabellen({adresse(2, "Anna", "Berger", "1971-03-15"), adresse(3, "Carl", "Dorn", "1980-03-12"),
              adresse(4, "Eva", "Fink", "1990-03-18")},
             {});
    einstellungen("DATEN=" + data() + "/");
    TGebDat w(false, datum(2024, 3, 12));
    w.init(QString::fromStdString(file("bin")));
    w.fuellen();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_EQ(w.ListBox1->height(), 56);

    w.Drucken1Click();
    auto& server = talvik::test::CupsServer::instance();
    const talvik::test::CupsJob job = server.waitForJob("Geburstage der nächsten Tage");
    EXPECT_EQ(job.state, "completed");
    const std::filesystem::path pdf = server.pdfOfJob(job.id);
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(talvik::test::pdfPages(pdf).size(), 1u);

    // Rendered at the screen's 96 dots per inch, the ink covers about the list's 353 × 56 pixels.
    const std::string png = file("seite");
    ASSERT_EQ(std::system(("pdftoppm -r 96 -png -singlefile '" + pdf.string() + "' '" + png + "'").c_str()),
              0);
    const QImage seite(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(seite.isNull());
    int links = seite.width(), oben = seite.height(), rechts = -1, unten = -1;
    for (int y = 0; y < seite.height(); ++y) {
        for (int x = 0; x < seite.width(); ++x) {
            if (qGray(seite.pixel(x, y)) < 128) {
                links = std::min(links, x);
                rechts = std::max(rechts, x);
                oben = std::min(oben, y);
                unten = std::max(unten, y);
            }
        }
    }
    ASSERT_GE(rechts, 0) << "the page is blank";
    EXPECT_GT(rechts - links, 150);  // three lines of text
    EXPECT_LE(rechts - links, 353);
    EXPECT_GT(unten - oben, 30);
    EXPECT_LE(unten - oben, 56);
    std::filesystem::remove(pdf);
}

}  // namespace
