// The natalis program run the way cron jobs, scripts and users run it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

class NatalisCommand : public natalis_test::NatalisTest {
protected:
    void SetUp() override {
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
        std::filesystem::permissions(file("runtime"), std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", file("runtime").c_str(), 1);
    }
    void TearDown() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        NatalisTest::TearDown();
    }

    Result natalis(const std::vector<std::string>& args, const std::string& program = NATALIS_BIN) {
        return talvik::test::runProgram(program, args, file("scratch"));
    }

    void beispiel() {
        tabellen({mitTelefon(adresse(2, "Anna", "Berger", "1971-03-15"), "0171", "1234567"),
                  mitTelefon(adresse(3, "Carl", "Dorn", "1980-03-12"), "0175", "12a4"),
                  mitTelefon(adresse(4, "Dora", "Ernst", "1971-03-15", "false"), "0171", "7654321")},
                 {person(2, "Lisa", "2012-03-15", "0172 98765-43"),
                  person(4, "Nils", "2012-03-15", "0171 1111111")});
        einstellungen("DATEN=" + data() + "/\nSMSSPOOL=" + spool() + "\nSMSTEXT=Alles Gute zum Geburtstag!");
    }

    std::vector<std::string> spoolDateien() const {
        std::vector<std::string> inhalt;
        for (const auto& e : std::filesystem::directory_iterator(spool()))
            inhalt.push_back(talvik::test::slurp(e.path()));
        std::sort(inhalt.begin(), inhalt.end());
        return inhalt;
    }
};

TEST_F(NatalisCommand, ListPrintsTheLinesAsTheWindowShowsThem) {
    beispiel();
    Result r = natalis({"--list", "--date", "2024-03-12"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "03/12    Carl Dorn  44. Jahrestag   (Dienstag)\n"
              "03/15    Anna Berger  53. Jahrestag   (Freitag)\n"
              "03/15    Berger, Lisa 12. Jahrestag   (Freitag)\n");
    EXPECT_EQ(r.err, "");

    einstellungen("DATEN=" + data() + "/\nGEBTAGE=3");
    r = natalis({"--list", "--date", "2024-03-12"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "03/12    Carl Dorn  44. Jahrestag   (Dienstag)\n");

    r = natalis({"--list", "--date", "2024-06-01"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "keine Geburtstage\n");
}

TEST_F(NatalisCommand, SmsWritesTheSpoolFilesByteForByte) {
    beispiel();
    Result r = natalis({"--sms", "--date", "2024-03-15"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Anna Berger (01711234567): " + spool() + "/natalis-"));
    EXPECT_THAT(r.out, HasSubstr("Berger, Lisa (0172 98765-43): " + spool() + "/natalis-"));
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
    EXPECT_EQ(spoolDateien(), (std::vector<std::string>{
                                  "To: 491711234567\nAlphabet: UTF-8\n\nAlles Gute zum Geburtstag!",
                                  "To: 491729876543\nAlphabet: UTF-8\n\nAlles Gute zum Geburtstag!",
                              }));

    // Carl's number holds a letter: no message, one line naming him.
    std::filesystem::remove_all(spool());
    std::filesystem::create_directory(spool());
    r = natalis({"--sms", "--date", "2024-03-12"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "natalis: keine SMS an Carl Dorn: „017512a4“ ist keine gültige Mobilnummer\n");
    EXPECT_TRUE(spoolDateien().empty());
}

TEST_F(NatalisCommand, MissingSpoolFolderEndsThePassWithStatus1) {
    beispiel();
    einstellungen("DATEN=" + data() + "/\nSMSSPOOL=" + file("fehlt"));
    const Result r = natalis({"--sms", "--date", "2024-03-15"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr(file("fehlt")));
}

TEST_F(NatalisCommand, FailuresGiveOneLineAndStatus1) {
    struct Fall {
        const char* was;
        std::string einstellungen;
        std::vector<std::string> args;
        std::string fehlerEnthaelt;
        const char* plattform = "keine-anzeige";  // the window needs one
    };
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
        {"text for a number, window", "DAUER=15 Sekunden", {}, "DAUER", "offscreen"},
        {"bad date", "", {"--list", "--date", "2023-02-29"}, "2023-02-29"},
        {"date missing", "", {"--sms", "--date"}, "--date"},
        {"window without a display", "", {"SMS"}, "DISPLAY", ""},
    };
    for (const Fall& f : faelle) {
        einstellungen(f.einstellungen);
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

TEST_F(NatalisCommand, DataFolderBesideTheProgram) {
    // A copy of the program with its own "daten" folder, used when DATEN names nothing useful.
    const std::string bin = file("bin");
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(NATALIS_BIN, bin + "/natalis");
    tabellen({adresse(2, "Anna", "Berger", "1971-03-15")}, {}, bin + "/daten");
    for (const std::string& daten : {std::string(), "DATEN=" + file("leer") + "/"}) {
        einstellungen(daten);
        const Result r = natalis({"--list", "--date", "2024-03-12"}, bin + "/natalis");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "03/15    Anna Berger  53. Jahrestag   (Freitag)\n") << daten;
    }
}

TEST_F(NatalisCommand, Help) {
    const Result r = natalis({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, HasSubstr("natalis --list"));
}

// The window, started as a user starts it: the first argument "SMS" greets after the fill; any
// other spelling does not. A display time of one second ends the program by itself.
TEST_F(NatalisCommand, WindowGreetsOnlyWithTheArgumentSMS) {
    beispiel();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    einstellungen("DATEN=" + data() + "/\nSMSSPOOL=" + spool() +
                  "\nDAUER=1\nSMSTEXT=Alles Gute zum Geburtstag!");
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
    EXPECT_EQ(spoolDateien().size(), 2u);

    // Nothing in the window: no greeting pass.
    std::filesystem::remove_all(spool());
    std::filesystem::create_directory(spool());
    r = natalis({"SMS", "--date", "2024-06-01"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(spoolDateien().empty());

    // A spool folder that is not there ends the start-up with status 1.
    einstellungen("DATEN=" + data() + "/\nSMSSPOOL=" + file("fehlt") + "\nDAUER=1");
    r = natalis({"SMS", "--date", "2024-03-15"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr(file("fehlt")));
}

}  // namespace
