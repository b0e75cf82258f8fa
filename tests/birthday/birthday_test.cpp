// The list and greeting logic over dates, and over real tables made by Tabsmith.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>

#include "birthday/geburtstage.h"
#include "birthday/journal.h"
#include "birthday/lauf.h"
#include "birthday/natalisdaten.h"
#include "birthday/smsspool.h"
#include "birthday/teinstell.h"
#include "platform/core/error.h"
#include "platform/settings/amplex.h"
#include "tests/birthday/natalis_fixture.h"
#include "tests/tools/run_program.h"

namespace {

using namespace talvik::natalis;
using natalis_test::adresse;
using natalis_test::datum;
using natalis_test::mitTelefon;
using natalis_test::person;
using talvik::Date;
using talvik::Table;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// This one locale is used in every check. It gives the weekday names in the lines (Freitag,
// Dienstag) and the order that sortiereZeilen applies.
const QLocale kDeutsch(QLocale::German, QLocale::Germany);

// Builds the list from UTF-8 literals, so expected lines may hold umlauts.
QStringList qs(std::initializer_list<const char*> lines) {
    QStringList out;
    for (const char* l : lines) out << QString::fromUtf8(l);
    return out;
}

// --- the window of days -------------------------------------------------------------------------

struct FensterFall {
    // The case name; the name generator below turns it into the test name.
    const char* was;
    Date geburtstag, heute;
    int tage;
    std::optional<Date> jahrestag;  // nothing: not in the window
    // The expected age at the anniversary. It is read only when jahrestag has a value, so cases
    // without one leave it 0.
    int alter = 0;
};

class Fenster : public ::testing::TestWithParam<FensterFall> {};

TEST_P(Fenster, FindsTheAnniversaryInTheWindow) {
    const FensterFall& f = GetParam();
    const auto j = jahrestagImFenster(f.geburtstag, f.heute, f.tage);
    // ASSERT rather than EXPECT: when presence differs the test stops, so the dereferences below
    // never meet an empty optional.
    ASSERT_EQ(j.has_value(), f.jahrestag.has_value());
    if (!j) return;
    EXPECT_EQ(j->datum, *f.jahrestag);
    EXPECT_EQ(j->alter, f.alter);
}

// The cases fix the window as tage days starting with today itself. From 2024-03-12 with 7 days,
// 03-12 and 03-18 are in, while 03-19 and yesterday's 03-11 are out; 0 or negative days find
// nothing. A day already passed moves to next year: 1980-03-11 with 366 days gives 2025-03-11 at
// age 45 (2025 - 1980).
INSTANTIATE_TEST_SUITE_P(
    Natalis, Fenster,
    ::testing::Values(
        FensterFall{"today", datum(1971, 3, 12), datum(2024, 3, 12), 7, datum(2024, 3, 12), 53},
        FensterFall{"last day", datum(1971, 3, 18), datum(2024, 3, 12), 7, datum(2024, 3, 18), 53},
        FensterFall{"day after", datum(1971, 3, 19), datum(2024, 3, 12), 7, std::nullopt},
        FensterFall{"yesterday", datum(1971, 3, 11), datum(2024, 3, 12), 7, std::nullopt},
        FensterFall{"zero days", datum(1971, 3, 12), datum(2024, 3, 12), 0, std::nullopt},
        FensterFall{"negative days", datum(1971, 3, 12), datum(2024, 3, 12), -5, std::nullopt},
        FensterFall{"next year", datum(2000, 1, 2), datum(2024, 12, 28), 7, datum(2025, 1, 2), 25},
        FensterFall{"whole year", datum(1980, 3, 11), datum(2024, 3, 12), 366, datum(2025, 3, 11), 45},
        // 29 February falls on 28 February in a common year, and only then.
        FensterFall{"29 Feb, leap year", datum(2000, 2, 29), datum(2024, 2, 25), 7, datum(2024, 2, 29), 24},
        FensterFall{"29 Feb, leap year, 28 Feb", datum(2000, 2, 29), datum(2024, 2, 28), 1, std::nullopt},
        FensterFall{"29 Feb, common year", datum(2000, 2, 29), datum(2023, 2, 25), 7, datum(2023, 2, 28), 23},
        FensterFall{"29 Feb, common year, last day", datum(2000, 2, 29), datum(2023, 2, 28), 1,
                    datum(2023, 2, 28), 23},
        FensterFall{"29 Feb, common year, 1 March", datum(2000, 2, 29), datum(2023, 3, 1), 7, std::nullopt},
        FensterFall{"29 Feb passed in a leap year", datum(2000, 2, 29), datum(2024, 3, 1), 7, std::nullopt},
        FensterFall{"29 Feb over the turn of the year", datum(2000, 2, 29), datum(2022, 12, 30), 61,
                    datum(2023, 2, 28), 23},
        FensterFall{"29 Feb, next year a leap year", datum(2000, 2, 29), datum(2023, 3, 1), 366,
                    datum(2024, 2, 29), 24},
        FensterFall{"29 Feb, next year common", datum(2000, 2, 29), datum(2024, 3, 1), 366,
                    datum(2025, 2, 28), 25},
        FensterFall{"28 Feb beside it", datum(2000, 2, 28), datum(2023, 2, 28), 1, datum(2023, 2, 28), 23}),
    [](const auto& info) {
        // "29 Feb, leap year" becomes "29_Feb__leap_year". Names must stay distinct after this
        // replacement, since gtest needs unique test names.
        std::string n = info.param.was;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// --- lines ----------------------------------------------------------------------------------------

TEST(NatalisZeilen, ExampleLinesInGerman) {
    const Date g = datum(1971, 3, 15);
    // 1971-03-15, seen from 2024-03-12 with 7 days, falls on 2024-03-15, a Friday, at age 53.
    const auto j = jahrestagImFenster(g, datum(2024, 3, 12), 7);
    ASSERT_TRUE(j);
    const QString w = wochentagName(j->datum, kDeutsch);
    // The address line is month/day, four spaces, first and last name, two spaces and the age. The
    // detail line puts the last name, a comma and the first name, with one space before the age.
    EXPECT_EQ(adressZeile(g, QStringLiteral("Anna"), QStringLiteral("Berger"), j->alter, w),
              QStringLiteral("03/15    Anna Berger  53. Jahrestag   (Freitag)"));
    EXPECT_EQ(detailZeile(datum(2012, 3, 15), QStringLiteral("Berger"), QStringLiteral("Lisa"), 12, w),
              QStringLiteral("03/15    Berger, Lisa 12. Jahrestag   (Freitag)"));
    // The weekday name follows the locale passed: German for kDeutsch, English for the English
    // locale.
    EXPECT_EQ(wochentagName(datum(2025, 1, 2), kDeutsch), QStringLiteral("Donnerstag"));
    EXPECT_EQ(wochentagName(datum(2025, 1, 5), QLocale(QLocale::English)), QStringLiteral("Sunday"));
}

TEST(NatalisZeilen, SortedByTheWholeLineWithoutRegardToCase) {
    QStringList z = qs({"12/30    Xaver Zorn", "01/02    Zorn, Yvonne", "03/15    berta Kahn",
                        "03/15    Anna Zorn", "03/15    Carl Abt"});
    // The whole line is compared without regard to case. The month-first date puts 01/02 before
    // 03/15 before 12/30, whatever the year. Within 03/15, "berta" falls between "Anna" and
    // "Carl".
    sortiereZeilen(z, kDeutsch);
    EXPECT_EQ(z, qs({"01/02    Zorn, Yvonne", "03/15    Anna Zorn", "03/15    berta Kahn",
                     "03/15    Carl Abt", "12/30    Xaver Zorn"}));
}

TEST(NatalisZeilen, TodaysBirthdayOn29FebruaryIsThe28thInACommonYear) {
    struct Fall {
        Date geburtstag, heute;
        bool heuteDran;
    };
    const Fall faelle[] = {
        {datum(2000, 2, 29), datum(2023, 2, 28), true},  {datum(2000, 2, 29), datum(2023, 3, 1), false},
        {datum(2000, 2, 29), datum(2024, 2, 28), false}, {datum(2000, 2, 29), datum(2024, 2, 29), true},
        {datum(2000, 2, 28), datum(2024, 2, 28), true},  {datum(1971, 3, 15), datum(2024, 3, 15), true},
        {datum(1971, 3, 15), datum(2024, 3, 16), false},
    };
    // A 29 February birthday is today on 28 February only in a common year; in a leap year only
    // the 29th counts, and 1 March never does. The loop runs every case, so the message names the
    // date that failed.
    for (const Fall& f : faelle)
        EXPECT_EQ(hatHeuteGeburtstag(f.geburtstag, f.heute), f.heuteDran)
            << int(f.heute.year()) << "-" << unsigned(f.heute.month()) << "-" << unsigned(f.heute.day());
}

TEST(NatalisZeilen, ClientHeight) {
    // The client height checked for three list lines and for one.
    EXPECT_EQ(listenHoehe(3), 56);
    EXPECT_EQ(listenHoehe(1), 24);
}

// --- greeting numbers -----------------------------------------------------------------------------

TEST(NatalisGruss, ChoosesTheNumberWith017) {
    struct Fall {
        const char *v1, *t1, *v2, *t2;
        std::optional<const char*> nummer;
    };
    // The number is Vorwahl and Telefon joined without a space, from the first pair whose prefix
    // starts with 017. 030 is passed over for 0172, and of two 017 pairs the first wins. "+49171"
    // and two landline prefixes give nothing. Brackets around the prefix do not stop the match and
    // stay in the result.
    const Fall faelle[] = {
        {"0171", "1234567", "", "", "01711234567"}, {"030", "1111111", "0172", "2222222", "01722222222"},
        {"0171", "1", "0172", "2", "01711"},        {"+49171", "3333333", "", "", std::nullopt},
        {"030", "1", "040", "2", std::nullopt},     {"(0176)", "55", "", "", "(0176)55"},
    };
    for (const Fall& f : faelle) {
        const auto n = adressNummer(QString::fromUtf8(f.v1), QString::fromUtf8(f.t1), QString::fromUtf8(f.v2),
                                    QString::fromUtf8(f.t2));
        // A mismatch in presence stops the test, so *n below always has a value; the message names
        // the case by its prefixes.
        ASSERT_EQ(n.has_value(), f.nummer.has_value()) << f.v1 << " " << f.v2;
        if (n) {
            EXPECT_EQ(*n, QString::fromUtf8(*f.nummer));
        }
    }
    // detailNummer takes one whole field and keeps it as written, space included; a number not
    // starting with 017 is refused.
    EXPECT_EQ(detailNummer(QStringLiteral("0172 9876543")), QStringLiteral("0172 9876543"));
    EXPECT_FALSE(detailNummer(QStringLiteral("030 1234567")));
}

TEST(NatalisGruss, InternationalNumbers) {
    struct Fall {
        const char* nummer;
        const char* land;
        std::optional<const char*> international;
    };
    // A leading 0 gives way to the country code passed, 43 as well as 49. A number with "+" or
    // "00" carries its own code, so +41 stays 41 even with 49 passed. Spaces, brackets, dashes and
    // slashes drop out, while a letter or a line break refuses the number. Length counts too:
    // "017112" passes as 4917112, but "01711" and "+49171" are refused.
    const Fall faelle[] = {
        {"0171 1234567", "49", "491711234567"},
        {"01711234567", "43", "431711234567"},
        {"+49 (171) 123-45/67", "49", "491711234567"},
        {"0049171 1234567", "49", "491711234567"},
        {"+41791234567", "49", "41791234567"},
        {"0171 12x4567", "49", std::nullopt},
        {"+49171", "49", std::nullopt},
        {"017112", "49", "4917112"},
        {"01711", "49", std::nullopt},
        {"", "49", std::nullopt},
        {"0171\n1234567", "49", std::nullopt},
    };
    for (const Fall& f : faelle) {
        const auto n = internationaleNummer(QString::fromUtf8(f.nummer), QString::fromUtf8(f.land));
        ASSERT_EQ(n.has_value(), f.international.has_value()) << f.nummer;
        if (n) {
            EXPECT_EQ(*n, QString::fromUtf8(*f.international)) << f.nummer;
        }
    }
}

// --- the spool folder -------------------------------------------------------------------------------

TEST(NatalisSpool, WritesOneCompleteReadableFile) {
    // The spool file holds a "To:" line with the number, an "Alphabet: UTF-8" line, an empty line
    // and then the text, with no line break after it.
    talvik::test::TempDir dir("natalis-spool");
    const QString datei = inSpoolLegen(QString::fromStdString(dir.path()), QStringLiteral("491711234567"),
                                       QStringLiteral("Herzlichen Glückwunsch"));
    EXPECT_EQ(talvik::test::slurp(datei.toStdString()),
              "To: 491711234567\nAlphabet: UTF-8\n\nHerzlichen Glückwunsch");
    struct stat st {};
    ASSERT_EQ(::stat(datei.toLocal8Bit().constData(), &st), 0);
    // Mode 0644: the owner may write and everyone may read.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // Nothing else is left in the folder, no hidden temporary either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // Every message gets a file of its own.
    inSpoolLegen(QString::fromStdString(dir.path()), QStringLiteral("491711234567"), QStringLiteral("x"));
    // A second message to the same number adds a second file instead of replacing the first.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(NatalisSpool, MissingOrUnusableFolderIsAnError) {
    talvik::test::TempDir dir("natalis-spool");
    // A plain file stands where the folder should be; it must fail just like a missing folder.
    const std::string keinOrdner = dir.file("datei");
    std::ofstream(keinOrdner) << "x";
    for (const std::string& ordner : {dir.file("fehlt"), keinOrdner}) {
        try {
            inSpoolLegen(QString::fromStdString(ordner), QStringLiteral("491711234567"), QStringLiteral("x"));
            ADD_FAILURE() << ordner;
        } catch (const talvik::Error& e) {
            // The error names the path, so its message tells which folder is wrong.
            EXPECT_THAT(e.what(), ::testing::HasSubstr(ordner));
        }
    }
    // This check runs only for a non-root user, because root can write into a folder whatever its
    // permission bits.
    if (::geteuid() != 0) {
        const std::string gesperrt = dir.file("gesperrt");
        std::filesystem::create_directory(gesperrt);
        // Read and search only, no write: the folder exists but cannot take a file.
        std::filesystem::permissions(gesperrt,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_THROW(inSpoolLegen(QString::fromStdString(gesperrt), QStringLiteral("491711234567"),
                                  QStringLiteral("x")),
                     talvik::Error);
    }
}

// --- the settings dialog's checks and store ---------------------------------------------------------

TEST(NatalisEinstellungen, ChecksTheValuesBeforeStoring) {
    // A valid input. 366 days and a display time of 0 are both accepted, and the cases below show
    // 367 and 86401 refused.
    const Eingabe gut{QStringLiteral("/srv/daten/"),
                      QStringLiteral("366"),
                      QStringLiteral("0"),
                      QStringLiteral("Alles Gute"),
                      QStringLiteral("/var/spool/sms/outgoing"),
                      QStringLiteral("43")};
    const auto ok = pruefeEingabe(gut);
    // pruefeEingabe returns either the checked Einstellungen or a QString error, and
    // holds_alternative tells which.
    ASSERT_TRUE(std::holds_alternative<Einstellungen>(ok));
    EXPECT_EQ(std::get<Einstellungen>(ok).tage, 366);
    EXPECT_EQ(std::get<Einstellungen>(ok).dauer, 0);

    struct Fall {
        Eingabe eingabe;
        const char* fehlerEnthaelt;
    };
    // Copies the valid input and replaces the one field named by the pointer to member, so each
    // case below is wrong in one field only.
    auto mit = [&](auto feld, const char* wert) {
        Eingabe e = gut;
        e.*feld = QString::fromUtf8(wert);
        return e;
    };
    // Each bad value must give an error naming its field. The cases cover days of -1, 367 or
    // letters; a display time above 86400 or not whole; a country code with a leading 0 or +; a
    // blank spool folder; and an empty greeting.
    const Fall faelle[] = {
        {mit(&Eingabe::tage, "abc"), "Tage"},
        {mit(&Eingabe::tage, "367"), "Tage"},
        {mit(&Eingabe::tage, "-1"), "Tage"},
        {mit(&Eingabe::dauer, "86401"), "Anzeigedauer"},
        {mit(&Eingabe::dauer, "1.5"), "Anzeigedauer"},
        {mit(&Eingabe::smsLand, "049"), "Landesvorwahl"},
        {mit(&Eingabe::smsLand, "+49"), "Landesvorwahl"},
        {mit(&Eingabe::smsSpool, " "), "Ausgangsordner"},
        {mit(&Eingabe::smsText, ""), "Glückwunschtext"},
    };
    for (const Fall& f : faelle) {
        const auto r = pruefeEingabe(f.eingabe);
        ASSERT_TRUE(std::holds_alternative<QString>(r)) << f.fehlerEnthaelt;
        EXPECT_THAT(std::get<QString>(r).toStdString(), ::testing::HasSubstr(f.fehlerEnthaelt));
    }
}

class NatalisStore : public natalis_test::NatalisTest {};

TEST_F(NatalisStore, StoresWhatIsReadBackAndKeepsTheRest) {
    // The file starts with the table password, a GEBTAGE value and a foreign group. Writing must
    // replace only the program's own keys.
    einstellungen("TABELLENPASSWORT=Geheim\nGEBTAGE=3\n[Fremd]\nWERT=bleibt");
    Einstellungen e;
    // The values carry commas, quotes, %1 and an umlaut. Reading them back equal shows the writer
    // stores them so that the reader gets them whole.
    e.daten = QStringLiteral("/srv/daten, alt/");
    e.tage = 12;
    e.dauer = 0;
    e.smsText = QStringLiteral("Alles Gute, %1 \"liebe\" Grüße");
    e.smsSpool = QStringLiteral("/tmp/spool");
    e.smsLand = QStringLiteral("43");
    schreibeEinstellungen(e);
    const Einstellungen gelesen = leseEinstellungen();
    EXPECT_EQ(gelesen.daten, e.daten);
    EXPECT_EQ(gelesen.tage, 12);
    EXPECT_EQ(gelesen.dauer, 0);
    EXPECT_EQ(gelesen.smsText, e.smsText);
    EXPECT_EQ(gelesen.smsSpool, e.smsSpool);
    EXPECT_EQ(gelesen.smsLand, e.smsLand);
    // The password line written before the store is still read after it.
    EXPECT_EQ(talvik::amplex::masterPassword(), QStringLiteral("Geheim"));
    const talvik::SettingsStore store(QString::fromStdString(settingsPath()));
    // The foreign group Fremd and its WERT survive the write.
    EXPECT_EQ(store.groupText(QStringLiteral("Fremd"), "WERT"), QStringLiteral("bleibt"));
}

// A value of the wrong type, and greeting settings that would send nonsense.
TEST_F(NatalisStore, UnusableSettingIsAnErrorNamingIt) {
    // Each line replaces the whole settings file. Every case must throw talvik::Error of kind
    // Invalid whose message names the key: a GEBTAGE that is no number, a country code with + or a
    // leading 0, and an empty or blank greeting.
    const std::pair<const char*, const char*> faelle[] = {
        {"GEBTAGE=abc", "GEBTAGE"}, {"SMSLAND=+49x", "SMSLAND"},    {"SMSLAND=049", "SMSLAND"},
        {"SMSTEXT=", "SMSTEXT"},    {"SMSTEXT=\"   \"", "SMSTEXT"},
    };
    for (const auto& [zeile, name] : faelle) {
        einstellungen(zeile);
        try {
            leseEinstellungen();
            ADD_FAILURE() << zeile;
        } catch (const talvik::Error& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(name));
            EXPECT_EQ(e.kind(), talvik::Error::Kind::Invalid);
        }
        // The dialog that mends them starts from what can be read.
        const Einstellungen lesbar = leseLesbareEinstellungen();
        // After every bad line, including GEBTAGE=abc, the readable settings hold 7 days. So 7 is
        // used both when GEBTAGE cannot be read and when it is absent.
        EXPECT_EQ(lesbar.tage, 7) << zeile;
    }
}

// --- the data directory -------------------------------------------------------------------------------

// A run over the tables in data() with the spool folder spool(), as the program makes one.
class NatalisLauf : public natalis_test::NatalisTest {
protected:
    // Writes DATEN with a trailing slash and SMSSPOOL before the extra lines. It then makes a Lauf
    // for the given day whose program folder is file("bin").
    std::unique_ptr<Lauf> lauf(Date heute, const std::string& weitereEinstellungen = "") {
        einstellungen("DATEN=" + data() + "/\nSMSSPOOL=" + spool() + "\n" + weitereEinstellungen);
        return std::make_unique<Lauf>(QString::fromStdString(file("bin")), heute);
    }
    // Every list taken here must be complete, so unvollstaendig must be empty.
    QStringList listeAm(Date heute, int tage) {
        const Lauf::Liste l = lauf(heute, "GEBTAGE=" + std::to_string(tage))->liste(kDeutsch);
        EXPECT_EQ(l.unvollstaendig, QString());
        return l.zeilen;
    }
};

class NatalisDaten : public NatalisLauf {};

TEST_F(NatalisDaten, ConfiguredFolderThenTheProgramsOwn) {
    const std::string programm = file("bin");
    const QString eigener = QString::fromStdString(programm + "/daten");
    std::filesystem::create_directories(programm + "/daten");
    const QString konfiguriert = QString::fromStdString(file("konfiguriert"));
    std::filesystem::create_directories(konfiguriert.toStdString());

    // Neither holds the table: both were looked in.
    Datenordner d = findeDatenordner(konfiguriert, QString::fromStdString(programm));
    // Neither folder holds the table yet, so no folder is chosen. gesucht lists both in search
    // order: the configured one first, then the program's own "daten".
    EXPECT_FALSE(d.ordner);
    EXPECT_EQ(d.gesucht, QStringList({konfiguriert, eigener}));

    // The program's own folder, with the table's name in another case.
    std::ofstream(programm + "/daten/ADRESSEN.DB") << "";
    // ADRESSEN.DB is found although its name differs in case from adressen.db.
    d = findeDatenordner(konfiguriert, QString::fromStdString(programm));
    EXPECT_EQ(d.ordner, eigener);
    // With no configured folder, only the program's own folder is searched and listed.
    d = findeDatenordner(QString(), QString::fromStdString(programm));
    EXPECT_EQ(d.ordner, eigener);
    EXPECT_EQ(d.gesucht, QStringList({eigener}));

    // The configured folder wins when it holds the table.
    std::ofstream(konfiguriert.toStdString() + "/adressen.db") << "";
    // The configured folder, now holding adressen.db, is chosen before the program's own. It is
    // returned as given, trailing slash included.
    d = findeDatenordner(konfiguriert + QLatin1Char('/'), QString::fromStdString(programm));
    EXPECT_EQ(d.ordner, konfiguriert + QLatin1Char('/'));
}

TEST_F(NatalisDaten, LongDataDirectoryIsUsedWhole) {
    // Grows the path in 100-character parts until it is longer than 1100 characters, then makes
    // the tables there; the list must still find Anna.
    std::string lang = data();
    while (lang.size() <= 1100) lang += "/" + std::string(100, 'v');
    tabellen({adresse(2, "Anna", "Berger", "1971-03-15")}, {}, lang);
    einstellungen("DATEN=" + lang + "/");
    EXPECT_THAT(Lauf(QString::fromStdString(file("bin")), datum(2024, 3, 12)).liste(kDeutsch).zeilen,
                ElementsAre(QStringLiteral("03/15    Anna Berger  53. Jahrestag   (Freitag)")));
}

// The 16-bit little-endian number at 'at' of a file's bytes, read and written.
uint16_t get16(const std::string& b, size_t at) {
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
void put16(std::string& b, size_t at, uint16_t v) {
    // Writes v back low byte first, the inverse of get16.
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

// The passes walk the tables a few blocks at a time. An address table whose blocks are chained out
// of key order (as another engine's collation may leave it) cannot be walked so: the passes then
// read it whole and find what they find in the sound table, in the same order.
TEST_F(NatalisDaten, PassesOverATableWhoseBlocksAreOutOfKeyOrder) {
    std::vector<natalis_test::Row> adressen;
    // 58 addresses, nr 2 to 59, each with a birthday on the (10 + nr % 8)th of March and a number
    // 0171 plus nr. Every address with nr % 4 == 0 is inactive.
    for (int nr = 2; nr < 60; ++nr)
        adressen.push_back(
            mitTelefon(adresse(nr, "V" + std::to_string(nr), "N", "1980-03-" + std::to_string(10 + nr % 8),
                               nr % 4 ? "true" : "false"),
                       "0171", std::to_string(nr)));
    // One further person, Lisa, belongs to address 10, with her birthday on 03-12.
    tabellen(adressen, {person(10, "Lisa", "2012-03-12", "0172 9876543")});
    std::vector<Geburtstag> geburtstage;
    const auto liste = [&](Table& a, Table& w) {
        geburtstage.clear();
        // The window from 03-10 for 7 days covers the 10th to the 16th, so birthdays on the 17th
        // (nr % 8 == 7) stay out.
        sammleGeburtstage(a, w, datum(2024, 3, 10), 7, kDeutsch, geburtstage);
    };
    const auto zeilenVon = [&] {
        QStringList z;
        for (const Geburtstag& g : geburtstage) z << g.zeile;
        return z;
    };
    std::vector<Gruss> heutige;
    const auto heute = [&](Table& a, Table& w) {
        heutige.clear();
        // Greetings for 03-12 reach the addresses with nr % 8 == 2: 2, 10, 18 and so on up to 58.
        // All of them are active, since their nr % 4 is 2. Lisa comes right after her address 10.
        sammleGruesse(a, w, datum(2024, 3, 12), heutige);
    };
    const auto gegruesstVon = [&] {
        std::vector<std::string> out;
        for (const Gruss& g : heutige) out.push_back(g.name.toStdString());
        return out;
    };
    QStringList zeilen;
    std::vector<std::string> gegruesst;
    {
        // The results are taken inside this block, so the database is closed before the file is
        // rebuilt and rewritten below.
        GebDatenbank db(QString::fromStdString(data()));
        EXPECT_EQ(db.durchlauf(liste), QString());
        zeilen = zeilenVon();
        EXPECT_EQ(db.durchlauf(heute), QString());
        gegruesst = gegruesstVon();
    }
    ASSERT_GT(zeilen.size(), 20);
    ASSERT_THAT(gegruesst, ElementsAre("V2 N", "V10 N", "N, Lisa", "V18 N", "V26 N", "V34 N", "V42 N",
                                       "V50 N", "V58 N"));

    // The address table again, unprotected (so that the chain's links can be rewritten) and with
    // only the fields the passes read; its first two blocks then trade places in the chain.
    {
        using enum talvik::TFieldType;
        talvik::Table t;
        t.SetDatabaseName(data());
        t.SetTableName("adressen.DB");
        t.FieldDefs().Add("LftNr", ftInteger, 0, true);
        for (const char* f : {"Vorname", "Name", "Vorwahl1", "Telefon1", "Vorwahl2", "Telefon2"})
            t.FieldDefs().Add(f, ftString, 20);
        t.FieldDefs().Add("Gebtag", ftDate);
        t.FieldDefs().Add("Aktiv", ftBoolean);
        t.IndexDefs().Add("", "LftNr", {talvik::TIndexOption::ixPrimary});
        t.CreateTable();
        t.Open();
        for (const natalis_test::Row& row : adressen) {
            t.Append();
            // Empty values are left unset rather than stored as empty strings.
            for (const auto& [field, value] : row)
                if (!value.empty()) t.FieldByName(field).SetAsString(value);
            t.Post();
        }
        t.Close();
    }
    const std::string path = data() + "/adressen.DB";
    std::string b = talvik::test::slurp(path);
    // The header size is read as the 16-bit number at byte 2, and the block size as byte 5 times
    // 1024.
    const size_t headerSize = get16(b, 2), blockSize = static_cast<uint8_t>(b[5]) * 1024u;
    std::vector<uint16_t> chain;
    // Follows the chain from the block number at 0x0E. Block n starts at headerSize + (n - 1) *
    // blockSize, its first 16 bits name the next block, and 0 ends the chain. The limit of 100
    // stops a chain that loops.
    for (uint16_t n = get16(b, 0x0E); n != 0 && chain.size() < 100;
         n = get16(b, headerSize + (n - 1u) * blockSize))
        chain.push_back(n);
    ASSERT_GE(chain.size(), 3u);
    // The first two blocks trade places, then the head and each block's next (at +0) and previous
    // (at +2) links are rewritten. The chain 1, 2, 3 becomes 2, 1, 3: head 2; block 2 next 1, prev
    // 0; block 1 next 3, prev 2; block 3 next 0, prev 1.
    std::swap(chain[0], chain[1]);
    put16(b, 0x0E, chain.front());
    for (size_t i = 0; i < chain.size(); ++i) {
        const size_t at = headerSize + (chain[i] - 1u) * blockSize;
        put16(b, at, i + 1 < chain.size() ? chain[i + 1] : 0);
        put16(b, at + 2, i > 0 ? chain[i - 1] : 0);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(b.data(), static_cast<std::streamsize>(b.size()));

    GebDatenbank db(QString::fromStdString(data()));
    // Opening the tables and walking them directly must throw, because the walk checks key order.
    // durchlauf below must still succeed and match the first results.
    EXPECT_THROW(
        {
            db.oeffnen();
            liste(db.Table1(), db.Table2());
        },
        talvik::Error)
        << "the walk notices the order";
    EXPECT_EQ(db.durchlauf(liste), QString());
    EXPECT_EQ(zeilenVon(), zeilen);
    EXPECT_EQ(db.durchlauf(heute), QString());
    EXPECT_EQ(gegruesstVon(), gegruesst);
    // The run the window and the headless commands share reads it too.
    QStringList sortiert = zeilen;
    sortiereZeilen(sortiert, kDeutsch);
    // listeAm gives the Lauf's list sorted, so the pass's lines are sorted the same way before
    // comparing.
    EXPECT_EQ(listeAm(datum(2024, 3, 10), 7), sortiert);
    // The greeting run gives one delivery per person greeted by the pass.
    EXPECT_EQ(lauf(datum(2024, 3, 12))->gruessen().zustellungen.size(), gegruesst.size());
}

// A table cut short, or one whose records end before its header's count, is never taken for a
// table without birthdays: the pass says which table and why, and keeps what it could read.
TEST_F(NatalisDaten, TablesCutShortAreReportedWithWhatCouldBeRead) {
    std::vector<natalis_test::Row> adressen, weitere;
    // 398 addresses, nr 2 to 399, each with one further person. All birthdays fall on 03-12, so a
    // one-day window lists 2 * 398 lines.
    for (int nr = 2; nr < 400; ++nr) {
        adressen.push_back(
            mitTelefon(adresse(nr, "V" + std::to_string(nr), "N", "1980-03-12"), "0171", "1234567"));
        weitere.push_back(person(nr, "P", "2000-03-12", "0172 1234567"));
    }
    tabellen(adressen, weitere);
    ASSERT_EQ(listeAm(datum(2024, 3, 12), 1).size(), 2 * 398);
    for (const char* tabelle : {"adressen.DB", "AdrPlus.db"}) {
        const std::string pfad = data() + "/" + tabelle;
        const std::string ganz = talvik::test::slurp(pfad);
        // Each table in turn is cut to half its size. The list must then name that table, keep
        // some lines but not all, and the greeting run must count as failed.
        std::filesystem::resize_file(pfad, ganz.size() / 2);
        const Lauf::Liste l = lauf(datum(2024, 3, 12), "GEBTAGE=1")->liste(kDeutsch);
        EXPECT_THAT(l.unvollstaendig.toStdString(), ::testing::HasSubstr(tabelle));
        EXPECT_GT(l.zeilen.size(), 0);
        EXPECT_LT(l.zeilen.size(), 2 * 398);
        const Lauf::Versand v = lauf(datum(2024, 3, 12))->gruessen();
        EXPECT_THAT(v.unvollstaendig.toStdString(), ::testing::HasSubstr(tabelle));
        EXPECT_TRUE(v.fehlgeschlagen());
        // Restores the whole file, so the next table is cut with this one intact.
        std::ofstream(pfad, std::ios::binary | std::ios::trunc)
            .write(ganz.data(), std::streamsize(ganz.size()));
    }
    // Cut within its first block: nothing could be read, which is not "no birthdays".
    std::filesystem::resize_file(data() + "/adressen.DB", 3000);
    // Cut to 3000 bytes, within the first block: the list has no lines but still names
    // adressen.DB.
    const Lauf::Liste l = lauf(datum(2024, 3, 12))->liste(kDeutsch);
    EXPECT_TRUE(l.zeilen.isEmpty());
    EXPECT_THAT(l.unvollstaendig.toStdString(), ::testing::HasSubstr("adressen.DB"));
}

// The further persons are those of each listed address: none of an inactive address, none whose
// LftNr has no address, over a table of several hundred persons whose last ones lie behind the
// last address. Every pass reads both tables whole and says nothing is missing.
TEST_F(NatalisDaten, FurtherPersonsFollowTheirAddress) {
    std::vector<natalis_test::Row> adressen, weitere;
    QStringList erwartet;
    std::vector<std::string> gegruesst;
    // Adds anzahl persons to address nr. Only for a listed address are the expected line "N<nr>,
    // P<k>" and the greeting recorded. Everyone is born on 2000-03-12, so they are 24 on Tuesday
    // 2024-03-12.
    const auto personen = [&](int nr, int anzahl, bool gelistet) {
        for (int k = 1; k <= anzahl; ++k) {
            const std::string name = "P" + std::to_string(k);
            weitere.push_back(person(nr, name, "2000-03-12", "0172 " + std::to_string(nr * 100 + k)));
            if (!gelistet) continue;
            const std::string adresse = "N" + std::to_string(nr);
            erwartet << QString::fromStdString("03/12    " + adresse + ", " + name +
                                               " 24. Jahrestag   (Dienstag)");
            gegruesst.push_back(adresse + ", " + name);
        }
    };
    personen(0, 3, false);  // before the first address (the table's own record, LftNr 1)
    for (int nr = 2; nr <= 300; ++nr) {
        // Every fifth address is inactive.
        const bool aktiv = nr % 5 != 0;
        // No birthday of its own, so that every line is a further person's.
        adressen.push_back(adresse(nr, "V", "N" + std::to_string(nr), "", aktiv ? "true" : "false"));
        // nr % 4 * 2 gives 0, 2, 4 or 6 persons, so some addresses have none.
        personen(nr, nr % 4 * 2, aktiv);
    }
    // Behind the last address.
    for (int nr = 301; nr <= 700; nr += 3) personen(nr, 2, false);
    // The loop above adds nr 301, 304 and so on up to 700: 134 numbers with two persons each, none
    // of them with an address.
    ASSERT_GT(weitere.size(), 1024u) << "more than two chunks of a walk";
    tabellen(adressen, weitere);
    // The Lauf returns its lines sorted, so the expectation is sorted the same way.
    sortiereZeilen(erwartet, kDeutsch);

    auto l = lauf(datum(2024, 3, 12), "GEBTAGE=1");
    // Two passes over one Lauf must give the same complete list.
    for (int durchgang = 0; durchgang < 2; ++durchgang) {
        const Lauf::Liste liste = l->liste(kDeutsch);
        EXPECT_EQ(liste.unvollstaendig, QString());
        EXPECT_EQ(liste.zeilen, erwartet) << "pass " << durchgang;
    }
    GebDatenbank db(QString::fromStdString(data()));
    std::vector<Gruss> heutige;
    EXPECT_EQ(db.durchlauf([&](Table& a, Table& w) { sammleGruesse(a, w, datum(2024, 3, 12), heutige); }),
              QString());
    std::vector<std::string> namen;
    for (const Gruss& g : heutige) namen.push_back(g.name.toStdString());
    // Greetings are not sorted: they come address by address, each address's persons in the order
    // they were added.
    EXPECT_EQ(namen, gegruesst);
}

// A further-persons table whose header counts more records than its blocks hold is reported,
// although the pass reads only the persons of active addresses.
TEST_F(NatalisDaten, FurtherPersonsTableWithFewerRecordsThanItsHeaderCounts) {
    std::vector<natalis_test::Row> adressen, weitere;
    // The persons of the inactive addresses fill the chunks of the walk behind the active ones.
    for (int nr = 2; nr < 1500; ++nr) {
        // nr 2 to 1499 gives 1498 addresses and persons; only nr < 50, that is 48 addresses, are
        // active.
        adressen.push_back(adresse(nr, "V", "N", "1980-03-12", nr < 50 ? "true" : "false"));
        weitere.push_back(person(nr, "P", "2000-03-12"));
    }
    tabellen(adressen, weitere);
    const std::string pfad = data() + "/AdrPlus.db";
    std::string b = talvik::test::slurp(pfad);
    // Raises the header's count from 1498 to 1499, so the blocks hold one record fewer than the
    // header counts.
    put16(b, 6, static_cast<uint16_t>(get16(b, 6) + 1));  // the record count's low half
    std::ofstream(pfad, std::ios::binary | std::ios::trunc).write(b.data(), std::streamsize(b.size()));
    const Lauf::Liste l = lauf(datum(2024, 3, 12), "GEBTAGE=1")->liste(kDeutsch);
    // 48 active addresses, each with its person, give 96 lines. The report still gives both
    // counts.
    EXPECT_EQ(l.zeilen.size(), 2 * 48);
    EXPECT_THAT(l.unvollstaendig.toStdString(), ::testing::HasSubstr("AdrPlus.db: nur 1498 von 1499"));
}

// --- the fill over the tables -----------------------------------------------------------------------

struct FuellFall {
    const char* was;
    Date heute;
    int tage;
    std::vector<const char*> zeilen;
};

// The fill cases share the ten addresses set up here; each case sets its own day and window
// through lauf.
class NatalisFuellen : public NatalisLauf, public ::testing::WithParamInterface<FuellFall> {
protected:
    void SetUp() override {
        NatalisTest::SetUp();
        // Kai (7) has no birthday, yet his Mia is listed. Quirin (9) is inactive and Tom (10) has
        // an empty Aktiv: neither of them, nor their persons Sara and Udo, appears in any expected
        // list. Anton has no birthday.
        tabellen(
            {
                adresse(2, "Anna", "Berger", "1971-03-15"),
                adresse(3, "Carl", "Dorn", "1980-03-12"),
                adresse(4, "Eva", "Fink", "1990-03-18"),
                adresse(5, "Gus", "Hahn", "1985-03-19"),
                adresse(6, "Ina", "Jung", "1975-03-11"),
                adresse(7, "Kai", "Lenz", ""),
                adresse(8, "Nora", "Otto", "2000-02-29"),
                adresse(9, "Quirin", "Roth", "1970-03-13", "false"),
                adresse(10, "Tom", "Ulm", "1970-03-14", ""),
                adresse(11, "Xaver", "Zorn", "1999-12-30"),
            },
            {
                person(2, "Lisa", "2012-03-15"),
                person(3, "Pia", "2004-02-29"),
                person(7, "Mia", "2001-03-13"),
                person(7, "Anton", ""),
                person(8, "Paul", "2010-03-14"),
                person(9, "Sara", "2000-03-13"),
                person(10, "Udo", "2000-03-13"),
                person(11, "Yvonne", "2001-01-02"),
            });
    }
};

TEST_P(NatalisFuellen, ListsTheWindow) {
    const FuellFall& f = GetParam();
    QStringList erwartet;
    for (const char* z : f.zeilen) erwartet << QString::fromUtf8(z);
    auto l = lauf(f.heute, "GEBTAGE=" + std::to_string(f.tage));
    EXPECT_EQ(l->liste(kDeutsch).zeilen, erwartet);
    // A second pass over the open tables starts again from the first address.
    EXPECT_EQ(l->liste(kDeutsch).zeilen, erwartet);
}

// Lines are sorted by month first, so 01/02 comes before 12/30 although it falls later. From
// 2023-02-26 the 4 days reach 03-01. The 29 February birthdays show there as 02/29 with Tuesday,
// the weekday of 2023-02-28. Pia is 20 in 2024 (2004 to 2024).
INSTANTIATE_TEST_SUITE_P(Natalis, NatalisFuellen,
                         ::testing::Values(
                             // Nora's 29 February never hides her further person Paul (03/14).
                             FuellFall{"march_2024",
                                       datum(2024, 3, 12),
                                       7,
                                       {"03/12    Carl Dorn  44. Jahrestag   (Dienstag)",
                                        "03/13    Lenz, Mia 23. Jahrestag   (Mittwoch)",
                                        "03/14    Otto, Paul 14. Jahrestag   (Donnerstag)",
                                        "03/15    Anna Berger  53. Jahrestag   (Freitag)",
                                        "03/15    Berger, Lisa 12. Jahrestag   (Freitag)",
                                        "03/18    Eva Fink  34. Jahrestag   (Montag)"}},
                             FuellFall{"march_2023",
                                       datum(2023, 3, 12),
                                       7,
                                       {"03/12    Carl Dorn  43. Jahrestag   (Sonntag)",
                                        "03/13    Lenz, Mia 22. Jahrestag   (Montag)",
                                        "03/14    Otto, Paul 13. Jahrestag   (Dienstag)",
                                        "03/15    Anna Berger  52. Jahrestag   (Mittwoch)",
                                        "03/15    Berger, Lisa 11. Jahrestag   (Mittwoch)",
                                        "03/18    Eva Fink  33. Jahrestag   (Samstag)"}},
                             FuellFall{"leap_day",
                                       datum(2024, 2, 27),
                                       20,
                                       {"02/29    Dorn, Pia 20. Jahrestag   (Donnerstag)",
                                        "02/29    Nora Otto  24. Jahrestag   (Donnerstag)",
                                        "03/11    Ina Jung  49. Jahrestag   (Montag)",
                                        "03/12    Carl Dorn  44. Jahrestag   (Dienstag)",
                                        "03/13    Lenz, Mia 23. Jahrestag   (Mittwoch)",
                                        "03/14    Otto, Paul 14. Jahrestag   (Donnerstag)",
                                        "03/15    Anna Berger  53. Jahrestag   (Freitag)",
                                        "03/15    Berger, Lisa 12. Jahrestag   (Freitag)"}},
                             FuellFall{"turn_of_the_year",
                                       datum(2024, 12, 28),
                                       7,
                                       {"01/02    Zorn, Yvonne 24. Jahrestag   (Donnerstag)",
                                        "12/30    Xaver Zorn  25. Jahrestag   (Montag)"}},
                             // In a common year 29 February is listed on the 28th, with that day's weekday,
                             // the stored date kept.
                             FuellFall{"end_of_february_common_year",
                                       datum(2023, 2, 26),
                                       4,
                                       {"02/29    Dorn, Pia 19. Jahrestag   (Dienstag)",
                                        "02/29    Nora Otto  23. Jahrestag   (Dienstag)"}},
                             FuellFall{"end_of_february_common_year_28th_left_out", datum(2023, 3, 1), 4, {}},
                             FuellFall{"turn_of_the_year_into_february",
                                       datum(2022, 12, 30),
                                       61,
                                       {"01/02    Zorn, Yvonne 22. Jahrestag   (Montag)",
                                        "02/29    Dorn, Pia 19. Jahrestag   (Dienstag)",
                                        "02/29    Nora Otto  23. Jahrestag   (Dienstag)",
                                        "12/30    Xaver Zorn  23. Jahrestag   (Freitag)"}},
                             FuellFall{"zero_days", datum(2024, 3, 12), 0, {}},
                             FuellFall{"negative_days", datum(2024, 3, 12), -3, {}}),
                         [](const auto& info) { return std::string(info.param.was); });

// --- the greeting pass ------------------------------------------------------------------------------

class NatalisGruesse : public NatalisLauf {
protected:
    void SetUp() override {
        NatalisTest::SetUp();
        // Cleo's only number starts with +49 and gives none. Dora is inactive, so her person Nils
        // is skipped. Emil has no birthday, but his person Olga is greeted. Max's 030 number is
        // refused. Fritz's birthday is the 16th.
        tabellen(
            {
                mitTelefon(adresse(2, "Anna", "Berger", "1971-03-15"), "0171", "1234567", "", ""),
                mitTelefon(adresse(3, "Bert", "Cramer", "1980-03-15"), "030", "1111111", "0172", "2222222"),
                mitTelefon(adresse(4, "Cleo", "Dahl", "1990-03-15"), "+49171", "3333333", "", ""),
                mitTelefon(adresse(5, "Dora", "Ernst", "1990-03-15", "false"), "0171", "4444444", "", ""),
                mitTelefon(adresse(6, "Emil", "Falk", ""), "0171", "5555555", "", ""),
                mitTelefon(adresse(7, "Fritz", "Gans", "1990-03-16"), "0171", "6666666", "", ""),
                mitTelefon(adresse(8, "Gina", "Horn", "2000-02-29"), "0171", "7777777", "", ""),
            },
            {
                person(2, "Lisa", "2012-03-15", "0172 9876543"),
                person(2, "Max", "2012-03-15", "030 1234567"),
                person(5, "Nils", "2012-03-15", "0171 1111111"),
                person(6, "Olga", "2012-03-15", "0176 2222222"),
            });
    }

    // Runs one pass for the given day, which must report nothing missing, and turns each greeting
    // into "name -> number".
    std::vector<std::string> gruesseAm(Date heute) {
        GebDatenbank db(QString::fromStdString(data()));
        std::vector<Gruss> heutige;
        EXPECT_EQ(db.durchlauf([&](Table& a, Table& w) { sammleGruesse(a, w, heute, heutige); }), QString());
        std::vector<std::string> out;
        for (const auto& g : heutige)
            out.push_back((g.name + QStringLiteral(" -> ") + g.nummer).toStdString());
        return out;
    }
};

TEST_F(NatalisGruesse, TodaysBirthdaysWithA017Number) {
    // Each address comes before its persons, in table order.
    EXPECT_THAT(gruesseAm(datum(2024, 3, 15)),
                ElementsAre("Anna Berger -> 01711234567", "Berger, Lisa -> 0172 9876543",
                            "Bert Cramer -> 01722222222", "Falk, Olga -> 0176 2222222"));
    // 29 February: on that day in leap years, on the 28th in the others; never twice.
    EXPECT_THAT(gruesseAm(datum(2024, 2, 29)), ElementsAre("Gina Horn -> 01717777777"));
    EXPECT_THAT(gruesseAm(datum(2023, 2, 28)), ElementsAre("Gina Horn -> 01717777777"));
    EXPECT_THAT(gruesseAm(datum(2024, 2, 28)), ElementsAre());
    EXPECT_THAT(gruesseAm(datum(2023, 3, 1)), ElementsAre());
}

TEST_F(NatalisGruesse, PassWritesOneFilePerGoodNumberOnceADayAndStopsAtABadFolder) {
    // Collects the contents of the files actually written, skipping refused and already sent
    // deliveries.
    const auto dateien = [](const Lauf::Versand& v) {
        std::vector<std::string> inhalte;
        for (const auto& z : v.zustellungen)
            if (z.ergebnis == Zustellung::Ergebnis::geschrieben)
                inhalte.push_back(talvik::test::slurp(z.datei.toStdString()));
        return inhalte;
    };
    auto l = lauf(datum(2024, 3, 15), "SMSTEXT=Alles Gute");
    const Lauf::Versand erster = l->gruessen();
    EXPECT_FALSE(erster.fehlgeschlagen());
    // SMSLAND is not set in this run, and the numbers in the files come out with 49.
    EXPECT_THAT(dateien(erster), ElementsAre("To: 491711234567\nAlphabet: UTF-8\n\nAlles Gute",
                                             "To: 491729876543\nAlphabet: UTF-8\n\nAlles Gute",
                                             "To: 491722222222\nAlphabet: UTF-8\n\nAlles Gute",
                                             "To: 491762222222\nAlphabet: UTF-8\n\nAlles Gute"));
    // The journal beside the messages holds them for the day: a second run (the refill, another
    // computer) greets nobody again, unless forced; another day is another day.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(spool()), {}),
              4 + 2);  // journal and its lock
    // A second run on the same day finds all four in the journal and writes nothing, which does
    // not count as a failure.
    const Lauf::Versand zweiter = lauf(datum(2024, 3, 15), "SMSTEXT=Alles Gute")->gruessen();
    ASSERT_EQ(zweiter.zustellungen.size(), 4u);
    for (const Zustellung& z : zweiter.zustellungen) {
        EXPECT_EQ(z.ergebnis, Zustellung::Ergebnis::bereitsGesendet);
        EXPECT_THAT(meldung(z).toStdString(), ::testing::EndsWith(": bereits gesendet"));
    }
    EXPECT_FALSE(zweiter.fehlgeschlagen());
    // Forced with true, the four files are written again.
    EXPECT_EQ(dateien(lauf(datum(2024, 3, 15))->gruessen(true)).size(), 4u);
    const std::string journal =
        talvik::test::slurp(GrussJournal::pfadFuer(QString::fromStdString(spool())).toStdString());
    // A journal line holds the date, the LftNr, the person's first name (empty for the address
    // itself) and the number as chosen, separated by tabs.
    EXPECT_THAT(journal,
                ::testing::StartsWith("2024-03-15\t2\t\t01711234567\n2024-03-15\t2\tLisa\t0172 9876543\n"));
    // Lines older than a month are dropped when the journal is written again.
    EXPECT_EQ(dateien(lauf(datum(2025, 3, 15))->gruessen()).size(), 4u);
    EXPECT_THAT(talvik::test::slurp(GrussJournal::pfadFuer(QString::fromStdString(spool())).toStdString()),
                ::testing::StartsWith("2025-03-15\t"));

    // A missing spool folder stops the whole run with talvik::Error rather than being counted per
    // number.
    auto fehlt = lauf(datum(2024, 3, 16), "SMSSPOOL=" + file("fehlt"));
    EXPECT_THROW(fehlt->gruessen(), talvik::Error);
}

// Greetings were due and none could be written: the pass failed.
TEST_F(NatalisGruesse, AllNumbersRefusedIsAFailure) {
    using E = Zustellung::Ergebnis;
    const auto versand = [](std::initializer_list<E> ergebnisse) {
        Lauf::Versand v;
        // Each delivery carries only its result; its other members stay empty.
        for (E e : ergebnisse) v.zustellungen.push_back({{}, e, {}});
        return v;
    };
    // The cases show the rule: a pass fails when at least one number was refused and none was
    // written. Nothing to send, or only numbers already sent, is no failure.
    EXPECT_FALSE(versand({}).fehlgeschlagen());
    EXPECT_TRUE(versand({E::abgewiesen}).fehlgeschlagen());
    EXPECT_FALSE(versand({E::abgewiesen, E::geschrieben}).fehlgeschlagen());
    EXPECT_FALSE(versand({E::bereitsGesendet}).fehlgeschlagen());
    EXPECT_TRUE(versand({E::bereitsGesendet, E::abgewiesen}).fehlgeschlagen());
}

}  // namespace
