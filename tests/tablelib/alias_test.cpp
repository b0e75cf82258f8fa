// The exports' database argument as an alias name: the stored aliases (Talvik/BDE.conf) that the
// library's own session sees, and the caller's session aliases in TablePasswort.

#include <filesystem>
#include <string>

#include "platform/core/error.h"
#include "tablelib/include/tabsmith.h"
#include "tests/tablelib/tablelib_test_support.h"

namespace {

using tabsmith_test::TableTest;
using tabsmith_test::u16;
using tabsmith_test::WorkingDirectory;
namespace fs = std::filesystem;

class AliasTest : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        fs::create_directory(dir() / "work");
    }
    void writeAliases(const std::string& content) const { writeConfig("BDE.conf", content); }
    // The stored alias Datenbank for a directory of the scratch folder.
    void storeDatenbank(const std::string& relative) const {
        writeAliases("[Datenbank]\nPATH=" + path(relative) + "\n");
    }
    // The working directory of the calls, so that a stray folder named like an alias would land
    // where the test can see it: nothing may appear there.
    fs::path work() const { return dir() / "work"; }
    bool workIsEmpty() const { return fs::is_empty(work()); }
};

TEST_F(AliasTest, ExportCalledWithTheAliasCreatesTheTableInItsDirectory) {
    fs::create_directory(dir() / "daten");
    storeDatenbank("daten");
    const WorkingDirectory cwd(work());
    // The address table: no directory step, first record and password.
    for (const char16_t* name : {u"Datenbank", u"DATENBANK", u":Datenbank:"}) {
        fs::remove(dir() / "daten" / "adressen.DB");
        ASSERT_TRUE(DatenbankAdrAnlegen(name, u"adressen.DB"));
        auto table = open("adressen.DB", {"QuintMarlow"}, path("daten"));
        EXPECT_TRUE(table->Protected());
        EXPECT_EQ(table->RecordCount(), 1);
    }
    // With the directory step the alias's directory exists already: nothing is made beside it.
    EXPECT_TRUE(DatenbankPlusAnlegen(u"Datenbank", u"AdrPlus.db"));
    EXPECT_TRUE(fs::exists(dir() / "daten" / "AdrPlus.db"));
    EXPECT_TRUE(workIsEmpty());
}

TEST_F(AliasTest, DirectoryStepMakesTheAliasDirectoryNotAFolderNamedLikeIt) {
    storeDatenbank("neu");
    const WorkingDirectory cwd(work());
    EXPECT_TRUE(DatenbankPlusAnlegen(u"datenbank", u"AdrPlus.db"));
    EXPECT_TRUE(fs::exists(dir() / "neu" / "AdrPlus.db"));
    EXPECT_TRUE(workIsEmpty());
}

TEST_F(AliasTest, UnknownNameIsADirectoryOfTheCurrentOne) {
    storeDatenbank("daten");
    const WorkingDirectory cwd(work());
    EXPECT_TRUE(DatenbankPlusAnlegen(u"Archiv", u"AdrPlus.db"));
    EXPECT_TRUE(fs::exists(work() / "Archiv" / "AdrPlus.db"));
    EXPECT_FALSE(fs::exists(dir() / "daten"));
}

TEST_F(AliasTest, AliasWhoseDirectoryIsMissingGivesFalse) {
    const struct {
        const char* what;
        const char16_t* table;  // export chosen by the table
        const char* aliasDirectory;
    } cases[] = {
        {"no directory step", u"adressen.DB", "fehlt"},
        {"directory step, parent missing", u"AdrPlus.db", "fehlt/tiefer"},
    };
    for (const auto& c : cases) {
        storeDatenbank(c.aliasDirectory);
        const WorkingDirectory cwd(work());
        const bool made = std::u16string(c.table) == u"adressen.DB"
                              ? DatenbankAdrAnlegen(u"Datenbank", c.table)
                              : DatenbankPlusAnlegen(u"Datenbank", c.table);
        EXPECT_FALSE(made) << c.what;
        EXPECT_FALSE(fs::exists(dir() / "fehlt")) << c.what;
        EXPECT_TRUE(workIsEmpty()) << c.what;
    }
}

TEST_F(AliasTest, DamagedAliasFileGivesFalseAndMakesNothing) {
    const char* contents[] = {
        "[Datenbank\nPATH=/tmp\n",        // damaged
        "[Datenbank]\nPATH=daten\n",      // relative: would depend on the caller's directory
        "[Datenbank]\nDRIVER=PARADOX\n",  // no directory at all
    };
    for (const char* content : contents) {
        writeAliases(content);
        const WorkingDirectory cwd(work());
        EXPECT_FALSE(DatenbankPlusAnlegen(u"Datenbank", u"AdrPlus.db")) << content;
        EXPECT_FALSE(DatenbankAdrAnlegen(u"Datenbank", u"adressen.DB")) << content;
        EXPECT_TRUE(workIsEmpty()) << content;
        // A path never depends on the alias file.
        EXPECT_TRUE(DatenbankPlusAnlegen(u16(path("pfad")).c_str(), u"AdrPlus.db")) << content;
        fs::remove_all(dir() / "pfad");
    }
}

TEST_F(AliasTest, CallersSessionAliasWinsOverTheStoredOne) {
    for (const char* d : {"eigen", "gespeichert"}) {
        ASSERT_TRUE(DatenbankPlusAnlegen(u16(path(d)).c_str(), u"AdrPlus.db"));
    }
    storeDatenbank("gespeichert");
    talvik::Session session;
    session.AddStandardAlias("Datenbank", path("eigen"));
    talvik::Table table(&session);
    table.SetDatabaseName("Datenbank");
    table.SetTableName("AdrPlus.db");
    ASSERT_TRUE(TablePasswort(table, u"Geheim"));

    EXPECT_THROW(open("AdrPlus.db", {}, path("eigen")), talvik::Error);
    EXPECT_TRUE(open("AdrPlus.db", {"Geheim"}, path("eigen"))->Protected());
    EXPECT_FALSE(open("AdrPlus.db", {}, path("gespeichert"))->Protected());
}

}  // namespace
