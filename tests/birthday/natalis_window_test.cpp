// The birthday window under the offscreen platform: list, size, close timer, settings command,
// greeting pass from the menu and with the argument "SMS".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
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

// The notice the last greeting pass left beside the list.
QMessageBox* letzterHinweis(QWidget* w) {
    const auto alle = w->findChildren<QMessageBox*>(QStringLiteral("SmsHinweis"));
    return alle.isEmpty() ? nullptr : alle.back();
}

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

    // The messages in the spool folder (not the journal's hidden files).
    size_t spoolAnzahl() const {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(spool()))
            n += e.path().filename().string()[0] != '.';
        return n;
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

// The pass runs after every fill that found someone, the refill after the settings included; who
// was greeted today already is not greeted again.
TEST_F(NatalisWindow, ArgumentSMSGreetsAfterEveryFillThatFoundSomeone) {
    const auto nichts = [](const Einstellungen&, QWidget*) {};
    auto mitSms = fenster("", true, datum(2024, 3, 15));
    EXPECT_EQ(spoolAnzahl(), 2u);
    mitSms->zeigeEinstellungen = nichts;
    mitSms->Einstellung1Click();
    EXPECT_EQ(spoolAnzahl(), 2u);
    ASSERT_NE(letzterHinweis(mitSms.get()), nullptr);
    EXPECT_THAT(letzterHinweis(mitSms.get())->text().toStdString(), ::testing::HasSubstr("bereits gesendet"));

    auto ohne = fenster("", false, datum(2024, 3, 16));
    ohne->zeigeEinstellungen = nichts;
    ohne->Einstellung1Click();
    EXPECT_EQ(letzterHinweis(ohne.get()), nullptr);
    EXPECT_EQ(spoolAnzahl(), 2u);
}

TEST_F(NatalisWindow, GreetingsFromTheMenu) {
    auto w = fenster("", false, datum(2024, 3, 15));
    w->SMS1Click();
    EXPECT_EQ(spoolAnzahl(), 2u);
    // A notice beside the list, not a modal box.
    auto* hinweis = letzterHinweis(w.get());
    ASSERT_NE(hinweis, nullptr);
    EXPECT_TRUE(hinweis->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_THAT(hinweis->text().toStdString(), ::testing::HasSubstr("Anna Berger"));
    hinweis->close();
    // The timer is left alone.
    EXPECT_TRUE(w->Timer1->isActive());

    // Once a day: the second pass writes nothing and says so.
    w->SMS1Click();
    EXPECT_EQ(spoolAnzahl(), 2u);
    hinweis = letzterHinweis(w.get());
    ASSERT_NE(hinweis, nullptr);
    EXPECT_THAT(hinweis->text().toStdString(),
                ::testing::HasSubstr("Anna Berger (01711234567): bereits gesendet"));
    hinweis->close();

    // A spool folder that is gone: a warning beside the list, and the window stays.
    std::filesystem::remove_all(spool());
    w->SMS1Click();
    hinweis = letzterHinweis(w.get());
    ASSERT_NE(hinweis, nullptr);
    EXPECT_EQ(hinweis->icon(), QMessageBox::Warning);
    EXPECT_THAT(hinweis->text().toStdString(), ::testing::HasSubstr(spool()));
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->fehlerGemeldet);
}

// Started with "SMS" and a spool folder that is not there: the list is shown all the same, with the
// SMS error beside it, and stays.
TEST_F(NatalisWindow, ArgumentSMSWithABadSpoolFolderStillShowsTheList) {
    auto w = fenster("SMSSPOOL=" + file("fehlt"), true, datum(2024, 3, 15));
    EXPECT_EQ(w->ListBox1->count(), 3);
    auto* hinweis = w->findChild<QMessageBox*>(QStringLiteral("SmsHinweis"));
    ASSERT_NE(hinweis, nullptr);
    EXPECT_TRUE(hinweis->isVisible());
    EXPECT_THAT(hinweis->text().toStdString(), ::testing::HasSubstr(file("fehlt")));
    EXPECT_FALSE(w->Timer1->isActive());
}

// More lines than the screen holds scroll inside a window that fits the screen; a long name widens
// the window so that age and weekday stay in view.
TEST_F(NatalisWindow, FitsTheScreenAndScrolls) {
    std::vector<Row> adressen;
    for (int nr = 2; nr < 60; ++nr)
        adressen.push_back(adresse(nr, "V" + std::to_string(nr), "N", "1980-03-12"));
    adressen.push_back(adresse(60, "Maximiliane", "von Hohenzollern-Sigmaringen-Wittelsbach", "1980-03-13"));
    tabellen(adressen, {});
    auto w = fenster("GEBTAGE=2\nDAUER=0");
    QTest::qWait(0);
    const QRect frei = w->screen()->availableGeometry();
    ASSERT_GT(16 * 59 + 8, frei.height()) << "the case needs more lines than the screen holds";
    EXPECT_TRUE(frei.contains(w->geometry())) << frei.height() << " " << w->geometry().height();
    EXPECT_TRUE(w->ListBox1->verticalScrollBar()->isVisible());
    EXPECT_GT(w->ListBox1->verticalScrollBar()->maximum(), 0);
    // Centred on the screen.
    EXPECT_LE(std::abs(w->frameGeometry().center().y() - frei.center().y()), 20);
    // The long line shows whole.
    QListWidgetItem* lang = w->ListBox1->item(w->ListBox1->count() - 1);
    ASSERT_THAT(lang->text().toStdString(), ::testing::HasSubstr("Hohenzollern"));
    w->ListBox1->scrollToItem(lang);
    EXPECT_GT(w->width(), 353);
    EXPECT_LE(QFontMetrics(w->ListBox1->font()).horizontalAdvance(lang->text()),
              w->ListBox1->viewport()->width());
}

// A table cut short: what could be read is listed under a line naming the table, and the window
// stays until the user closes it.
TEST_F(NatalisWindow, DamagedTableIsShownAsIncomplete) {
    std::filesystem::resize_file(data() + "/adressen.DB", 3000);
    auto w = fenster("");
    ASSERT_GE(w->ListBox1->count(), 1);
    EXPECT_THAT(w->ListBox1->item(0)->text().toStdString(), ::testing::HasSubstr("adressen.DB"));
    EXPECT_THAT(w->ListBox1->item(0)->text().toStdString(), ::testing::HasSubstr("unvollständig"));
    for (int i = 0; i < w->ListBox1->count(); ++i)
        EXPECT_NE(w->ListBox1->item(i)->text(), QStringLiteral("keine Geburtstage"));
    EXPECT_FALSE(w->Timer1->isActive());
}

// Started from the desktop with a setting that cannot be used: a message box says so and offers the
// settings dialog; once mended, the window starts.
TEST_F(NatalisWindow, StartErrorOffersTheSettings) {
    einstellungen("DATEN=" + data() + "/\nSMSSPOOL=" + spool() + "\nGEBTAGE=abc");
    TGebDat w(false, datum(2024, 3, 12));
    w.startFehlerZeigen = true;
    bool dialog = false;
    w.zeigeEinstellungen = [&](const Einstellungen& e, QWidget*) {
        dialog = true;
        EXPECT_EQ(e.daten, QString::fromStdString(data() + "/"));
        Einstellungen neu = e;
        neu.tage = 4;
        schreibeEinstellungen(neu);
    };
    beiModalemFenster([&] { w.init(QString::fromStdString(file("bin"))); },
                      [&](QWidget* modal) {
                          auto* box = qobject_cast<QMessageBox*>(modal);
                          ASSERT_NE(box, nullptr);
                          EXPECT_THAT(box->text().toStdString(), ::testing::HasSubstr("GEBTAGE"));
                          QAbstractButton* einstellen = nullptr;
                          for (QAbstractButton* b : box->buttons())
                              if (b->text().contains(QStringLiteral("Einstellungen"))) einstellen = b;
                          ASSERT_NE(einstellen, nullptr);
                          QTest::mouseClick(einstellen, Qt::LeftButton);
                      });
    EXPECT_TRUE(dialog);
    ASSERT_TRUE(w.oeffnen);
    EXPECT_EQ(w.tage, 4);

    // No address table: the box names the folders; "Beenden" ends the start.
    einstellungen("DATEN=" + file("leer") + "/");
    TGebDat ohne(false, datum(2024, 3, 12));
    ohne.startFehlerZeigen = true;
    beiModalemFenster([&] { ohne.init(QString::fromStdString(file("bin"))); },
                      [&](QWidget* modal) {
                          auto* box = qobject_cast<QMessageBox*>(modal);
                          ASSERT_NE(box, nullptr);
                          EXPECT_THAT(box->text().toStdString(), ::testing::HasSubstr(file("leer")));
                          for (QAbstractButton* b : box->buttons())
                              if (b->text() == QStringLiteral("&Beenden"))
                                  QTest::mouseClick(b, Qt::LeftButton);
                      });
    EXPECT_FALSE(ohne.oeffnen);
}

// A data folder changed in the settings counts at the refill.
TEST_F(NatalisWindow, ChangedDataFolderCountsAtTheRefill) {
    const std::string anderer = file("anderer");
    tabellen({adresse(2, "Zoe", "Quast", "1985-03-13")}, {}, anderer);
    auto w = fenster("");
    w->zeigeEinstellungen = [&](const Einstellungen& e, QWidget*) {
        Einstellungen neu = e;
        neu.daten = QString::fromStdString(anderer + "/");
        schreibeEinstellungen(neu);
    };
    w->Einstellung1Click();
    EXPECT_EQ(zeilen(w->ListBox1),
              QStringList({QStringLiteral("03/13    Zoe Quast  39. Jahrestag   (Mittwoch)")}));
}

}  // namespace
