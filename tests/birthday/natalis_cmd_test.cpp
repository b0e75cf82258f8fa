// The natalis program run the way cron jobs, scripts and users run it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/birthday/natalis_fixture.h"
#include "tests/tools/run_program.h"

namespace {

using natalis_test::adresse;
using natalis_test::mitTelefon;
using natalis_test::person;
using natalis_test::Row;
using talvik::test::Result;
using ::testing::HasSubstr;

// Fixture that runs the built natalis binary as a child process with a fixed environment, on
// tables made by tabellen() and settings made by einstellungen() from the base fixture.
class NatalisCommand : public natalis_test::NatalisTest {
protected:
    void SetUp() override {
        // The base setup runs first; the folders below live under file(), and every run's child
        // process starts in the scratch folder.
        NatalisTest::SetUp();
        // German weekday names from the environment alone, and no display of any kind: a headless
        // run that tried to load a GUI platform would fail on the platform named here.
        ::setenv("LANG", "de_DE.UTF-8", 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_TIME");
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("QT_QPA_PLATFORM", "keine-anzeige", 1);
        std::filesystem::create_directories(file("scratch"));
        // Qt warns about a missing runtime folder when it makes a window.
        std::filesystem::create_directories(file("runtime"));
        // Owner read, write and execute only, the mode the runtime folder must have, or the
        // warning comes back anyway.
        std::filesystem::permissions(file("runtime"), std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", file("runtime").c_str(), 1);
    }
    // setenv lasts for the whole test process, and some tests change or unset QT_QPA_PLATFORM, so
    // it is put back before the next test starts.
    void TearDown() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        NatalisTest::TearDown();
    }

    // Runs the program in the scratch folder and returns its exit status, standard output and
    // standard error. The second parameter lets a test run a copy of the binary kept elsewhere.
    Result natalis(const std::vector<std::string>& args, const std::string& program = NATALIS_BIN) {
        return talvik::test::runProgram(program, args, file("scratch"));
    }

    // Shared data: Carl's number holds a letter, and Dora's address carries "false", so neither
    // she nor Nils (attached to her number 4) appears in any list or greeting below. Lisa belongs
    // to Anna's address 2.
    void beispiel() {
        tabellen({mitTelefon(adresse(2, "Anna", "Berger", "1971-03-15"), "0171", "1234567"),
                  mitTelefon(adresse(3, "Carl", "Dorn", "1980-03-12"), "0175", "12a4"),
                  mitTelefon(adresse(4, "Dora", "Ernst", "1971-03-15", "false"), "0171", "7654321")},
                 {person(2, "Lisa", "2012-03-15", "0172 98765-43"),
                  person(4, "Nils", "2012-03-15", "0171 1111111")});
        // DATEN ends in a slash; the data and spool folders come from the base fixture.
        einstellungen("DATEN=" + data() + "/\nSMSSPOOL=" + spool() + "\nSMSTEXT=Alles Gute zum Geburtstag!");
    }

    // Returns the contents of the visible spool files, sorted so that comparisons depend neither
    // on file names nor on directory order.
    std::vector<std::string> spoolDateien() const {
        std::vector<std::string> inhalt;
        // The hidden files are the greeting journal and its lock, which the gateway passes over.
        for (const auto& e : std::filesystem::directory_iterator(spool()))
            if (e.path().filename().string()[0] != '.') inhalt.push_back(talvik::test::slurp(e.path()));
        std::sort(inhalt.begin(), inhalt.end());
        return inhalt;
    }
};

TEST_F(NatalisCommand, ListPrintsTheLinesAsTheWindowShowsThem) {
    beispiel();
    // --date fixes "today". On 2024-03-12 Carl (born 1980-03-12) turns 44, while Anna (1971) turns
    // 53 and Lisa (2012) turns 12 on 03/15. Lines are in date order, and the weekday is German
    // because of LANG.
    Result r = natalis({"--list", "--date", "2024-03-12"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "03/12    Carl Dorn  44. Jahrestag   (Dienstag)\n"
              "03/15    Anna Berger  53. Jahrestag   (Freitag)\n"
              "03/15    Berger, Lisa 12. Jahrestag   (Freitag)\n");
    // A successful list writes nothing to standard error.
    EXPECT_EQ(r.err, "");

    // A window of 3 days from 03/12 does not reach 03/15, so only Carl remains.
    einstellungen("DATEN=" + data() + "/\nGEBTAGE=3");
    r = natalis({"--list", "--date", "2024-03-12"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "03/12    Carl Dorn  44. Jahrestag   (Dienstag)\n");

    r = natalis({"--list", "--date", "2024-06-01"});
    EXPECT_EQ(r.status, 0) << r.err;
    // An empty window is reported in words and still ends with status 0.
    EXPECT_EQ(r.out, "keine Geburtstage\n");
}

TEST_F(NatalisCommand, SmsWritesTheSpoolFilesByteForByte) {
    beispiel();
    Result r = natalis({"--sms", "--date", "2024-03-15"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The number shown is area code and number joined, and each line names the file written into
    // the spool.
    EXPECT_THAT(r.out, HasSubstr("Anna Berger (01711234567): " + spool() + "/natalis-"));
    EXPECT_THAT(r.out, HasSubstr("Berger, Lisa (0172 98765-43): " + spool() + "/natalis-"));
    // Exactly two recipients are due on 03/15. Carl's birthday is another day, and Dora and Nils
    // are excluded.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
    // With no SMSLAND set, the leading 0 becomes 49. Lisa's spaces and dash are dropped: "0172
    // 98765-43" becomes 491729876543.
    EXPECT_EQ(spoolDateien(), (std::vector<std::string>{
                                  "To: 491711234567\nAlphabet: UTF-8\n\nAlles Gute zum Geburtstag!",
                                  "To: 491729876543\nAlphabet: UTF-8\n\nAlles Gute zum Geburtstag!",
                              }));

    // A second run that day greets nobody again; --force does.
    r = natalis({"--sms", "--date", "2024-03-15"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Each recipient already greeted gets a line of its own, and no file is written.
    EXPECT_EQ(
        r.out,
        "Anna Berger (01711234567): bereits gesendet\nBerger, Lisa (0172 98765-43): bereits gesendet\n");
    EXPECT_EQ(spoolDateien().size(), 2u);
    r = natalis({"--sms", "--force", "--date", "2024-03-15"});
    EXPECT_EQ(r.status, 0) << r.err;
    // --force writes both messages again beside the first two.
    EXPECT_EQ(spoolDateien().size(), 4u);

    // Carl's number holds a letter: no message, one line naming him; greetings were due and none
    // was written, which is a failure.
    std::filesystem::remove_all(spool());
    // A fresh, empty spool, so the count below reflects this run alone.
    std::filesystem::create_directory(spool());
    r = natalis({"--sms", "--date", "2024-03-12"});
    // The invalid number is reported on standard error and nothing goes to standard output.
    // Because no due greeting could be written, the run ends with status 1.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "natalis: keine SMS an Carl Dorn: „017512a4“ ist keine gültige Mobilnummer\n"
              "natalis: keine der fälligen SMS konnte geschrieben werden\n");
    EXPECT_TRUE(spoolDateien().empty());
}

// An office starts Natalis at every login on several computers: two runs at the same moment over
// one spool folder greet each person once between them.
TEST_F(NatalisCommand, ConcurrentRunsGreetEachPersonOnce) {
    // Forty addresses (2 to 41), each with one person, give 80 recipients all born on 03-15, each
    // with a number of their own.
    std::vector<natalis_test::Row> adressen, weitere;
    for (int nr = 2; nr < 42; ++nr) {
        adressen.push_back(mitTelefon(adresse(nr, "V" + std::to_string(nr), "N", "1980-03-15"), "0171",
                                      std::to_string(1000000 + nr)));
        weitere.push_back(person(nr, "P", "2001-03-15", "0172 " + std::to_string(2000000 + nr)));
    }
    tabellen(adressen, weitere);
    einstellungen("DATEN=" + data() + "/\nSMSSPOOL=" + spool());
    // Three rounds: in the first, one of the two runs or the other greets each recipient; in later
    // rounds everyone has been greeted already.
    for (int runde = 0; runde < 3; ++runde) {
        const std::string cmd = talvik::test::quote(NATALIS_BIN) + " --sms --date 2024-03-15";
        const std::string a = file("a.out"), b = file("b.out");
        // The shell starts the first run in the background and the second at once, and wait holds
        // until both have ended.
        const int status =
            std::system((cmd + " >" + a + " 2>&1 & " + cmd + " >" + b + " 2>&1; wait").c_str());
        ASSERT_EQ(status, 0);
        const std::string beide = talvik::test::slurp(a) + talvik::test::slurp(b);
        // Each run prints one line per recipient, so 2 × 80 lines in total.
        EXPECT_EQ(std::count(beide.begin(), beide.end(), '\n'), 2 * 80) << beide;
        size_t bereits = 0;
        // Counts every occurrence; the position advances by one after each match.
        for (size_t at = 0; (at = beide.find("bereits gesendet", at)) != std::string::npos; ++at) ++bereits;
        // In round 0 exactly one of the two runs reports each of the 80 as already sent; from
        // round 1 on, both report all 80, so 160.
        EXPECT_EQ(bereits, runde == 0 ? 80u : 160u);
        EXPECT_EQ(spoolDateien().size(), 80u);
    }
    std::vector<std::string> an = spoolDateien();
    // Keeps only the "To:" line of each message; a duplicate there would mean a number was greeted
    // twice.
    for (std::string& f : an) f = f.substr(0, f.find('\n'));
    std::sort(an.begin(), an.end());
    EXPECT_EQ(std::unique(an.begin(), an.end()), an.end()) << "one message per number";
}

// The coming birthdays as a calendar feed, read back by a real iCalendar parser.
TEST_F(NatalisCommand, IcsFeedReadByAnICalendarParser) {
    // The long name makes the summary line longer than iCalendar's 75-octet line limit, with a
    // two-byte character after it, so it must be folded and still read back whole.
    const std::string langerName(60, 'x');
    // Jürgen's surname holds a semicolon and quotes, which the feed must escape; he is born on a
    // leap day. Carl's "false" keeps him out of the feed.
    tabellen({adresse(2, "Anna", "Berger", "1971-03-15"), adresse(3, "Jürgen", "Öztürk; \"Ä\"", "2000-02-29"),
              adresse(4, "Carl", "Dorn", "1980-03-12", "false"),
              adresse(5, "Ute", langerName + "ü", "1990-01-02")},
             {person(2, "Lisa", "2012-03-15"), person(2, "Lisa-Marie", "2012-12-31")});
    einstellungen("DATEN=" + data() + "/");
    const std::string ics = file("geburtstage.ics");
    // 366 days from 2023-03-01 reach 2024-02-29. With --output the feed goes to the file and
    // standard output stays empty.
    Result r = natalis({"--ics", "--days", "366", "--date", "2023-03-01", "--output", ics});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // 365 days by default, to standard output: the leap day of 2024 lies one day beyond.
    r = natalis({"--ics", "--date", "2023-03-01"});
    ASSERT_EQ(r.status, 0) << r.err;
    // iCalendar lines end in CRLF.
    EXPECT_EQ(r.out.substr(0, 17), "BEGIN:VCALENDAR\r\n");
    EXPECT_THAT(r.out, HasSubstr("natalis-5-2024@talvik"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("natalis-3-2024@talvik")));
    // The parser script prints UID, start, end and summary of each event. Every event is all-day,
    // ending the next day. UIDs follow natalis-<nr>[-<first name>]-<year>@talvik, with the dash in
    // Lisa-Marie written as %2D.
    const Result gelesen = talvik::test::runProgram("/usr/bin/python3", {READ_ICS, ics}, file("scratch"));
    ASSERT_EQ(gelesen.status, 0) << gelesen.err;
    EXPECT_EQ(
        gelesen.out,
        "natalis-2-2023@talvik 2023-03-15 2023-03-16 - Berger, Anna: 52. Geburtstag\n"
        "natalis-2-Lisa-2023@talvik 2023-03-15 2023-03-16 - Berger, Lisa: 11. Geburtstag\n"
        "natalis-2-Lisa%2DMarie-2023@talvik 2023-12-31 2024-01-01 - Berger, Lisa-Marie: 11. Geburtstag\n"
        "natalis-5-2024@talvik 2024-01-02 2024-01-03 - " +
            langerName +
            "ü, Ute: 34. Geburtstag\n"
            "natalis-3-2024@talvik 2024-02-29 2024-03-01 - Öztürk; \"Ä\", Jürgen: 24. Geburtstag\n");
    // The next feed keeps the UIDs of the birthdays it still holds.
    r = natalis({"--ics", "--days", "20", "--date", "2023-03-10", "--output", ics});
    ASSERT_EQ(r.status, 0) << r.err;
    const Result wieder = talvik::test::runProgram("/usr/bin/python3", {READ_ICS, ics}, file("scratch"));
    EXPECT_EQ(wieder.out,
              "natalis-2-2023@talvik 2023-03-15 2023-03-16 - Berger, Anna: 52. Geburtstag\n"
              "natalis-2-Lisa-2023@talvik 2023-03-15 2023-03-16 - Berger, Lisa: 11. Geburtstag\n");
}

// A damaged address table is never "keine Geburtstage" with success.
TEST_F(NatalisCommand, TableCutShortFailsWithTheTablesName) {
    std::vector<natalis_test::Row> adressen;
    // 298 records make a table well larger than the 3000 bytes it is cut to below.
    for (int nr = 2; nr < 300; ++nr)
        adressen.push_back(
            mitTelefon(adresse(nr, "V" + std::to_string(nr), "N", "1980-03-15"), "0171", "1234567"));
    tabellen(adressen, {});
    einstellungen("DATEN=" + data() + "/\nSMSSPOOL=" + spool());
    std::filesystem::resize_file(data() + "/adressen.DB", 3000);
    // Each command must fail with status 1 and name the damaged table rather than report no
    // birthdays.
    for (const char* befehl : {"--list", "--sms", "--ics"}) {
        const Result r = natalis({befehl, "--date", "2024-03-15"});
        EXPECT_EQ(r.status, 1) << befehl;
        EXPECT_THAT(r.err, HasSubstr("adressen.DB")) << befehl;
        EXPECT_THAT(r.out, ::testing::Not(HasSubstr("keine Geburtstage"))) << befehl;
    }
}

// A folder the user may not read is said to be so, not to lack the table.
TEST_F(NatalisCommand, PermissionDeniedIsSaidAsSuch) {
    // Running as another user needs root and setpriv, so otherwise the test is skipped.
    if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "needs root to run natalis as another user";
    beispiel();
    // Only the owner can enter the data folder.
    std::filesystem::permissions(data(), std::filesystem::perms::owner_all);
    // The folders above it and the settings folders are opened up to other users, so the run gets
    // as far as the data folder before it is refused.
    for (const std::string& d : {file(""), file("config"), file("config/Talvik"), file("scratch")})
        std::filesystem::permissions(
            d, std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
            std::filesystem::perm_options::add);
    // The scratch folder is the working directory and must also be writable for the other user.
    std::filesystem::permissions(file("scratch"), std::filesystem::perms::others_all,
                                 std::filesystem::perm_options::add);
    std::filesystem::permissions(settingsPath(), std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    // Runs natalis under user and group id 65534 with no supplementary groups.
    const Result r = talvik::test::runProgram(
        "/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", NATALIS_BIN, "--list"},
        file("scratch"));
    EXPECT_EQ(r.status, 1);
    // The error names the folder and the reason, not a missing table.
    EXPECT_THAT(r.err, HasSubstr(data() + "/ (Permission denied)"));
}

// Two greetings are due, yet a missing spool folder yields a single error line naming the folder,
// so the pass stops at the first failed write.
TEST_F(NatalisCommand, MissingSpoolFolderEndsThePassWithStatus1) {
    beispiel();
    einstellungen("DATEN=" + data() + "/\nSMSSPOOL=" + file("fehlt"));
    const Result r = natalis({"--sms", "--date", "2024-03-15"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr(file("fehlt")));
}

// Each case must end with status 1, empty standard output and exactly one error line holding the
// expected text.
TEST_F(NatalisCommand, FailuresGiveOneLineAndStatus1) {
    struct Fall {
        const char* was;
        std::string einstellungen;
        std::vector<std::string> args;
        std::string fehlerEnthaelt;
        // An empty string means QT_QPA_PLATFORM is unset, and with DISPLAY unset in SetUp the
        // window cannot start.
        const char* plattform = "keine-anzeige";  // the window needs one
    };
    // The folder "leer" is never created. Empty args open the window, and "2023-02-29" is not a
    // date because 2023 is not a leap year.
    const Fall faelle[] = {
        {"no address table",
         "DATEN=" + file("leer") + "/",
         {"--list"},
         "keine Adressen.DB gefunden in: " + file("leer") + "/, "},
        {"no address table, window",
         "DATEN=" + file("leer") + "/",
         {},
         "keine Adressen.DB gefunden",
         "offscreen"},
        {"text for a number", "GEBTAGE=abc", {"--list"}, "GEBTAGE"},
        {"country code with a letter", "SMSLAND=+49x", {"--sms"}, "SMSLAND"},
        {"empty greeting", "SMSTEXT=", {"--sms"}, "SMSTEXT"},
        {"days not a number", "", {"--ics", "--days", "viele"}, "--days"},
        {"force without sms", "", {"--list", "--force"}, "--force"},
        {"two commands", "", {"--list", "--ics"}, "--ics"},
        {"text for a number, window", "DAUER=15 Sekunden", {}, "DAUER", "offscreen"},
        {"bad date", "", {"--list", "--date", "2023-02-29"}, "2023-02-29"},
        {"date missing", "", {"--sms", "--date"}, "--date"},
        {"window without a display", "", {"SMS"}, "DISPLAY", ""},
    };
    for (const Fall& f : faelle) {
        einstellungen(f.einstellungen);
        // The platform is set anew for every case because an earlier case may have changed it.
        if (*f.plattform) {
            ::setenv("QT_QPA_PLATFORM", f.plattform, 1);
        } else {
            ::unsetenv("QT_QPA_PLATFORM");
        }
        const Result r = natalis(f.args);
        EXPECT_EQ(r.status, 1) << f.was;
        EXPECT_EQ(r.out, "") << f.was;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << f.was << ": " << r.err;
        EXPECT_THAT(r.err, HasSubstr(f.fehlerEnthaelt)) << f.was;
    }
}

// The settings name no data folder, or one without a table, so the copy must find its tables in
// "daten" beside itself.
TEST_F(NatalisCommand, DataFolderBesideTheProgram) {
    // A copy of the program with its own "daten" folder, used when DATEN names nothing useful.
    const std::string bin = file("bin");
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(NATALIS_BIN, bin + "/natalis");
    tabellen({adresse(2, "Anna", "Berger", "1971-03-15")}, {}, bin + "/daten");
    // Both an empty settings file and a DATEN naming the empty folder fall back to the folder
    // beside the copy.
    for (const std::string& daten : {std::string(), "DATEN=" + file("leer") + "/"}) {
        einstellungen(daten);
        const Result r = natalis({"--list", "--date", "2024-03-12"}, bin + "/natalis");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "03/15    Anna Berger  53. Jahrestag   (Freitag)\n") << daten;
    }
}

TEST_F(NatalisCommand, Help) {
    const Result r = natalis({"--help"});
    // Help is a success, and its usage text shows the list command.
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, HasSubstr("natalis --list"));
}

// On a real X server the title bar shows the window's caption exactly, nothing appended.
TEST_F(NatalisCommand, WindowTitleOnAnXServerIsTheCaptionAlone) {
    beispiel();
    // The script gets the binary, the scratch folder and the date arguments.
    einstellungen("DATEN=" + data() + "/\nDAUER=0");
    const Result r = talvik::test::runProgram(
        "/bin/bash", {WINDOW_TITLE, NATALIS_BIN, file("scratch"), "--date", "2024-03-12"}, file("scratch"));
    ASSERT_EQ(r.status, 0) << r.err;
    // The title is compared in full, so anything appended to the caption fails.
    EXPECT_EQ(r.out, "_NET_WM_NAME(UTF8_STRING) = \"Geburstage der nächsten Tage\"\n");
}

// The window, started as a user starts it: the first argument "SMS" greets after the fill; any
// other spelling does not. A display time of one second ends the program by itself.
TEST_F(NatalisCommand, WindowGreetsOnlyWithTheArgumentSMS) {
    beispiel();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // DAUER=1 shows the window for one second, after which the program ends without input.
    einstellungen("DATEN=" + data() + "/\nSMSSPOOL=" + spool() +
                  "\nDAUER=1\nSMSTEXT=Alles Gute zum Geburtstag!");
    // Lowercase, an option-like spelling and mixed case all open the window without greeting.
    for (const char* arg : {"sms", "--sms-later", "Sms"}) {
        const Result r = natalis({arg, "--date", "2024-03-15"});
        EXPECT_EQ(r.status, 0) << arg << r.err;
    }
    EXPECT_TRUE(spoolDateien().empty());
    // "SMS" counts only as the first argument.
    Result r = natalis({"--date", "2024-03-15", "SMS"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(spoolDateien().empty());

    r = natalis({"SMS", "--date", "2024-03-15"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The same two recipients as in the --sms test: Anna and Lisa.
    EXPECT_EQ(spoolDateien().size(), 2u);

    // Nothing in the window: no greeting pass.
    std::filesystem::remove_all(spool());
    std::filesystem::create_directory(spool());
    // No birthdays fall in the window on 06-01, so no greeting pass runs and the exit status is 0.
    r = natalis({"SMS", "--date", "2024-06-01"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(spoolDateien().empty());
}

}  // namespace
