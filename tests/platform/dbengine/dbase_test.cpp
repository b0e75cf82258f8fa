/*
 * Exercises the dBase side of the table engine through Table: creating tables at levels 3, 4, 5
 * and 7, posting records, reading them back, and checking the bytes and side files left on disk.
 * defineExport and storedFields describe the layout several tests share, the first as the caller
 * defines it and the second as each level stores it. Other tests hand the written files to
 * independent readers from the test support helpers, fill tables through AppendStreamed, and
 * damage a written file to check that opening it fails. Every test works in its own TempDir.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "platform/core/error.h"
#include "platform/dbengine/table.h"
#include "readers.h"
#include "tests/support/dbase_readers.h"

using namespace talvik;
using namespace std::chrono;
using dbtest::le16;
using dbtest::le32;
using dbtest::TempDir;

namespace {

using enum TFieldType;
using enum TIndexOption;
using Bytes = std::vector<uint8_t>;

// Gives the shared export table at the given level: LftNr and Name are required (the fourth
// argument), Notiz is a memo, and LftNr carries a primary unique index.
void defineExport(Table& t, const std::string& dir, int level) {
    t.SetDatabaseName(dir);
    t.SetTableName("export.dbf");
    t.SetTableLevel(level);
    t.FieldDefs().Add("LftNr", ftString, 5, true);
    t.FieldDefs().Add("Name", ftString, 60, true);
    t.FieldDefs().Add("StrassePost", ftString, 80);
    t.FieldDefs().Add("Kontaktname", ftString, 40);
    t.FieldDefs().Add("Gebtag", ftDate);
    t.FieldDefs().Add("Gewerbe", ftBoolean);
    t.FieldDefs().Add("Kapital", ftCurrency);
    t.FieldDefs().Add("Anzahl", ftInteger);
    t.FieldDefs().Add("Aktdatum", ftDateTime);
    t.FieldDefs().Add("Notiz", ftMemo, 10);
    t.IndexDefs().Add("LftNr", "LftNr", {ixPrimary, ixUnique});
}

// Runs the same create, fill, reopen cycle at each supported level and checks the header bytes,
// the side files and the values read back.
TEST(DBase, TablesAtEveryLevelRoundTripWithMemosAndTheirIndex) {
    struct Case {
        int level;
        uint8_t versionByte;
        const char* strassePost;  // the name the field gets on disk
        bool indexed;             // dBase III has no index file
    };
    // Levels 4 and 5 expect the same version byte. Only level 7 keeps the full eleven-character
    // names; the others cut them to ten.
    for (const Case& c : {Case{3, 0x83, "STRASSEPOS", false}, Case{4, 0x8B, "STRASSEPOS", true},
                          Case{5, 0x8B, "STRASSEPOS", true}, Case{7, 0x8C, "STRASSEPOST", true}}) {
        SCOPED_TRACE(c.level);
        TempDir dir;
        Table t;
        defineExport(t, dir.path(), c.level);
        t.CreateTable();
        t.Open();
        EXPECT_EQ(t.Fields(2).FieldName(), c.strassePost);
        EXPECT_EQ(t.Fields(3).FieldName(), c.level == 7 ? "KONTAKTNAME" : "KONTAKTNAM");
        // Records go in as 3, 1, 2, so reading them back as 1, 2, 3 shows key order and not
        // insertion order.
        for (int i : {3, 1, 2}) {
            t.Append();
            t.FieldByName("LftNr").SetAsString(std::to_string(i));
            t.FieldByName("name").SetAsString("Müller " + std::to_string(i));
            t.FieldByName("Gebtag").SetAsDate(1971y / March / 15);
            t.FieldByName("Gewerbe").SetAsBoolean(i == 2);
            t.FieldByName("Kapital").SetAsFloat(1234.5 * i);
            t.FieldByName("Anzahl").SetAsInteger(-i);
            // TimeOfDay counts milliseconds: 3,601,000 ms is 01:00:01.
            t.FieldByName("Aktdatum").SetAsDateTime(DateTime{2024y / March / 12, TimeOfDay(3'601'000)});
            // Record 2 gets no memo; records 1 and 3 get 300 and 900 bytes, so memos of different
            // lengths land in the memo file.
            if (i != 2) t.FieldByName("Notiz").SetAsString(std::string(static_cast<size_t>(i) * 300, 'n'));
            t.Post();
        }
        // A second key "1" must fail to post where an index is kept. Cancel drops the insert so
        // the record count stays at 3.
        if (c.indexed) {
            t.Append();
            t.FieldByName("LftNr").SetAsString("1");
            t.FieldByName("Name").SetAsString("Doppelt");
            EXPECT_THROW(t.Post(), Error);
            t.Cancel();
        }
        t.Append();
        t.FieldByName("LftNr").SetAsString("9");
        // Name is required, so a record with only LftNr must not post.
        EXPECT_THROW(t.Post(), Error) << "Name is required";
        t.Cancel();
        t.Close();

        Bytes dbf = dbtest::readFile(dir.file("export.dbf"));
        ASSERT_GT(dbf.size(), 32u);
        EXPECT_EQ(dbf[0], c.versionByte);
        // Offset 4 holds the record count: the two refused appends must not have raised it above
        // 3.
        EXPECT_EQ(le32(dbf, 4), 3u);
        // The file must be exactly header length (offset 8) plus three records of the record
        // length (offset 10) plus one final byte.
        EXPECT_EQ(dbf.size(), le16(dbf, 8) + 3u * le16(dbf, 10) + 1);
        EXPECT_EQ(dbf.back(), 0x1A);
        EXPECT_EQ(dbf[28], c.indexed ? 1 : 0) << "production index flag";
        EXPECT_EQ(::access(dir.file("export.mdx").c_str(), F_OK) == 0, c.indexed);
        // The memo file must hold whole 512-byte blocks.
        EXPECT_EQ(dbtest::readFile(dir.file("export.dbt")).size() % 512, 0u);

        t.Open();
        EXPECT_EQ(t.RecordCount(), 3);
        std::vector<std::string> seen;
        for (t.First(); !t.Eof(); t.Next()) {
            const std::string nr = t.FieldByName("LftNr").AsString();
            seen.push_back(nr);
            const int i = std::stoi(nr);
            EXPECT_EQ(t.FieldByName("Name").AsString(), "Müller " + nr);
            EXPECT_EQ(t.FieldByName("Gebtag").AsDate(), 1971y / March / 15);
            EXPECT_EQ(t.FieldByName("Gewerbe").AsBoolean(), i == 2);
            EXPECT_DOUBLE_EQ(t.FieldByName("Kapital").AsFloat(), 1234.5 * i);
            EXPECT_EQ(t.FieldByName("Anzahl").AsInteger(), -i);
            EXPECT_EQ(t.FieldByName("Aktdatum").AsDateTime(),
                      (DateTime{2024y / March / 12, TimeOfDay(3'601'000)}));
            EXPECT_EQ(t.FieldByName("Notiz").AsString(),
                      i == 2 ? "" : std::string(static_cast<size_t>(i) * 300, 'n'));
        }
        // In key order at level 3 as well: its key is kept without an index file.
        EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));
    }
}

// A post that follows a pause is written to disk at once. Posts that come in quick succession are
// held back until the next change after a pause, or until Close.
TEST(DBase, ALonePostIsWrittenAtOnceABurstWithTheNextChangeOrClose) {
    TempDir dir;
    Table t;
    defineExport(t, dir.path(), 4);
    t.CreateTable();
    t.Open();
    // Opens a second, read-only Table on the same file, so the count it returns reflects only what
    // has reached the disk.
    auto onDisk = [&] {
        Table other;
        other.SetDatabaseName(dir.path());
        other.SetTableName("export.dbf");
        other.SetReadOnly(true);
        other.Open();
        return other.RecordCount();
    };
    auto post = [&](int nr) {
        t.Append();
        t.FieldByName("LftNr").SetAsString(std::to_string(nr));
        t.FieldByName("Name").SetAsString("Name " + std::to_string(nr));
        t.Post();
    };
    ::usleep(300'000);
    // Comes after a 300 ms pause, so it counts as a lone post and must be visible right away.
    post(1);
    EXPECT_EQ(onDisk(), 1);
    for (int nr = 2; nr <= 200; ++nr) post(nr);
    ::usleep(300'000);
    // After the burst of 2 to 200 and another pause, this post writes everything held back, 201
    // records in all.
    post(201);
    EXPECT_EQ(onDisk(), 201);
    for (int nr = 202; nr <= 210; ++nr) post(nr);
    // Records 202 to 210 arrive in a burst, so only Close brings them to disk.
    t.Close();
    EXPECT_EQ(onDisk(), 210);
}

// Levels outside 3, 4, 5 and 7 are refused with an error that names the level. Long or non-ASCII
// field names are cut to ten characters, upper-cased and made unique.
TEST(DBase, NamesAreShortenedUniqueAndLevelsOtherThan3457AreRefused) {
    TempDir dir;
    Table t;
    t.SetDatabaseName(dir.path());
    t.SetTableName("typen");
    t.SetTableType(TTableType::ttDBase);
    t.FieldDefs().Add("Bemerkung1", ftString, 10);
    t.FieldDefs().Add("Bemerkung10", ftString, 10);
    t.FieldDefs().Add("Bemerkung11", ftString, 10);
    t.FieldDefs().Add("Straße", ftString, 10);
    for (int level : {0, 1, 2, 6, 8, -4}) {
        SCOPED_TRACE(level);
        t.SetTableLevel(level);
        // Level 0 is accepted as the default, so it skips the refusal check.
        if (level == 0) continue;  // the engine's default, level 4
        const std::string error = dbtest::errorOf([&] { t.CreateTable(); });
        EXPECT_NE(error.find("dBase level " + std::to_string(level)), std::string::npos) << error;
    }
    t.SetTableLevel(4);
    t.CreateTable();
    t.Open();
    // A table name given without an extension gets ".DBF" in upper case.
    EXPECT_EQ(t.FilePath(), dir.path() + "/typen.DBF");
    std::vector<std::string> names;
    for (int i = 0; i < t.FieldCount(); ++i) names.push_back(t.Fields(i).FieldName());
    // Bemerkung10 and Bemerkung11 both shorten to BEMERKUNG1, which is taken, so they become
    // BEMERKUNG2 and BEMERKUNG3 in turn. The ß in Straße is stored as an underscore.
    EXPECT_EQ(names, (std::vector<std::string>{"BEMERKUNG1", "BEMERKUNG2", "BEMERKUNG3", "STRA_E"}));
    // A restructure with these arguments is refused for a dBase table.
    EXPECT_THROW(DbiDoRestructure(t.DBHandle(), CRTblDesc{"typen.DBF", "DBASE", "x", true, true}), Error);
}

// "Zürich €" is accepted, but a string with characters the table's code page cannot hold fails.
// This holds for a plain string field and for a memo alike, and the error names the field in its
// stored upper-case form.
TEST(DBase, TextACodePageCannotHoldIsRefusedNamingTheField) {
    TempDir dir;
    Table t;
    dbtest::define(t, dir.path(), "cp.dbf", {{"Name", ftString, 20}, {"Notiz", ftMemo, 10}});
    t.SetTableLevel(4);
    t.CreateTable();
    t.Open();
    t.Append();
    t.FieldByName("Name").SetAsString("Zürich €");
    for (const char* field : {"Name", "Notiz"}) {
        const std::string error = dbtest::errorOf([&] { t.FieldByName(field).SetAsString("Łódź"); });
        EXPECT_NE(error.find(std::string("Field ") + (field == std::string("Name") ? "NAME" : "NOTIZ")),
                  std::string::npos)
            << error;
    }
}

// The fields of the reader test's table as each level stores them.
std::vector<talvik::test::DbfField> storedFields(int level) {
    // Level 3 stores the currency field one digit narrower. Level 7 stores integers as 'I' of 4
    // bytes and date-times as '@' of 8 bytes; lower levels use text columns. Graphics get 'G' only
    // from level 5 upward. The 255-character Email becomes a memo column.
    const bool l7 = level == 7;
    const int wide = level == 3 ? 19 : 20;
    return {{"LFTNR", 'C', 5, 0},
            {"NAME", 'C', 60, 0},
            {l7 ? "STRASSEPOST" : "STRASSEPOS", 'C', 80, 0},
            {l7 ? "KONTAKTNAME" : "KONTAKTNAM", 'C', 40, 0},
            {"GEBTAG", 'D', 8, 0},
            {"GEWERBE", 'L', 1, 0},
            {"KAPITAL", 'N', wide, 4},
            {"ANZAHL", l7 ? 'I' : 'N', l7 ? 4 : 11, 0},
            {"ZEIT", 'C', 12, 0},
            {"AKTDATUM", l7 ? '@' : 'C', l7 ? 8 : 30, 0},
            {"EMAIL", 'M', 10, 0},
            {"NOTIZ", 'M', 10, 0},
            {"BILD", level >= 5 ? 'G' : 'M', 10, 0}};
}

// Writes the same table at each level and checks that the external TDbf reader sees the field
// layout, values, memos and index. The dbfread reader is checked too, except at level 7.
TEST(DBase, IndependentReadersSeeTheFieldsValuesMemosAndIndexOfEveryLevel) {
    if (const std::string why = talvik::test::tdbfMissing(); !why.empty()) GTEST_SKIP() << why;
    const std::string longMail = std::string(200, 'm') + "@" + std::string(50, 'x') + ".de";  // 255
    for (int level : {3, 4, 5, 7}) {
        SCOPED_TRACE(level);
        TempDir dir;
        Table t;
        dbtest::define(t, dir.path(), "adressen.dbf",
                       {{"LftNr", ftString, 5, true},
                        {"Name", ftString, 60},
                        {"StrassePost", ftString, 80},
                        {"Kontaktname", ftString, 40},
                        {"Gebtag", ftDate},
                        {"Gewerbe", ftBoolean},
                        {"Kapital", ftCurrency},
                        {"Anzahl", ftInteger},
                        {"Zeit", ftTime},
                        {"Aktdatum", ftDateTime},
                        {"Email", ftString, 255},
                        {"Notiz", ftMemo, 10},
                        {"Bild", ftGraphic, 1}},
                       {{"LftNr", "LftNr", {ixPrimary, ixUnique}}});
        t.SetTableLevel(level);
        t.CreateTable();
        t.Open();
        for (int i : {2, 10, 1}) {
            const std::string nr = std::to_string(i);
            t.Append();
            t.FieldByName("LftNr").SetAsString(nr);
            t.FieldByName("Name").SetAsString("Müller-Lüdenscheidt " + nr);
            // Reached by position: at levels below 7 the field's name is shortened, as
            // storedFields shows.
            t.Fields(2).SetAsString("Hauptstraße " + nr);  // stored as STRASSEPOS below level 7
            // Record 10 keeps only its key, name and street, so every other column must read back
            // as null, not as zero or an empty value.
            if (i != 10) {
                t.FieldByName("Gebtag").SetAsDate(1971y / March / 15);
                t.FieldByName("Gewerbe").SetAsBoolean(i == 2);
                t.FieldByName("Kapital").SetAsFloat(-1234.5 * i);
                t.FieldByName("Anzahl").SetAsInteger(i * 1000);
                // 45,296,789 ms is 12:34:56.789, which fits the 12-character ZEIT column.
                t.FieldByName("Zeit").SetAsTime(TimeOfDay(45'296'789));
                t.FieldByName("Aktdatum").SetAsDateTime(DateTime{2024y / March / 12, TimeOfDay(3'601'000)});
                t.FieldByName("Email").SetAsString(longMail);
                t.FieldByName("Notiz").SetAsString("Notiz über " + nr + "\r\nzweite Zeile");
                t.FieldByName("Bild").SetAsBlob("GIF89a" + nr);
            }
            t.Post();
        }
        t.Close();
        // The memo file takes the lower-case extension of the table name as given, not an
        // upper-case one.
        EXPECT_EQ(::access(dir.file("adressen.dbt").c_str(), F_OK), 0) << "memo file in the table's case";
        EXPECT_NE(::access(dir.file("adressen.DBT").c_str(), F_OK), 0);
        EXPECT_EQ(::access(dir.file("adressen.mdx").c_str(), F_OK) == 0, level != 3);

        using V = std::optional<std::string>;
        // Third entry: Kontaktname is never set, so it is null for record 1 as well.
        const std::vector<V> full = {"Müller-Lüdenscheidt 1",
                                     "Hauptstraße 1",
                                     std::nullopt,
                                     "1971-03-15",
                                     "F",
                                     "-1234.5",
                                     "1000",
                                     "12:34:56.789",
                                     level == 7 ? "2024-03-12 01:00:01.000" : "2024-03-12 01:00:01",
                                     longMail,
                                     "Notiz über 1\r\nzweite Zeile",
                                     "GIF89a1"};
        const std::vector<V> empty = {"Müller-Lüdenscheidt 10",
                                      "Hauptstraße 10",
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt};
        auto check = [&](const talvik::test::DbfTable& read, const std::vector<std::string>& order,
                         bool checkBinary) {
            EXPECT_EQ(read.fields, storedFields(level));
            EXPECT_EQ(read.recordCount, 3);
            ASSERT_EQ(read.records.size(), 3u);
            std::vector<V> keys;
            for (const auto& r : read.records) keys.push_back(r[0]);
            EXPECT_EQ(keys, std::vector<V>(order.begin(), order.end()));
            for (const auto& r : read.records) {
                if (r[0] == "1") {
                    // When checkBinary is false, the last column, the graphic Bild, is dropped
                    // from both sides before they are compared.
                    std::vector<V> rest(r.begin() + 1, r.end() - (checkBinary ? 0 : 1));
                    EXPECT_EQ(rest, std::vector<V>(full.begin(), full.end() - (checkBinary ? 0 : 1)));
                }
                if (r[0] == "10") {
                    EXPECT_EQ(std::vector<V>(r.begin() + 1, r.end()), empty);
                }
            }
        };
        // Level 3 has no index file, so no index tag is passed to TDbf.
        const talvik::test::DbfTable tdbf =
            talvik::test::readWithTDbf(dir.file("adressen.dbf"), level == 3 ? "" : "LFTNR");
        EXPECT_EQ(tdbf.level, level == 5 ? 4 : level) << "TDbf sees level 5 as 4";
        {
            Table t;
            t.SetDatabaseName(dir.path());
            t.SetTableName("adressen.dbf");
            t.Open();
            EXPECT_EQ(t.TableLevel(), level) << "we do not";
        }
        EXPECT_EQ(tdbf.language, level == 4 || level == 5 ? 0x57 : 0);
        EXPECT_EQ(tdbf.indexes,
                  level == 3 ? std::vector<std::string>{} : std::vector<std::string>{"LFTNR LFTNR primary"});
        {
            SCOPED_TRACE("TDbf");
            // Without an index file too, the keyed table is written in key order.
            check(tdbf, {"1", "10", "2"}, true);
        }
        // dbfread is not used for level 7.
        if (level == 7) continue;
        if (const std::string why = talvik::test::dbfreadMissing(); !why.empty()) {
            ADD_FAILURE() << why;
            continue;
        }
        SCOPED_TRACE("dbfread");
        // Level 3 is read with cp1252 named explicitly. Bild is compared only below level 5, where
        // it is stored as an ordinary memo.
        check(talvik::test::readWithDbfread(dir.file("adressen.dbf"), level == 3 ? "cp1252" : ""),
              {"1", "10", "2"}, level < 5);
    }
}

// Streams 5000 keys in scrambled order so the index grows to several levels. TDbf must then read
// the whole key column in ascending order.
TEST(DBase, AnIndexOfManyLevelsIsReadInKeyOrderByTDbf) {
    if (const std::string why = talvik::test::tdbfMissing(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    Table t;
    dbtest::define(t, dir.path(), "viele.dbf", {{"Nr", ftString, 6, true}, {"Text", ftString, 10}},
                   {{"Nr", "Nr", {ixPrimary, ixUnique}}});
    t.CreateTable();
    std::vector<std::optional<std::string>> expected;
    int next = 0;
    // Keys in a scrambled order, enough for leaves under inner nodes under a root.
    const int count = 5000;
    t.AppendStreamed([&](Table& table) {
        // Returning false tells AppendStreamed that the fill is complete.
        if (next == count) return false;
        // 7919 shares no factor with 5000, so this visits each key from 0 to 4999 exactly once: 0,
        // 2919, 838, and so on.
        const int k = (next++ * 7919) % count;
        char key[8];
        // Six digits plus the terminating null fit in the 8-byte buffer.
        std::snprintf(key, sizeof key, "%06d", k);
        table.FieldByName("Nr").SetAsString(key);
        return true;
    });
    for (int k = 0; k < count; ++k) {
        char key[8];
        std::snprintf(key, sizeof key, "%06d", k);
        expected.emplace_back(key);
    }
    const auto read = talvik::test::readWithTDbf(dir.file("viele.dbf"), "NR");
    EXPECT_EQ(read.indexes, std::vector<std::string>{"NR NR primary"});
    EXPECT_EQ(read.column("NR"), expected);
}

// At level 3 too, which has no index file: the key is kept unique all the same.
TEST(DBase, AStreamedFillThatFailsLeavesTheTableAsItWas) {
    // Each case streams a fill that fails and checks that the table is closed, the .dbf is
    // byte-for-byte unchanged and only the table's own files remain.
    for (int level : {4, 3}) {
        SCOPED_TRACE(level);
        TempDir dir;
        Table t;
        dbtest::define(t, dir.path(), "strom.dbf", {{"Nr", ftString, 3, true}, {"Wert", ftFloat}},
                       {{"Nr", "Nr", {ixPrimary}}});
        t.SetTableLevel(level);
        t.CreateTable();
        const Bytes before = dbtest::readFile(dir.file("strom.dbf"));
        struct Case {
            const char* what;
            std::function<bool(Table&, int)> fill;
            const char* message;
        };
        const std::vector<Case> cases = {
            {"required field empty",
             [](Table& x, int n) { return n < 2 && (x.FieldByName("Wert").SetAsFloat(n), true); },
             "must have a value"},
            {"number too long",
             [](Table& x, int n) {
                 if (n == 2) return false;
                 x.FieldByName("Nr").SetAsString(std::to_string(n));
                 // 1e30 has too many digits for the stored numeric width of Wert.
                 x.FieldByName("Wert").SetAsFloat(n == 1 ? 1e30 : 1);
                 return true;
             },
             "does not fit"},
            {"key twice",
             [](Table& x, int n) {
                 if (n == 2) return false;
                 // Both records get key "7". The index only has ixPrimary, yet the duplicate must
                 // still be refused.
                 x.FieldByName("Nr").SetAsString("7");
                 return true;
             },
             "appears twice"},
            {"the caller's own error",
             [](Table&, int) -> bool { throw Error(Error::Kind::Invalid, "abgebrochen"); }, "abgebrochen"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            int n = 0;
            const std::string error =
                dbtest::errorOf([&] { t.AppendStreamed([&](Table& x) { return c.fill(x, n++); }); });
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
            EXPECT_FALSE(t.Active());
            EXPECT_EQ(dbtest::readFile(dir.file("strom.dbf")), before);
            std::set<std::string> files;
            for (const auto& e : std::filesystem::directory_iterator(dir.path()))
                files.insert(e.path().filename());
            const std::set<std::string> expected =
                level == 3 ? std::set<std::string>{"strom.dbf", "strom.tvc"}
                           : std::set<std::string>{"strom.dbf", "strom.mdx", "strom.tvc"};
            EXPECT_EQ(files, expected) << "no temporary file or lock left";
        }
    }
}

// Writes one good record, damages a copy of the .dbf in one way per case, and expects Open to fail
// with an error that names the file.
TEST(DBase, DamagedFilesGiveClearErrors) {
    TempDir dir;
    {
        // The scope ends the Table's life, so its file is complete before it is read back.
        Table t;
        defineExport(t, dir.path(), 4);
        t.CreateTable();
        t.Open();
        t.Append();
        t.FieldByName("LftNr").SetAsString("1");
        t.FieldByName("Name").SetAsString("A");
        t.FieldByName("Notiz").SetAsString("memo");
        t.Post();
    }
    const Bytes good = dbtest::readFile(dir.file("export.dbf"));
    // Offset 8 holds the header length, where the first record starts.
    const size_t header = le16(good, 8);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const std::vector<Case> cases = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"not a dBase version", [](Bytes& b) { b[0] = 0x42; }},
        {"records cut off", [&](Bytes& b) { b.resize(header + 5); }},
        {"record length wrong",
         [](Bytes& b) {
             // Sets the 16-bit little-endian record length to 7, which disagrees with the field
             // descriptors.
             b[10] = 7;
             b[11] = 0;
         }},
        {"number that is not one", [&](Bytes& b) { b[header + 1 + 5 + 60 + 80 + 40 + 8 + 1 + 5] = 'x'; }},
        // Found by fuzzing: a memo descriptor of 3 bytes, the record length made to agree, sent the
        // last record's memo cell past the end of the file.
        {"field shorter than its type takes",
         [](Bytes& b) {
             // Field descriptors are 32 bytes each and start after the 32-byte file header; byte
             // 11 of each holds the type letter.
             size_t at = 32;
             while (b[at] != 0x0D && b[at + 11] != 'M') at += 32;
             // Byte 16 of a descriptor is the field width. The memo's width drops from 10 to 3, so
             // the record length is cut by 7 to match.
             b[at + 16] = 3;
             const uint16_t length = uint16_t(le16(b, 10) - 7);
             b[10] = uint8_t(length & 0xFF);
             b[11] = uint8_t(length >> 8);
         }},
        {"memo pointer beyond the memo file",
         [&](Bytes& b) {
             // Notiz is the last field and 10 bytes wide, so the last 10 bytes of the only record
             // are its memo cell.
             size_t memo = header + le16(b, 10) - 10;
             std::memcpy(&b[memo], "    999999", 10);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = good;
        c.damage(b);
        dbtest::writeFile(dir.file("export.dbf"), b);
        Table t;
        t.SetDatabaseName(dir.path());
        t.SetTableName("export.dbf");
        try {
            t.Open();
            ADD_FAILURE() << "opened a damaged table";
        } catch (const Error& e) {
            // Any damage must surface as an Error that names export.dbf, not as a crash or some
            // other exception.
            EXPECT_NE(std::string(e.what()).find("export.dbf"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
