// The birthday window under the offscreen platform: list, size, close timer, settings command,
// greeting pass from the menu and with the argument "SMS".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "birthday/gebdaten.h"
#include "birthday/teinstell.h"
#include "tests/birthday/natalis_fixture.h"

namespace {

using namespace talvik::natalis;
using natalis_test::adresse;
using natalis_test::datum;
using natalis_test::mitTelefon;
using natalis_test::person;
using natalis_test::Row;
using talvik::Date;

class WidgetEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "natalis_window_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WidgetEnvironment);

QStringList zeilen(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Runs `handle` on the modal window that `open` brings up, once it is there.
void beiModalemFenster(const std::function<void()>& open, const std::function<void(QWidget*)>& handle) {
    bool handled = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && !handled) {
            handled = true;
            handle(modal);
        }
    });
    poll.start(20);
    open();
    EXPECT_TRUE(handled);
}

class NatalisWindow : public natalis_test::NatalisTest {
protected:
    void SetUp() override {
        NatalisTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        tabellen({mitTelefon(adresse(2, "Anna", "Berger", "1971-03-15"), "0171", "1234567"),
                  adresse(3, "Carl", "Dorn", "1980-03-12"), adresse(4, "Eva", "Fink", "1990-03-18")},
                 {person(2, "Lisa", "2012-03-15", "0172 9876543")});
    }

    std::unique_ptr<TGebDat> fenster(const std::string& settings, bool sms = false,
                                     Date heute = datum(2024, 3, 12)) {
        einstellungen("DATEN=" + data() + "/\nSMSSPOOL=" + spool() + "\n" + settings);
        auto w = std::make_unique<TGebDat>(sms, heute);
        w->init(QString::fromStdString(file("bin")));
        EXPECT_TRUE(w->oeffnen);
        w->fuellen();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }

    size_t spoolAnzahl() const {
        return size_t(std::distance(std::filesystem::directory_iterator(spool()), {}));
    }
};

TEST_F(NatalisWindow, ShowsTheSortedListAndSizesItself) {
    auto w = fenster("");
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Geburstage der nächsten Tage"));
    EXPECT_EQ(zeilen(w->ListBox1),
              QStringList({QStringLiteral("03/12    Carl Dorn  44. Jahrestag   (Dienstag)"),
                           QStringLiteral("03/15    Anna Berger  53. Jahrestag   (Freitag)"),
                           QStringLiteral("03/15    Berger, Lisa 12. Jahrestag   (Freitag)"),
                           QStringLiteral("03/18    Eva Fink  34. Jahrestag   (Montag)")}));
    QTest::qWait(0);
    EXPECT_EQ(w->ListBox1->height(), 16 * 4 + 8);
    EXPECT_EQ(w->ListBox1->width(), 353);
    EXPECT_EQ(w->Timer1->interval(), 15000);
    EXPECT_TRUE(w->Timer1->isActive());
    // Every line shows in full: the last one ends inside the list.
    EXPECT_LE(w->ListBox1->visualItemRect(w->ListBox1->item(3)).bottom(), w->ListBox1->viewport()->height());
}

TEST_F(NatalisWindow, CreatedWithItsClientAreaAndMenu) {
    TGebDat w(false, std::nullopt);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.ListBox1->size(), QSize(353, 96));
    EXPECT_FALSE(w.Timer1->isActive());
    QStringList menu;
    for (const QAction* a : {w.Einstellung1, w.Drucken1, w.SMS1, w.Ende1}) menu << a->text();
    EXPECT_EQ(menu, QStringList({QStringLiteral("&Einstellung"), QStringLiteral("&Drucken"),
                                 QStringLiteral("&SMS"), QStringLiteral("&Beenden")}));
    EXPECT_EQ(w.ListBox1->font().pixelSize(), 13);
    EXPECT_TRUE(w.ListBox1->font().bold());
    EXPECT_EQ(w.font().pixelSize(), 10);
}

TEST_F(NatalisWindow, ListHeightAndCloseTimer) {
    struct Fall {
        const char* settings;
        Date heute;
        int anzahl, intervall;
        bool laeuft;
    };
    const Fall faelle[] = {
        {"GEBTAGE=4", datum(2024, 3, 12), 3, 15000, true},
        {"GEBTAGE=4\nDAUER=3", datum(2024, 3, 12), 3, 3000, true},
        // A display time of 0 never closes the list; an empty list still goes after 2 seconds.
        {"GEBTAGE=4\nDAUER=0", datum(2024, 3, 12), 3, 0, false},
        {"DAUER=0", datum(2024, 6, 1), 1, 2000, true},
        {"GEBTAGE=0", datum(2024, 3, 12), 1, 2000, true},
    };
    for (const Fall& f : faelle) {
        auto w = fenster(f.settings, false, f.heute);
        QTest::qWait(0);
        EXPECT_EQ(w->ListBox1->count(), f.anzahl) << f.settings;
        EXPECT_EQ(w->ListBox1->height(), 16 * f.anzahl + 8) << f.settings;
        EXPECT_EQ(w->Timer1->interval(), f.intervall) << f.settings;
        EXPECT_EQ(w->Timer1->isActive(), f.laeuft) << f.settings;
        if (f.anzahl == 1) {
            EXPECT_EQ(w->ListBox1->item(0)->text(), QStringLiteral("keine Geburtstage"));
        }
    }
}

TEST_F(NatalisWindow, TimerClosesTheWindow) {
    auto w = fenster("DAUER=1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 5000));
}

TEST_F(NatalisWindow, SettingsCommandRefillsAndStopsTheTimer) {
    auto w = fenster("DAUER=1");
    const int hoeheVorher = w->ListBox1->height();
    // The real dialog: a wrong value is refused with a reason, a good one stored.
    beiModalemFenster([&] { w->Einstellung1Click(); },
                      [](QWidget* modal) {
                          auto* dialog = qobject_cast<TEinstell*>(modal);
                          ASSERT_NE(dialog, nullptr);
                          EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Einstellungen"));
                          EXPECT_EQ(dialog->Tage->text(), QStringLiteral("7"));
                          dialog->Tage->setText(QStringLiteral("viele"));
                          dialog->accept();
                          EXPECT_TRUE(dialog->isVisible());
                          EXPECT_THAT(dialog->Fehler->text().toStdString(), ::testing::HasSubstr("Tage"));
                          dialog->Tage->setText(QStringLiteral("2"));
                          dialog->accept();
                      });
    // The new window length counts at once; the list is replaced, not extended.
    EXPECT_EQ(zeilen(w->ListBox1),
              QStringList({QStringLiteral("03/12    Carl Dorn  44. Jahrestag   (Dienstag)")}));
    QTest::qWait(0);
    EXPECT_EQ(w->ListBox1->height(), 24);
    EXPECT_NE(w->ListBox1->height(), hoeheVorher);
    EXPECT_FALSE(w->Timer1->isActive());
    QTest::qWait(1500);
    EXPECT_TRUE(w->isVisible());

    // Also an empty list stays after the settings command.
    w->zeigeEinstellungen = [](const Einstellungen& e, QWidget*) {
        Einstellungen neu = e;
        neu.tage = 0;
        schreibeEinstellungen(neu);
    };
    w->Einstellung1Click();
    EXPECT_EQ(zeilen(w->ListBox1), QStringList({QStringLiteral("keine Geburtstage")}));
    EXPECT_FALSE(w->Timer1->isActive());
}

TEST_F(NatalisWindow, ArgumentSMSGreetsAfterEveryFillThatFoundSomeone) {
    const auto nichts = [](const Einstellungen&, QWidget*) {};
    auto mitSms = fenster("", true, datum(2024, 3, 15));
    EXPECT_EQ(spoolAnzahl(), 2u);
    mitSms->zeigeEinstellungen = nichts;
    mitSms->Einstellung1Click();
    EXPECT_EQ(spoolAnzahl(), 4u);

    auto ohne = fenster("", false, datum(2024, 3, 15));
    ohne->zeigeEinstellungen = nichts;
    ohne->Einstellung1Click();
    EXPECT_EQ(spoolAnzahl(), 4u);
}

TEST_F(NatalisWindow, GreetingsFromTheMenu) {
    auto w = fenster("", false, datum(2024, 3, 15));
    w->SMS1Click();
    EXPECT_EQ(spoolAnzahl(), 2u);
    // A notice beside the list, not a modal box.
    auto* hinweis = w->findChild<QMessageBox*>(QStringLiteral("SmsHinweis"));
    ASSERT_NE(hinweis, nullptr);
    EXPECT_TRUE(hinweis->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_THAT(hinweis->text().toStdString(), ::testing::HasSubstr("Anna Berger"));
    hinweis->close();
    // The timer is left alone.
    EXPECT_TRUE(w->Timer1->isActive());

    // A spool folder that is gone: a message box, and the window stays.
    std::filesystem::remove_all(spool());
    beiModalemFenster([&] { w->SMS1Click(); },
                      [&](QWidget* modal) {
                          auto* box = qobject_cast<QMessageBox*>(modal);
                          ASSERT_NE(box, nullptr);
                          EXPECT_THAT(box->text().toStdString(), ::testing::HasSubstr(spool()));
                          box->accept();
                      });
    EXPECT_TRUE(w->isVisible());
}

}  // namespace
