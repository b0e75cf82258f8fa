// The dBase exports: mapping tables, the dBase tables they create at every level, and the
// write-back of the names the dBase table really gave its fields. Tables are read back by TDbf
// and dbfread.

#include <unistd.h>

#include <QString>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/core/error.h"
#include "tablelib/include/tabsmith.h"
#include "tests/support/dbase_readers.h"
#include "tests/tablelib/tablelib_test_support.h"

namespace {

using tabsmith_test::TableTest;
using tabsmith_test::u16;
using talvik::test::DbfField;
using talvik::test::readWithDbfread;
using talvik::test::readWithTDbf;

// The master password for the suite's address table, which addresses() opens.
const char* kMaster = "QuintMarlow";

// Reads the library's last error, a UTF-16 string, and converts it to UTF-8 through QString for
// messages and searches.
std::string lastError() {
    const char16_t* e = TabsmithLastError();
    return QString::fromStdU16String(e).toStdString();
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Helpers for making mapping tables and the address table in the scratch directory, and for
// reading a mapping table back.
class DBaseExportsTest : public TableTest {
protected:
    // A mapping table made by ExportDBase (or MExportDBase), with these (Amplex, Fremd) rows.
    std::unique_ptr<talvik::Table> mapping(const std::vector<std::pair<const char*, const char*>>& rows,
                                           bool withBroker = false, const std::string& name = "mapping.db") {
        // Creates the mapping table with MExportDBase when withBroker is set and with ExportDBase
        // otherwise, appends each row and closes it. Callers reopen the returned table with Open
        // or SetActive.
        const std::u16string db = u16(dir().string());
        const std::u16string table = u16(name);
        EXPECT_TRUE(withBroker ? MExportDBase(db.c_str(), table.c_str())
                               : ExportDBase(db.c_str(), table.c_str()))
            << lastError();
        // Opened without a password, since the mapping exports set none.
        auto m = open(name);
        for (const auto& [amplex, fremd] : rows) append(*m, {{"Amplex", amplex}, {"Fremd", fremd}});
        m->Close();
        return m;
    }
    // The suite's address table, open, as the source of an export.
    std::unique_ptr<talvik::Table> addresses() {
        // Creates the suite's address table, then opens it with the master password so that it can
        // serve as an export source.
        const std::u16string db = u16(dir().string());
        EXPECT_TRUE(DatenbankAdrAnlegen(db.c_str(), u"adressen.DB"));
        return open("adressen.DB", {kMaster});
    }
    // Activates m and collects Fremd row by row in its current order. This leaves m positioned at
    // Eof.
    std::vector<std::string> fremdColumn(talvik::Table& m) {
        std::vector<std::string> out;
        m.SetActive(true);
        for (m.First(); !m.Eof(); m.Next()) out.push_back(m.FieldByName("Fremd").AsString());
        return out;
    }
};

TEST_F(DBaseExportsTest, MappingTablesRefuseRowsWithoutTheirRequiredNames) {
    struct Case {
        bool withBroker;
        const char* amplex;
        const char* fremd;
        bool accepted;
    };
    // ExportDBase needs both Amplex and Fremd. MExportDBase accepts an empty Amplex but still
    // needs Fremd.
    const Case cases[] = {
        {false, "Name", "NAME", true}, {false, "", "NAME", false},   {false, "Name", "", false},
        {false, "", "", false},        {true, "Name", "NAME", true}, {true, "", "NAME", true},
        {true, "Name", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.withBroker ? "MExportDBase " : "ExportDBase ") + c.amplex + "/" + c.fremd);
        // Each case creates mapping.db again through its export, with no rows, before trying its
        // single append.
        auto m = mapping({}, c.withBroker);
        m->Open();
        if (c.accepted) {
            EXPECT_NO_THROW(append(*m, {{"Amplex", c.amplex}, {"Fremd", c.fremd}}));
        } else {
            EXPECT_THROW(append(*m, {{"Amplex", c.amplex}, {"Fremd", c.fremd}}), talvik::Error);
        }
    }
    // The last case used MExportDBase, so this layout, including the Makler column, is the one
    // checked.
    auto m = open("mapping.db");
    std::vector<std::string> names;
    for (const talvik::TFieldDef& f : m->FieldDefs()) names.push_back(f.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Fremd", "Amplex", "Makler"}));
}

// The extension chooses the format. Without an extension the result is a Paradox file named
// zuordnung.DB; with .dbf it is a dBase table whose two fields are upper case C(25).
TEST_F(DBaseExportsTest, AMappingTableNamedDbfIsADBaseTableAndANameWithoutExtensionAParadoxOne) {
    const std::u16string db = u16(dir().string());
    ASSERT_TRUE(ExportDBase(db.c_str(), u"zuordnung"));
    EXPECT_TRUE(std::filesystem::exists(dir() / "zuordnung.DB"));
    ASSERT_TRUE(ExportDBase(db.c_str(), u"zuordnung.dbf"));
    // The Paradox check above still runs when TDbf is unavailable; only the dBase read is skipped.
    if (const std::string why = talvik::test::tdbfMissing(); !why.empty()) GTEST_SKIP() << why;
    EXPECT_EQ(readWithTDbf(path("zuordnung.dbf")).fields,
              (std::vector<DbfField>{{"AMPLEX", 'C', 25, 0}, {"FREMD", 'C', 25, 0}}));
}

TEST_F(DBaseExportsTest, TheAddressTableAtEveryLevelOpensInTDbfAndDbfread) {
    if (const std::string why = talvik::test::tdbfMissing(); !why.empty()) GTEST_SKIP() << why;
    const std::u16string db = u16(dir().string());
    // These are the four valid levels, and each writes its own file, such as adr4.dbf.
    for (int level : {3, 4, 5, 7}) {
        SCOPED_TRACE(level);
        const std::string name = "adr" + std::to_string(level) + ".dbf";
        ASSERT_TRUE(AdressenDBase(db.c_str(), u16(name).c_str(), level)) << lastError();
        const auto tdbf = readWithTDbf(path(name));
        ASSERT_EQ(tdbf.fields.size(), 32u);
        // Below level 7, field names are cut to 10 characters, so STRASSEPOST becomes STRASSEPOS;
        // level 7 keeps all 11. At level 7, AKTDATUM is an 8-byte '@' field; below it, it is 30
        // characters of text.
        EXPECT_EQ(tdbf.fields[11], (DbfField{level == 7 ? "STRASSEPOST" : "STRASSEPOS", 'C', 80, 0}));
        EXPECT_EQ(tdbf.fields[27], (DbfField{level == 7 ? "KONTAKTNAME" : "KONTAKTNAM", 'C', 40, 0}));
        EXPECT_EQ(tdbf.fields[30], (DbfField{"AKTDATUM", level == 7 ? '@' : 'C', level == 7 ? 8 : 30, 0}));
        // Level 3 gets no index; every other level gets a primary index on LFTNR.
        EXPECT_EQ(tdbf.indexes,
                  level == 3 ? std::vector<std::string>{} : std::vector<std::string>{"LFTNR LFTNR primary"});
        EXPECT_EQ(tdbf.recordCount, 0);
        // Level 7 is not compared with dbfread. A missing dbfread counts as a failure here,
        // whereas a missing TDbf skips the whole test.
        if (level == 7) continue;
        if (const std::string why = talvik::test::dbfreadMissing(); !why.empty()) {
            ADD_FAILURE() << why;
            continue;
        }
        // Both readers must report the same field list.
        EXPECT_EQ(readWithDbfread(path(name)).fields, tdbf.fields);
    }
}

TEST_F(DBaseExportsTest, ALevelOtherThan3457FailsWithItsReason) {
    const std::u16string db = u16(dir().string());
    // Each invalid level, negative ones included, gives false and a reason naming it; for example,
    // level 6 must produce "dBase level 6".
    for (int level : {1, 2, 6, 8, -1}) {
        EXPECT_FALSE(AdressenDBase(db.c_str(), u"adr.dbf", level)) << level;
        EXPECT_NE(lastError().find("dBase level " + std::to_string(level)), std::string::npos) << lastError();
    }
    // None of the failed calls may leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(dir() / "adr.dbf"));
    auto source = addresses();
    // ParadoxzuDbase also rejects level 6, and a null database gives false with a reason that
    // mentions the database.
    EXPECT_FALSE(ParadoxzuDbase(*source, db.c_str(), u"kopie.dbf", 6));
    EXPECT_FALSE(ParadoxzuDbase(*source, nullptr, u"kopie.dbf", 4));
    EXPECT_NE(lastError().find("database"), std::string::npos) << lastError();
}

TEST_F(DBaseExportsTest, TheSuitesAddressTableBecomesADBaseTableAtEveryLevel) {
    if (const std::string why = talvik::test::tdbfMissing(); !why.empty()) GTEST_SKIP() << why;
    auto source = addresses();
    const std::u16string db = u16(dir().string());
    for (int level : {3, 4, 5, 7}) {
        SCOPED_TRACE(level);
        const std::string name = "kopie" + std::to_string(level) + ".dbf";
        // Copies every field of the source at the given level, so the field count must equal the
        // source's.
        ASSERT_TRUE(ParadoxzuDbase(*source, db.c_str(), u16(name).c_str(), level)) << lastError();
        const auto tdbf = readWithTDbf(path(name));
        ASSERT_EQ(static_cast<int>(tdbf.fields.size()), source->FieldCount());
        // Finds a field by name. An absent name gives a default DbfField, so the comparison shows
        // a mismatch instead of failing on a lookup.
        auto field = [&](const std::string& n) {
            for (const DbfField& f : tdbf.fields)
                if (f.name == n) return f;
            return DbfField{};
        };
        // Text over 254 characters and pictures go to the memo file where the level has no
        // better place; whole numbers become N(11) below level 7.
        EXPECT_EQ(field("EMAIL"), (DbfField{"EMAIL", 'M', 10, 0}));
        EXPECT_EQ(field("INTERNET"), (DbfField{"INTERNET", 'M', 10, 0}));
        // IMAGE becomes a G field from level 5 up and an M field below. LFTNR becomes I(4) at
        // level 7 and N(11) below.
        EXPECT_EQ(field("IMAGE"), (DbfField{"IMAGE", level >= 5 ? 'G' : 'M', 10, 0}));
        EXPECT_EQ(field("MEMO"), (DbfField{"MEMO", 'M', 10, 0}));
        EXPECT_EQ(field("LFTNR"), (DbfField{"LFTNR", level == 7 ? 'I' : 'N', level == 7 ? 4 : 11, 0}));
        // No index is copied from the source.
        EXPECT_TRUE(tdbf.indexes.empty());
        if (level != 7 && talvik::test::dbfreadMissing().empty()) {
            EXPECT_EQ(readWithDbfread(path(name)).fields, tdbf.fields);
        }
    }
}

// The export writes back into Fremd the name each field really got. Mixed case becomes upper case
// and is cut to 10 characters at level 4, so StrassePost becomes STRASSEPOS and Name becomes NAME,
// while NUMMER and KONTAKT stay as they are.
TEST_F(DBaseExportsTest, NamesTheDBaseTableStoresOtherwiseAreWrittenBackIntoFremd) {
    auto source = addresses();
    const std::u16string db = u16(dir().string());
    // Either mapping layout, as a Paradox or as a dBase table.
    for (const auto& [name, withBroker] :
         {std::pair{"mapping.db", false}, std::pair{"mbroker.db", true}, std::pair{"mapping.dbf", false}}) {
        SCOPED_TRACE(name);
        auto m = mapping({{"LftNr", "NUMMER"},
                          {"strassepost", "StrassePost"},
                          {"Name", "Name"},
                          {"Kontaktname", "KONTAKT"}},
                         withBroker, name);
        ASSERT_TRUE(ExportzuDbase(*source, *m, db.c_str(), u"kunden.dbf", 4)) << lastError();
        // After the export the mapping table stays open and sits at Eof.
        EXPECT_TRUE(m->Active());
        EXPECT_TRUE(m->Eof()) << "left after its last row";
        EXPECT_EQ(fremdColumn(*m), (std::vector<std::string>{"NUMMER", "STRASSEPOS", "NAME", "KONTAKT"}));
        m->Close();
        auto created = open("kunden.dbf");
        // The created table has only the four mapped fields. The second one, strassepost, keeps
        // the source's string type and size 80.
        ASSERT_EQ(created->FieldCount(), 4);
        EXPECT_EQ(created->FieldDefs()[1].DataType, talvik::TFieldType::ftString);
        EXPECT_EQ(created->FieldDefs()[1].Size, 80);
        created->Close();
        // The corrected names are in the file, not only in this open.
        EXPECT_EQ(fremdColumn(*open(name)),
                  (std::vector<std::string>{"NUMMER", "STRASSEPOS", "NAME", "KONTAKT"}));
    }
}

TEST_F(DBaseExportsTest, NamesTakenAsTheyAreAndAnEmptyMappingEditNoRow) {
    auto source = addresses();
    const std::u16string db = u16(dir().string());
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> rows;
        bool created;
    };
    // Names that are already valid, and a mapping with no rows, must leave mapping.db unchanged
    // byte for byte. The empty mapping also makes the export return false.
    const Case cases[] = {
        {"all accepted", {{"LftNr", "NUMMER"}, {"Name", "NAME"}}, true},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = mapping(c.rows);
        // The bytes are taken after mapping() has closed the table, so they are what the file
        // holds before the export.
        const std::string before = fileBytes(path("mapping.db"));
        EXPECT_EQ(ExportzuDbase(*source, *m, db.c_str(), u"kunden.dbf", 4), c.created) << lastError();
        m->Close();
        EXPECT_EQ(fileBytes(path("mapping.db")), before) << "no row edited";
        // Removes the output so the next case starts without kunden.dbf.
        std::filesystem::remove(dir() / "kunden.dbf");
    }
}

TEST_F(DBaseExportsTest, AnAmplexThatNamesNoSourceFieldReachesTheCallerAndCreatesNothing) {
    auto source = addresses();
    // Nachname is not a field of the address table, so the export must fail before it writes
    // anything.
    auto m = mapping({{"Name", "NAME"}, {"Nachname", "NACHNAME"}});
    const std::u16string db = u16(dir().string());
    EXPECT_FALSE(ExportzuDbase(*source, *m, db.c_str(), u"kunden.dbf", 4));
    // rfind at position 0 returning 0 means the message starts with "not found: ".
    EXPECT_EQ(lastError().rfind("not found: ", 0), 0u) << lastError();
    EXPECT_NE(lastError().find("Nachname"), std::string::npos) << lastError();
    EXPECT_FALSE(std::filesystem::exists(dir() / "kunden.dbf"));
    // The failed export leaves the rows of the mapping table as they were.
    EXPECT_EQ(fremdColumn(*m), (std::vector<std::string>{"NAME", "NACHNAME"}));

    // A mapping table that cannot be opened is also the caller's error.
    auto missing = component("fehlt.db");
    // fehlt.db was never created, so opening the mapping table fails and is reported with the same
    // prefix.
    EXPECT_FALSE(ExportzuDbase(*source, *missing, db.c_str(), u"kunden.dbf", 4));
    EXPECT_EQ(lastError().rfind("not found: ", 0), 0u) << lastError();
}

}  // namespace

namespace {

TEST_F(DBaseExportsTest, ATableCreatedOverAnotherKeepsTheOldFilesAsBackups) {
    const std::u16string db = u16(dir().string());
    // Creating at level 4 writes adr.dbf together with its .mdx and .tvc files, all of which the
    // level 3 creation then replaces.
    ASSERT_TRUE(AdressenDBase(db.c_str(), u"adr.dbf", 4)) << lastError();
    const std::string before = fileBytes(path("adr.dbf"));
    ASSERT_TRUE(AdressenDBase(db.c_str(), u"adr.dbf", 3)) << lastError();
    std::vector<std::string> backups;
    for (const auto& e : std::filesystem::directory_iterator(dir()))
        if (e.path().filename().string().find(".replaced-") != std::string::npos)
            backups.push_back(e.path().filename().string().substr(0, 7));
    std::sort(backups.begin(), backups.end());
    EXPECT_EQ(backups, (std::vector<std::string>{"adr.dbf", "adr.mdx", "adr.tvc"}));
    // Level 3 writes no index file, so the old one survives only as a backup.
    EXPECT_FALSE(std::filesystem::exists(dir() / "adr.mdx")) << "level 3 has no index file";
    EXPECT_NE(fileBytes(path("adr.dbf")), before);

    // A creation that fails leaves the table and makes no backup.
    EXPECT_FALSE(AdressenDBase(db.c_str(), u"adr.dbf", 6));
    size_t count = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir()))
        count += e.path().filename().string().find(".replaced-") != std::string::npos;
    EXPECT_EQ(count, 3u);
}

}  // namespace
