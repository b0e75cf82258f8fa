/*
 * Exercises Table from end to end against files on disk: each field type and blob size is written,
 * read back, and checked against the independent pxlib and paradox.js readers. The tests cover how
 * the table level is chosen, and how primary, unique, case-insensitive and descending indexes
 * order records and refuse duplicates through posts, edits, deletes and reopens. They also show
 * how two opens of one table detect each other's writes, how exclusive and shared locks and
 * password protection behave, and how names, creation errors and value conversions are handled.
 * The AllTypes and Keys fixtures own a temporary directory; the readers.h helpers define tables,
 * read columns and capture error texts.
 */
#include "platform/dbengine/table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "platform/core/error.h"
#include "readers.h"

using namespace talvik;
using namespace std::chrono;
using dbtest::column;
using dbtest::define;
using dbtest::errorOf;
using dbtest::TempDir;

namespace {

using enum TFieldType;
using enum TIndexOption;

// Every field type the engine writes, at level 5 (the lowest that holds them all).
struct AllTypes : ::testing::Test {
    TempDir dir;
    Session session;

    // Defines one field of every written type with Nr as the primary key. When asked, it adds a
    // memo with a 5-byte leader, a graphic and a plain blob.
    void create(const std::string& name, bool withBlobs) {
        Table t(&session);
        define(t, dir.path(), name,
               {{"Nr", ftInteger, 0, true},
                {"Text", ftString, 20, false},
                {"Kurz", ftSmallint, 0, false},
                {"Ja", ftBoolean, 0, false},
                {"Zahl", ftFloat, 0, false},
                {"Geld", ftCurrency, 0, false},
                {"Tag", ftDate, 0, false},
                {"Zeit", ftTime, 0, false},
                {"Stempel", ftDateTime, 0, false},
                {"Lauf", ftAutoInc, 0, false},
                {"Dezimal", ftBCD, 2, false},
                {"Roh", ftBytes, 4, false}},
               {{"Nr", "Nr", {ixPrimary, ixUnique}}});
        if (withBlobs) {
            t.FieldDefs().Add("Notiz", ftMemo, 5);
            t.FieldDefs().Add("Bild", ftGraphic, 1);
            t.FieldDefs().Add("Daten", ftBlob, 0);
        }
        t.CreateTable();
        // CreateTable does not change the level the caller asked for (0 here). The level the file
        // really has only shows after Open, which gives 5 below.
        EXPECT_EQ(t.TableLevel(), 0) << "level stays the caller's until open";
    }
};

// One record's values in field order. Dezimal is a string because the BCD field is set and read as
// text, and roh holds raw bytes for the Bytes field.
struct Sample {
    int32_t nr;
    std::string text;
    int16_t kurz;
    bool ja;
    double zahl, geld;
    Date tag;
    TimeOfDay zeit;
    DateTime stempel;
    std::string dezimal;
    std::string roh;
};

// The samples cover the extreme values: 32767 for a smallint, the first and last years of the date
// range, a time one millisecond before midnight (86'399'999), and raw bytes with an embedded NUL.
// That NUL is why roh is built with an explicit length of 4. Times are in milliseconds: 3'601'000
// is one hour and one second.
const std::vector<Sample> kSamples = {
    {1, "Anna", 1, true, 1.5, 19.99, 2018y / January / 1, TimeOfDay(3'601'000),
     DateTime{2020y / February / 1, TimeOfDay(3'601'000)}, "1.23", std::string("\x01\x02\x00\x04", 4)},
    {2, "Zoë Müller", -1, false, -2.25, -200.0, 1900y / March / 1, TimeOfDay(0),
     DateTime{1999y / December / 31, TimeOfDay(86'399'999)}, "-1.23", "abcd"},
    {-7, "x", 32767, true, 0.0, 0.0, 9999y / December / 31, TimeOfDay(1),
     DateTime{1y / January / 1, TimeOfDay(0)}, "0.00", "z"},
};

// Lauf is left alone so the engine numbers it.
void fill(Table& t, const Sample& s) {
    t.Append();
    t.FieldByName("Nr").SetAsInteger(s.nr);
    t.FieldByName("Text").SetAsString(s.text);
    t.FieldByName("Kurz").SetAsInteger(s.kurz);
    t.FieldByName("Ja").SetAsBoolean(s.ja);
    t.FieldByName("Zahl").SetAsFloat(s.zahl);
    t.FieldByName("Geld").SetAsCurrency(s.geld);
    t.FieldByName("Tag").SetAsDate(s.tag);
    t.FieldByName("Zeit").SetAsTime(s.zeit);
    t.FieldByName("Stempel").SetAsDateTime(s.stempel);
    t.FieldByName("Dezimal").SetAsString(s.dezimal);
    t.FieldByName("Roh").SetAsBlob(s.roh);
    t.Post();
}

// A record carrying only its key must read back with every other field null.
TEST_F(AllTypes, EveryFieldTypeRoundTripsAndOtherReadersAgree) {
    create("typen.db", false);
    {
        Table t(&session);
        t.SetDatabaseName(dir.path());
        t.SetTableName("typen.db");
        t.Open();
        EXPECT_EQ(t.TableLevel(), 5);
        for (const Sample& s : kSamples) fill(t, s);
        t.Append();  // a record with everything blank but the key
        t.FieldByName("Nr").SetAsInteger(100);
        t.Post();
        t.Close();
    }
    Table t(&session);
    t.SetDatabaseName(dir.path());
    // Opened under an upper-case name, so finding the lower-case file shows that table names
    // ignore case.
    t.SetTableName("TYPEN.DB");
    t.Open();
    ASSERT_EQ(t.RecordCount(), 4);
    // Key order: -7, 1, 2, 100.
    const std::vector<int> order = {2, 0, 1};
    t.First();
    for (int i : order) {
        const Sample& s = kSamples[static_cast<size_t>(i)];
        SCOPED_TRACE(s.nr);
        EXPECT_EQ(t.FieldByName("Nr").AsInteger(), s.nr);
        // The lower-case field name shows that FieldByName ignores case.
        EXPECT_EQ(t.FieldByName("text").AsString(), s.text);
        EXPECT_EQ(t.FieldByName("Kurz").AsInteger(), s.kurz);
        EXPECT_EQ(t.FieldByName("Ja").AsBoolean(), s.ja);
        EXPECT_FALSE(t.FieldByName("Ja").IsNull());
        EXPECT_EQ(t.FieldByName("Zahl").AsFloat(), s.zahl);
        EXPECT_EQ(t.FieldByName("Geld").AsCurrency(), s.geld);
        EXPECT_EQ(t.FieldByName("Tag").AsDate(), s.tag);
        EXPECT_EQ(t.FieldByName("Zeit").AsTime(), s.zeit);
        EXPECT_EQ(t.FieldByName("Stempel").AsDateTime(), s.stempel);
        EXPECT_EQ(t.FieldByName("Dezimal").AsString(), s.dezimal);
        // Roh is 4 bytes wide, so a shorter value such as "z" is compared only over its own
        // length.
        EXPECT_EQ(t.FieldByName("Roh").AsBlob().substr(0, s.roh.size()), s.roh);
        t.Next();
    }
    EXPECT_EQ(t.FieldByName("Nr").AsInteger(), 100);
    for (const char* f : {"Text", "Kurz", "Ja", "Zahl", "Geld", "Tag", "Zeit", "Stempel", "Dezimal", "Roh"})
        EXPECT_TRUE(t.FieldByName(f).IsNull()) << f;
    // Autoincrement numbers were handed out in posting order.
    std::set<int> lauf;
    for (t.First(); !t.Eof(); t.Next()) lauf.insert(t.FieldByName("Lauf").AsInteger());
    EXPECT_EQ(lauf, (std::set<int>{1, 2, 3, 4}));
    t.Close();

    // pxlib returns rows in key order: index 0 holds Nr -7, 1 holds Nr 1, 2 holds Nr 2 and 3 holds
    // Nr 100.
    auto px = dbtest::readWithPxlib(dir.file("typen.db"));
    ASSERT_EQ(px.size(), 4u);
    EXPECT_EQ(px[0]["Nr"], "-7");
    EXPECT_EQ(px[1]["Text"], "Anna");
    EXPECT_EQ(px[2]["Text"], "Zo\xEB M\xFCller");  // code page 1252 on disk
    EXPECT_EQ(px[2]["Kurz"], "-1");
    EXPECT_EQ(px[1]["Ja"], "1");
    EXPECT_EQ(px[2]["Ja"], "0");
    EXPECT_EQ(px[2]["Zahl"], "-2.25");
    EXPECT_EQ(px[2]["Geld"], "-200");
    EXPECT_EQ(px[1]["Tag"], std::to_string(736695));  // days with 0001-01-01 = 1
    EXPECT_EQ(px[1]["Zeit"], "3601000");
    EXPECT_EQ(px[3]["Text"], std::nullopt);
    EXPECT_EQ(px[3]["Tag"], std::nullopt);
    // Even the blank record got an autoincrement number.
    for (const auto& row : px) EXPECT_NE(row.at("Lauf"), std::nullopt);

    // paradox.js cannot decode negative numbers and misplaces fields after a BCD field, so it
    // reads a table of the non-negative sample without BCD.
    {
        Table p(&session);
        define(p, dir.path(), "positiv.db",
               {{"Nr", ftInteger, 0, true},
                {"Text", ftString, 20, false},
                {"Kurz", ftSmallint, 0, false},
                {"Ja", ftBoolean, 0, false},
                {"Zahl", ftFloat, 0, false},
                {"Geld", ftCurrency, 0, false},
                {"Tag", ftDate, 0, false},
                {"Lauf", ftAutoInc, 0, false}},
               {{"Nr", "Nr", {ixPrimary, ixUnique}}});
        p.CreateTable();
        p.Open();
        const Sample& s = kSamples[0];
        p.Append();
        p.FieldByName("Nr").SetAsInteger(s.nr);
        p.FieldByName("Text").SetAsString(s.text);
        p.FieldByName("Kurz").SetAsInteger(s.kurz);
        p.FieldByName("Ja").SetAsBoolean(s.ja);
        p.FieldByName("Zahl").SetAsFloat(s.zahl);
        p.FieldByName("Geld").SetAsCurrency(s.geld);
        p.FieldByName("Tag").SetAsDate(s.tag);
        p.Post();
        p.Append();
        p.FieldByName("Nr").SetAsInteger(100);
        p.Post();
    }
    auto js = dbtest::readWithParadoxJs(dir.file("positiv.db"));
    // Skipped only at this point, so the pxlib checks above still count when paradox.js is
    // missing.
    if (!js) GTEST_SKIP() << "paradox.js is not installed (scripts/npm-deps)";
    ASSERT_EQ(js->size(), 2u);
    EXPECT_EQ((*js)[0]["Nr"], "1");
    EXPECT_EQ((*js)[0]["Text"], "Anna");
    EXPECT_EQ((*js)[0]["Kurz"], "1");
    EXPECT_EQ((*js)[0]["Zahl"], "1.5");
    EXPECT_EQ((*js)[0]["Geld"], "19.99");
    EXPECT_EQ((*js)[1]["Nr"], "100");
    // Where pxlib reports a blank as null, paradox.js reports blank text as "" and a blank number
    // as null; only the text field differs.
    EXPECT_EQ((*js)[1]["Text"], "");  // paradox.js reads blank text as empty
    EXPECT_EQ((*js)[1]["Zahl"], std::nullopt);
    EXPECT_EQ((*js)[0]["Lauf"], "1");
    EXPECT_EQ((*js)[1]["Lauf"], "2");
}

TEST_F(AllTypes, BlobsSmallMediumLargeAndGraphicsRoundTrip) {
    create("blobs.db", true);
    // The three memo lengths make the engine store a value in each of its three ways: inside the
    // leader, in a shared block, and in blocks of its own.
    const std::string small = "kurz";    // fits in the 5-byte leader
    const std::string medium(700, 'm');  // sub-allocated block
    std::string large(100'000, '\0');    // its own blocks
    // The pattern i*7+3 makes every byte position carry a value that depends on where it sits, so
    // a block read back in the wrong place cannot match by chance.
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + 3);
    const std::string picture = std::string("BM") + std::string(5000, '\x11');
    {
        Table t(&session);
        t.SetDatabaseName(dir.path());
        t.SetTableName("blobs.db");
        t.Open();
        int nr = 1;
        for (const std::string* memo : std::initializer_list<const std::string*>{&small, &medium, &large}) {
            t.Append();
            t.FieldByName("Nr").SetAsInteger(nr++);
            t.FieldByName("Notiz").SetAsBlob(*memo);
            // nr has already been incremented on the line above, so the first record gets 20 bytes
            // of the picture, the second 30 and the third 40. That is why the check loop starts nr
            // at 2.
            t.FieldByName("Bild").SetAsBlob(picture.substr(0, 10 * static_cast<size_t>(nr)));
            t.FieldByName("Daten").SetAsBlob(*memo);
            t.Post();
        }
        // The fourth record takes the whole picture, a non-ASCII memo set as a string, and no
        // Daten, which must read back as null.
        t.Append();
        t.FieldByName("Nr").SetAsInteger(9);
        t.FieldByName("Bild").SetAsBlob(picture);
        t.FieldByName("Notiz").SetAsString("Grüße");
        t.Post();
        t.Close();
    }
    // The blob file grows only in whole 4096-byte blocks.
    EXPECT_EQ(dbtest::readFile(dir.file("blobs.MB")).size() % 4096, 0u);
    Table t(&session);
    t.SetDatabaseName(dir.path());
    t.SetTableName("blobs.db");
    t.Open();
    t.First();
    int nr = 2;
    for (const std::string* memo : std::initializer_list<const std::string*>{&small, &medium, &large}) {
        EXPECT_EQ(t.FieldByName("Notiz").AsBlob(), *memo);
        EXPECT_EQ(t.FieldByName("Daten").AsBlob(), *memo);
        EXPECT_EQ(t.FieldByName("Bild").AsBlob(), picture.substr(0, 10 * static_cast<size_t>(nr++)));
        t.Next();
    }
    EXPECT_EQ(t.FieldByName("Bild").AsBlob(), picture);
    EXPECT_EQ(t.FieldByName("Notiz").AsString(), "Grüße");
    EXPECT_TRUE(t.FieldByName("Daten").IsNull());
}

// expected is the level Open reports; 0 means CreateTable must refuse the definition with a
// message that names the file and mentions "level". An asked level of 0 lets the engine choose the
// lowest level the definition needs.
TEST(TableLevels, LevelIsRaisedToWhatTheDefinitionNeedsAndExplicitLevelsAreChecked) {
    struct Case {
        const char* what;
        TFieldType extraType;
        TIndexOptions extraIndex;  // options of a secondary index on "Name", empty: none
        int asked;
        int expected;  // 0: creation fails
    };
    const Case cases[] = {
        {"plain alpha and short", ftSmallint, {}, 0, 4},
        {"long integer", ftInteger, {}, 0, 5},
        {"logical", ftBoolean, {}, 0, 5},
        {"timestamp", ftDateTime, {}, 0, 5},
        {"autoincrement", ftAutoInc, {}, 0, 5},
        {"case-insensitive index", ftSmallint, {ixCaseInsensitive}, 0, 4},
        {"unique index", ftSmallint, {ixUnique}, 0, 7},
        {"descending index", ftSmallint, {ixDescending}, 0, 7},
        {"explicit 7 kept", ftSmallint, {}, 7, 7},
        {"explicit 3 kept", ftSmallint, {}, 3, 3},
        {"explicit 4 too low for logical", ftBoolean, {}, 4, 0},
        {"explicit 5 too low for unique index", ftSmallint, {ixUnique}, 5, 0},
        {"explicit 3 too low for memo", ftMemo, {}, 3, 0},
        {"level 6 does not exist", ftSmallint, {}, 6, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table t;
        define(t, dir.path(), "stufe.DB", {{"Nr", ftSmallint, 0, true}, {"Name", ftString, 10, false}},
               {{"Nr", "Nr", {ixPrimary}}});
        // A memo needs a leader size, so it gets 10; the other extra types take 0.
        t.FieldDefs().Add("Extra", c.extraType, c.extraType == ftMemo ? 10 : 0);
        if (!c.extraIndex.empty()) t.IndexDefs().Add("IName", "Name", c.extraIndex);
        t.SetTableLevel(c.asked);
        if (c.expected == 0) {
            std::string err = errorOf([&] { t.CreateTable(); });
            EXPECT_NE(err.find("stufe.DB"), std::string::npos) << err;
            EXPECT_NE(err.find("level"), std::string::npos) << err;
            continue;
        }
        t.CreateTable();
        t.Open();
        EXPECT_EQ(t.TableLevel(), c.expected);
        t.Close();
        // pxlib must also accept the file at each level the engine produced.
        EXPECT_NO_THROW(dbtest::readWithPxlib(dir.file("stufe.DB")));
    }
}

// Keys fixture: an open table with a unique primary key on LftNr, a required date, two
// case-insensitive secondary indexes and a unique one on Kennung. The index field list
// "name;Vorname" is written in lower case on purpose.
struct Keys : ::testing::Test {
    TempDir dir;
    Table t;
    void SetUp() override {
        define(t, dir.path(), "adressen.DB",
               {{"LftNr", ftInteger, 0, true},
                {"KundenNr", ftInteger, 0, false},
                {"Name", ftString, 20, false},
                {"Vorname", ftString, 20, false},
                {"Kennung", ftString, 8, false},
                {"SchadenDatum", ftDate, 0, true}},
               {{"LftNr", "LftNr", {ixPrimary, ixUnique}},
                {"IKundenNr", "KundenNr", {ixCaseInsensitive}},
                {"IName", "name;Vorname", {ixCaseInsensitive}},
                {"IKennung", "Kennung", {ixUnique}}});
        t.CreateTable();
        t.Open();
    }
    // When no Kennung is passed, it builds one from LftNr, so the unique IKennung index only
    // refuses a record when a test passes a clashing value. SchadenDatum is always set because it
    // is required.
    void add(int lft, int kunde, const std::string& name, std::string kennung = "") {
        if (kennung.empty()) kennung = "K" + std::to_string(lft);
        t.Append();
        t.FieldByName("LftNr").SetAsInteger(lft);
        t.FieldByName("KundenNr").SetAsInteger(kunde);
        t.FieldByName("Name").SetAsString(name);
        t.FieldByName("Kennung").SetAsString(kennung);
        t.FieldByName("SchadenDatum").SetAsDate(2024y / May / 1);
        t.Post();
    }
};

TEST_F(Keys, DuplicatePrimaryKeyIsRefusedDuplicateSecondaryIsNot) {
    add(1, 0, "Erster");
    add(2, 0, "Zweiter");  // same KundenNr: allowed
    // A failed post leaves the record in insert state, which is why Cancel follows before the
    // count is checked.
    std::string err = errorOf([&] { add(1, 5, "Doppelt"); });
    EXPECT_NE(err.find("Key violation"), std::string::npos) << err;
    EXPECT_NE(err.find("adressen.DB"), std::string::npos) << err;
    EXPECT_NE(err.find("LftNr"), std::string::npos) << err;
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 2);
    t.Close();
    t.Open();
    EXPECT_EQ(t.RecordCount(), 2);
    // The primary index survives a reopen under its name.
    std::string again = errorOf([&] { add(2, 0, "Nochmal"); });
    EXPECT_NE(again.find("index LftNr"), std::string::npos) << again;
}

TEST_F(Keys, FlushBuffersWritesPostedRecordsWhileTheTableStaysOpen) {
    add(1, 0, "A");
    t.FlushBuffers();
    Table reader;
    reader.SetDatabaseName(dir.path());
    reader.SetTableName("adressen.DB");
    // The reader opens shared beside the still-open writer and sees the flushed record.
    reader.Open();  // a shared open beside the writer
    EXPECT_EQ(reader.RecordCount(), 1);
    add(2, 0, "B");
    EXPECT_EQ(t.RecordCount(), 2);
}

TEST_F(Keys, ASecondWriterCannotSilentlyOverwriteTheFirst) {
    Table other;
    other.SetDatabaseName(dir.path());
    other.SetTableName("adressen.DB");
    other.Open();
    add(1, 0, "A");
    t.FlushBuffers();
    // other opened before t wrote, so it holds an outdated view of the files; its post must fail
    // with "changed" rather than overwrite A.
    other.Append();
    other.FieldByName("LftNr").SetAsInteger(2);
    other.FieldByName("SchadenDatum").SetAsDate(2024y / May / 1);
    other.FieldByName("Kennung").SetAsString("K2");
    // Each post goes to the files at once, so the second writer learns of the clash when it posts,
    // and keeps its record in the edit buffer.
    std::string err = errorOf([&] { other.Post(); });
    EXPECT_NE(err.find("changed"), std::string::npos) << err;
    // The refused record remains in other's edit buffer in insert state with its values intact,
    // and closing discards it.
    EXPECT_EQ(other.State(), TDataSetState::dsInsert);
    EXPECT_EQ(other.FieldByName("Kennung").AsString(), "K2");
    other.Close();
    EXPECT_FALSE(other.Active());
    t.Close();
    t.Open();
    EXPECT_EQ(column(t, "Name"), (std::vector<std::string>{"A"}));
}

TEST_F(Keys, PendingChangesAreNotWrittenOverAnotherWritersWork) {
    add(1, 0, "A");  // the first change: the table is written whole
    ::usleep(300'000);
    add(2, 0, "B");  // alone: written at once, in place
    add(3, 0, "C");  // follows closely: pending
    {
        Table other;
        other.SetDatabaseName(dir.path());
        other.SetTableName("adressen.DB");
        other.Open();
        other.Append();
        other.FieldByName("LftNr").SetAsInteger(4);
        other.FieldByName("SchadenDatum").SetAsDate(2024y / May / 1);
        other.FieldByName("Kennung").SetAsString("K4");
        other.Post();
        other.Close();
    }
    // Close must refuse to write the pending record C over the file that now holds the other
    // writer's record 4. As a result, only 1, 2 and 4 remain after reopening.
    const std::string err = errorOf([&] { t.Close(); });
    EXPECT_NE(err.find("changed"), std::string::npos) << err;
    t.Open();
    EXPECT_EQ(column(t, "LftNr"), (std::vector<std::string>{"1", "2", "4"}));
}

TEST_F(Keys, UniqueSecondaryIndexRefusesSecondRecordWithItsKey) {
    add(1, 0, "A", "K1");
    // The unique secondary index refuses the duplicate Kennung and the message names that index.
    std::string err = errorOf([&] { add(2, 0, "B", "K1"); });
    EXPECT_NE(err.find("IKennung"), std::string::npos) << err;
    t.Cancel();
    add(2, 0, "B", "K2");
    EXPECT_EQ(t.RecordCount(), 2);
}

TEST_F(Keys, RequiredFieldsAreRefusedWhenEmptyAlsoAfterReopen) {
    t.Close();
    t.Open();
    t.Append();
    t.FieldByName("LftNr").SetAsInteger(3);
    std::string err = errorOf([&] { t.Post(); });
    EXPECT_NE(err.find("SchadenDatum"), std::string::npos) << err;
    EXPECT_NE(err.find("adressen.DB"), std::string::npos) << err;
    // A lower-case field name reaches the same required field.
    t.FieldByName("schadendatum").SetAsDate(2020y / January / 2);
    t.Post();
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_TRUE(t.FieldByName("LftNr").Required());
    EXPECT_FALSE(t.FieldByName("Name").Required());
}

TEST_F(Keys, CaseInsensitiveIndexPutsNamesThatDifferInCaseTogether) {
    add(1, 0, "berger");
    add(2, 0, "Adam");
    add(3, 0, "Berger");
    add(4, 0, "BERGER");
    add(5, 0, "Carl");
    add(6, 0, "berg");
    // A lower-case index name selects IName. "berg" sorts before "berger", and the three spellings
    // of Berger keep their LftNr order 1, 3, 4, because the index only folds case.
    t.SetIndexName("iname");
    auto names = column(t, "Name");
    EXPECT_EQ(names, (std::vector<std::string>{"Adam", "berg", "berger", "Berger", "BERGER", "Carl"}));
    t.Close();
    t.Open();  // the order comes back from the index files too
    t.SetIndexName("IName");
    EXPECT_EQ(column(t, "Name"), names);
    // An empty index name goes back to primary-key order.
    t.SetIndexName("");
    EXPECT_EQ(column(t, "LftNr"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    EXPECT_NE(errorOf([&] { t.SetIndexName("Fehlt"); }).find("Fehlt"), std::string::npos);
}

TEST_F(Keys, EditMovesRecordToItsNewKeyPlaceAndDeleteRemovesIt) {
    add(1, 0, "A");
    add(2, 0, "B");
    add(3, 0, "C");
    t.First();
    t.Edit();
    // Changing A's key from 1 to 10 moves it to the end in key order.
    t.FieldByName("LftNr").SetAsInteger(10);
    t.Post();
    EXPECT_EQ(column(t, "Name"), (std::vector<std::string>{"B", "C", "A"}));
    t.First();
    t.Edit();
    // Changing B's key from 2 to 3 collides with C. Cancel keeps B under key 2, so the following
    // Delete on the first record removes B.
    t.FieldByName("LftNr").SetAsInteger(3);
    EXPECT_NE(errorOf([&] { t.Post(); }).find("Key violation"), std::string::npos);
    t.Cancel();
    t.First();
    t.Delete();
    EXPECT_EQ(column(t, "Name"), (std::vector<std::string>{"C", "A"}));
    t.Close();
    t.Open();
    EXPECT_EQ(column(t, "Name"), (std::vector<std::string>{"C", "A"}));
}

TEST_F(Keys, FilterAndMasterDetailLimitWhatIsSeen) {
    add(1, 0, "eins");
    add(2, 0, "zwei");
    add(3, 0, "drei");
    t.Close();
    Table detail;
    define(detail, dir.path(), "AdrPlus.db",
           {{"LftNr", ftInteger, 0, true}, {"Nr", ftSmallint, 0, true}, {"Name", ftString, 20, false}},
           {{"Primary", "LftNr;Nr", {ixPrimary, ixUnique}}});
    detail.CreateTable();
    detail.Open();
    for (auto [lft, nr, name] : {std::tuple{1, 1, "a"}, {1, 2, "b"}, {3, 1, "c"}}) {
        detail.Append();
        detail.FieldByName("LftNr").SetAsInteger(lft);
        detail.FieldByName("Nr").SetAsInteger(nr);
        detail.FieldByName("Name").SetAsString(name);
        detail.Post();
    }
    detail.Close();

    Table master;
    master.SetDatabaseName(dir.path());
    // The name differs in case from the file on disk and still opens it.
    master.SetTableName("Adressen.DB");  // the file is adressen.DB
    master.SetReadOnly(true);
    master.Open();
    // The filter hides "zwei". The detail rows follow the current master through LftNr, so eins
    // gets a and b, and drei gets c.
    master.SetOnFilterRecord([](Table& tt) { return tt.FieldByName("name").AsString() != "zwei"; });
    master.SetFiltered(true);
    detail.SetReadOnly(true);
    detail.SetMasterSource(&master);
    detail.SetMasterFields("LftNr");
    detail.Open();
    std::vector<std::string> seen;
    for (master.First(); !master.Eof(); master.Next()) {
        std::string line = master.FieldByName("Name").AsString() + ":";
        for (detail.First(); !detail.Eof(); detail.Next()) line += detail.FieldByName("Name").AsString();
        seen.push_back(line);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"eins:ab", "drei:c"}));
    // A read-only table refuses Append with a message saying so.
    EXPECT_NE(errorOf([&] { master.Append(); }).find("read-only"), std::string::npos);
}

TEST(Passwords, ProtectedTableOpensOnlyWithItsPasswordAndOthersCanStillReadIt) {
    TempDir dir;
    const std::string password31 = "QuintMarlow-QuintMarlow-Quint31";
    // 31 characters is the longest password used here; a 32-character password is refused in the
    // next test.
    ASSERT_EQ(password31.size(), 31u);
    for (const std::string& password : {std::string("QuintMarlow"), password31}) {
        SCOPED_TRACE(password);
        Session session;
        Table t(&session);
        define(t, dir.path(), "geheim.DB", {{"Nr", ftInteger, 0, true}, {"Name", ftString, 30, false}},
               {{"Nr", "Nr", {ixPrimary}}, {"IName", "Name", {ixCaseInsensitive}}});
        t.CreateTable();
        t.Open();
        for (int i = 1; i <= 50; ++i) {
            t.Append();
            t.FieldByName("Nr").SetAsInteger(i);
            t.FieldByName("Name").SetAsString("Name " + std::to_string(i));
            t.Post();
        }
        t.Close();
        // Restructuring with a password makes the table protected, so opening now needs the
        // password in the session.
        DbiDoRestructure(DatabaseHandle{dir.path(), &session},
                         CRTblDesc{"geheim.DB", "PARADOX", password, true, true});
        EXPECT_TRUE(t.Protected());

        std::string err = errorOf([&] { t.Open(); });
        EXPECT_NE(err.find("geheim.DB"), std::string::npos) << err;
        EXPECT_NE(err.find("password"), std::string::npos) << err;
        EXPECT_FALSE(t.Active());
        // A wrong password in the session is not enough; the open still fails until the right one
        // is added.
        session.AddPassword("falsch");
        EXPECT_THROW(t.Open(), Error);
        session.AddPassword(password);
        t.Open();
        EXPECT_EQ(t.RecordCount(), 50);
        t.SetIndexName("IName");
        t.First();
        EXPECT_EQ(t.FieldByName("Name").AsString(), "Name 1");
        t.Last();
        // "Name 9" comes last because text order puts "Name 50" before "Name 9".
        EXPECT_EQ(t.FieldByName("Name").AsString(), "Name 9");  // case-insensitive text order
        t.Close();
        // The data and blob files are not readable as plain text.
        auto raw = dbtest::readFile(dir.file("geheim.DB"));
        std::string text(raw.begin(), raw.end());
        EXPECT_EQ(text.find("Name 1"), std::string::npos);
        // Though the bytes on disk hide the text, pxlib's reader still returns the plain value.
        auto px = dbtest::readWithPxlib(dir.file("geheim.DB"));
        ASSERT_EQ(px.size(), 50u);
        EXPECT_EQ(px[0]["Name"], "Name 1");
    }
}

TEST(Passwords, RestructureRefusesWhileOpenAndKeepsTheOriginal) {
    TempDir dir;
    Session session;
    Table t(&session);
    define(t, dir.path(), "offen.DB", {{"Nr", ftSmallint, 0, true}}, {{"Nr", "Nr", {ixPrimary}}});
    t.CreateTable();
    t.Open();
    t.Append();
    t.FieldByName("Nr").SetAsInteger(1);
    t.Post();
    t.Close();
    auto before = dbtest::readFile(dir.file("offen.DB"));
    t.Open();
    // Restructuring must fail while the table is open, and the file must keep its exact bytes.
    EXPECT_THROW(DbiDoRestructure(t.DBHandle(), CRTblDesc{"offen.DB", "PARADOX", "pw", true, true}), Error);
    t.Close();
    EXPECT_EQ(dbtest::readFile(dir.file("offen.DB")), before);
    // A password of 32 characters is refused, and the file is left unchanged again.
    EXPECT_THROW(DbiDoRestructure(DatabaseHandle{dir.path(), &session},
                                  CRTblDesc{"offen.DB", "PARADOX", std::string(32, 'p'), true, true}),
                 Error);
    EXPECT_EQ(dbtest::readFile(dir.file("offen.DB")), before);
}

TEST(Locks, ExclusiveOpenRefusesEveryOtherOpenSharedOpensCoexist) {
    TempDir dir;
    Table a;
    define(a, dir.path(), "sperre.DB", {{"Nr", ftSmallint, 0, false}});
    a.CreateTable();
    Table b, c;
    for (Table* t : {&b, &c}) {
        t->SetDatabaseName(dir.path());
        t->SetTableName("sperre.DB");
    }
    a.SetExclusive(true);
    a.Open();
    std::string err = errorOf([&] { b.Open(); });
    EXPECT_NE(err.find("sperre.DB"), std::string::npos) << err;
    EXPECT_FALSE(b.Active());
    a.Close();
    b.Open();
    c.Open();  // shared with shared
    EXPECT_TRUE(b.Active() && c.Active());
    // An exclusive open is refused while shared opens exist, and so is recreating the table.
    EXPECT_THROW(a.Open(), Error);
    EXPECT_THROW(a.CreateTable(), Error);  // replacing an open table is refused too
}

TEST(Locks, ExclusiveOpenStillSeesSharedOpensAfterAnotherOpenSaved) {
    TempDir dir;
    Table a, b, c;
    define(a, dir.path(), "kette.DB", {{"Nr", ftSmallint, 0, true}}, {{"", "Nr", {ixPrimary}}});
    a.CreateTable();
    for (Table* t : {&b, &c}) {
        t->SetDatabaseName(dir.path());
        t->SetTableName("kette.DB");
    }
    a.Open();
    b.Open();
    b.Append();
    b.FieldByName("Nr").SetAsInteger(1);
    b.Post();
    // b's save replaces kette.DB with a new file, yet a's shared open still exists. c's exclusive
    // open and a restructure without a session must both still see it.
    b.Close();  // the save puts a new kette.DB in place
    c.SetExclusive(true);
    std::string err = errorOf([&] { c.Open(); });
    EXPECT_NE(err.find("kette.DB"), std::string::npos) << err;
    EXPECT_FALSE(c.Active());
    EXPECT_THROW(DbiDoRestructure(DatabaseHandle{dir.path(), nullptr},
                                  CRTblDesc{"kette.DB", "PARADOX", "pw", true, true}),
                 Error);
    a.Close();
    c.Open();
    EXPECT_EQ(c.RecordCount(), 1);
    // An exclusive open that saves keeps others out after its own save too.
    c.Append();
    c.FieldByName("Nr").SetAsInteger(2);
    c.Post();
    c.FlushBuffers();
    // Even after its own flush, c still holds the exclusive lock, so b is kept out until c closes.
    EXPECT_THROW(b.Open(), Error);
    c.Close();
    b.Open();
    EXPECT_EQ(b.RecordCount(), 2);
}

TEST(Locks, LockThatCannotBeTakenFailsTheOpenClearly) {
    TempDir dir;
    Table a;
    define(a, dir.path(), "gesperrt.DB", {{"Nr", ftSmallint, 0, false}});
    a.CreateTable();
    // Something that is not a file where the lock belongs.
    ASSERT_EQ(::mkdir(dir.file(".gesperrt.DB.lock").c_str(), 0755), 0);
    std::string err = errorOf([&] { a.Open(); });
    EXPECT_NE(err.find("gesperrt.DB cannot be locked"), std::string::npos) << err;
    EXPECT_FALSE(a.Active());
}

// The suite's data may lie on a share the monitor can only read: a read-only open there goes
// without the lock file it cannot make, while an open for writing still fails clearly.
TEST(Locks, ReaderInAFolderItCannotWriteOpensWithoutALock) {
    TempDir dir;
    {
        Table a;
        define(a, dir.path(), "nurlesen.DB", {{"Nr", ftSmallint, 0, false}});
        a.CreateTable();
        a.Open();
        a.Append();
        a.FieldByName("Nr").SetAsInteger(7);
        a.Post();
        a.Close();
    }
    ::unlink(dir.file(".nurlesen.DB.lock").c_str());
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    // Root writes anywhere; a child that gives up root sees the folder as others do.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // When running as root, the child switches to another user and group, because root could
        // write to the folder anyway. Exit codes 10 to 13 each mark a different step failing, so
        // the parent's status shows which one.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
        Table reader;
        // An empty field list only sets folder and table name; the definition is read from the
        // file.
        define(reader, dir.path(), "nurlesen.DB", {});
        reader.SetReadOnly(true);
        try {
            reader.Open();
        } catch (...) {
            ::_exit(11);
        }
        if (reader.RecordCount() != 1 || reader.FieldByName("Nr").AsInteger() != 7) ::_exit(12);
        reader.Close();
        Table writer;
        define(writer, dir.path(), "nurlesen.DB", {});
        // The writer must still fail with the lock message instead of opening without a lock.
        std::string err = errorOf([&] { writer.Open(); });
        ::_exit(err.find("cannot be locked") != std::string::npos ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(dir.path().c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Whatever the index is named, it keeps the case sensitivity it was defined with. Only a
// case-sensitive index named after its own field goes to X02; every other case goes to XG0.
TEST(Indexes, SingleFieldIndexKeepsItsCaseSensitivityWhateverItsName) {
    struct Case {
        const char* name;
        TIndexOptions options;
        const char* file;
        std::vector<std::string> order;
    };
    // Values go in as B A b a, twice; equal keys keep primary-key order.
    const std::vector<std::string> sensitive = {"A", "A", "B", "B", "a", "a", "b", "b"};
    const std::vector<std::string> folded = {"A", "a", "A", "a", "B", "b", "B", "b"};
    const Case cases[] = {
        {"IX", {}, "idx.XG0", sensitive},
        {"IX", {ixCaseInsensitive}, "idx.XG0", folded},
        {"N", {}, "idx.X02", sensitive},
        {"N", {ixCaseInsensitive}, "idx.XG0", folded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.options.empty() ? "" : " case-insensitive"));
        TempDir dir;
        Table t;
        define(t, dir.path(), "idx.DB", {{"Nr", ftSmallint, 0, true}, {"N", ftString, 5, false}},
               {{"", "Nr", {ixPrimary}}, {c.name, "N", c.options}});
        t.CreateTable();
        // The index file exists from creation on, before any record is written.
        EXPECT_FALSE(dbtest::readFile(dir.file(c.file)).empty());
        // Twice, so that the order also survives a table read back and written again.
        int nr = 1;
        for (int round = 0; round < 2; ++round) {
            t.Open();
            for (const char* v : {"B", "A", "b", "a"}) {
                t.Append();
                t.FieldByName("Nr").SetAsInteger(nr++);
                t.FieldByName("N").SetAsString(v);
                t.Post();
            }
            t.Close();
        }
        t.Open();
        const TIndexDef& def = t.IndexDefs()[t.IndexDefs().IndexOf(c.name)];
        // The options read back from the files must equal those defined, and neither option needs
        // more than level 4.
        EXPECT_EQ(def.Options, c.options);
        EXPECT_EQ(t.TableLevel(), 4);
        t.SetIndexName(c.name);
        EXPECT_EQ(column(t, "N"), c.order);
        t.Close();
    }
}

TEST(Indexes, UniqueIndexFollowsInsertsEditsDeletesAndReopens) {
    TempDir dir;
    Table t;
    define(t, dir.path(), "eindeutig.DB",
           {{"Nr", ftSmallint, 0, true}, {"Name", ftString, 10, false}, {"Ort", ftString, 10, false}},
           {{"", "Nr", {ixPrimary}}, {"IName", "Name", {ixUnique, ixCaseInsensitive}}});
    t.CreateTable();
    t.Open();
    // A FAIL here leaves only the lambda; the step still runs and fails through its own checks.
    auto locate = [&](int nr) {
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("Nr").AsInteger() == nr) return;
        FAIL() << "no record " << nr;
    };
    // Each step: insert (edit == 0) or edit record 'edit', delete when 'name' is null.
    struct Step {
        int nr;
        int edit;
        const char* name;
        const char* ort;
        bool accepted;
    };
    // Later steps depend on earlier ones: record 1 becomes xyz, record 3 becomes abd, record 4 is
    // deleted, and Nr 2 and 5 are refused.
    const Step steps[] = {
        {1, 0, "abc", "", true},    {2, 0, "ABC", "", false},
        {3, 0, "abd", "", true},    {0, 1, "xyz", "", true},    // frees "abc"
        {4, 0, "ABC", "", true},    {5, 0, "XYZ", "", false},   // the edited key counts
        {0, 3, "abd", "Ort", true},                             // unchanged key: no clash with itself
        {0, 3, "Xyz", "", false},   {0, 4, nullptr, "", true},  // delete frees "ABC"
        {6, 0, "abc", "", true},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(std::to_string(st.nr) + "/" + std::to_string(st.edit) + " " +
                     (st.name ? st.name : "delete"));
        if (st.edit) {
            locate(st.edit);
            if (!st.name) {
                t.Delete();
                continue;
            }
            t.Edit();
        } else {
            t.Append();
            t.FieldByName("Nr").SetAsInteger(st.nr);
        }
        t.FieldByName("Name").SetAsString(st.name);
        t.FieldByName("Ort").SetAsString(st.ort);
        std::string err = errorOf([&] { t.Post(); });
        EXPECT_EQ(err.empty(), st.accepted) << err;
        if (!err.empty()) {
            EXPECT_NE(err.find("IName"), std::string::npos) << err;
            t.Cancel();
        }
    }
    t.Close();
    t.Open();  // read back: the keys on disk still count
    t.Append();
    t.FieldByName("Nr").SetAsInteger(7);
    t.FieldByName("Name").SetAsString("ABD");
    EXPECT_NE(errorOf([&] { t.Post(); }).find("Key violation"), std::string::npos);
    t.Cancel();
    // In primary order the survivors are Nr 1 (xyz), 3 (abd) and 6 (abc).
    EXPECT_EQ(column(t, "Name"), (std::vector<std::string>{"xyz", "abd", "abc"}));
}

TEST(ManyRecords, ThousandsOfKeyedRecordsInRandomOrderComeBackInKeyAndIndexOrder) {
    TempDir dir;
    const int n = 6000;
    std::vector<int> keys(n);
    // The keys are 1, 4, 7, … up to 17998. A fixed seed makes the shuffle the same on every run.
    for (int i = 0; i < n; ++i) keys[static_cast<size_t>(i)] = i * 3 + 1;
    std::mt19937 rng(42);
    std::shuffle(keys.begin(), keys.end(), rng);
    // Odd keys get "m" and even keys "M", followed by (k*7919)%1000: key 1 gives "m919", and key 4
    // gives "M676" because 4*7919 is 31676.
    auto nameOf = [](int k) { return std::string(k % 2 ? "m" : "M") + std::to_string((k * 7919) % 1000); };
    {
        Table t;
        define(t, dir.path(), "gross.db",
               {{"Nr", ftInteger, 0, true}, {"Name", ftString, 150, false}, {"Wert", ftFloat, 0, false}},
               {{"Nr", "Nr", {ixPrimary}},
                {"IName", "Name;Nr", {ixCaseInsensitive}},
                {"IWert", "Wert", {ixDescending}},
                {"Name", "Name", {}}});
        t.CreateTable();
        t.Open();
        for (int k : keys) {
            t.Append();
            t.FieldByName("Nr").SetAsInteger(k);
            t.FieldByName("Name").SetAsString(nameOf(k));
            // Wert is half the key, so the descending IWert order read backwards must equal key
            // order.
            t.FieldByName("Wert").SetAsFloat(k * 0.5);
            t.Post();
        }
        t.Close();
    }
    // The primary index needs more than one level for this many blocks.
    auto px = dbtest::readFile(dir.file("gross.PX"));
    ASSERT_GT(px.size(), 0x21u);
    EXPECT_GE(px[0x20], 2) << "index levels";
    EXPECT_FALSE(dbtest::readFile(dir.file("gross.XG0")).empty());
    EXPECT_FALSE(dbtest::readFile(dir.file("gross.X02")).empty());

    Table t;
    t.SetDatabaseName(dir.path());
    t.SetTableName("gross");
    t.Open();
    ASSERT_EQ(t.RecordCount(), n);
    std::vector<int> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> expected;
    for (int k : sorted) expected.push_back(std::to_string(k));
    EXPECT_EQ(column(t, "Nr"), expected);

    t.SetIndexName("IWert");
    std::vector<std::string> byWert = column(t, "Nr");
    std::reverse(byWert.begin(), byWert.end());
    EXPECT_EQ(byWert, expected);

    t.SetIndexName("IName");
    std::vector<int> byName = sorted;
    auto upperName = [&](int k) {
        std::string s = nameOf(k);
        for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return s;
    };
    // Starting from Nr order, a stable sort on the upper-cased name breaks ties by Nr, as the
    // Name;Nr index does.
    std::stable_sort(byName.begin(), byName.end(), [&](int a, int b) { return upperName(a) < upperName(b); });
    expected.clear();
    for (int k : byName) expected.push_back(std::to_string(k));
    EXPECT_EQ(column(t, "Nr"), expected);

    // Byte comparison in is_sorted puts upper case before lower case, as this index does.
    t.SetIndexName("Name");  // case-sensitive: upper case before lower case
    auto names = column(t, "Name");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    t.Close();

    EXPECT_NO_THROW(dbtest::checkPrimaryIndexWithPxlib(dir.file("gross.db"), dir.file("gross.PX")));
    {
        // The check has teeth: a level-1 entry whose record count is off is refused.
        auto damaged = px;
        const size_t firstLeaf = 0x800 + damaged[0x05] * 1024u;
        damaged[firstLeaf + 6 + 4 + 3] ^= 0x01;
        dbtest::writeFile(dir.file("gross.PX"), damaged);
        EXPECT_THROW(dbtest::checkPrimaryIndexWithPxlib(dir.file("gross.db"), dir.file("gross.PX")),
                     std::runtime_error);
        // The undamaged index is written back so the readers below see the original file.
        dbtest::writeFile(dir.file("gross.PX"), px);
    }
    // pxlib reads an index file like a table: its records must come in the index's order.
    auto byIndex = dbtest::readWithPxlib(dir.file("gross.XG0"));
    ASSERT_EQ(byIndex.size(), static_cast<size_t>(n));
    // expected still holds the IName order, which the XG0 file's records must follow one by one.
    for (size_t i = 0; i < byIndex.size(); ++i) ASSERT_EQ(byIndex[i]["Nr"], expected[i]) << i;
    auto byWertFile = dbtest::readWithPxlib(dir.file("gross.XG1"));  // descending
    ASSERT_EQ(byWertFile.size(), static_cast<size_t>(n));
    for (size_t i = 0; i < byWertFile.size(); ++i)
        ASSERT_EQ(byWertFile[i]["Nr"], std::to_string(sorted[sorted.size() - 1 - i])) << i;
    auto byNameFile = dbtest::readWithPxlib(dir.file("gross.X02"));
    ASSERT_EQ(byNameFile.size(), static_cast<size_t>(n));
    for (size_t i = 1; i < byNameFile.size(); ++i)
        ASSERT_LE(*byNameFile[i - 1]["Name"], *byNameFile[i]["Name"]) << i;

    auto rows = dbtest::readWithPxlib(dir.file("gross.db"));
    ASSERT_EQ(rows.size(), static_cast<size_t>(n));
    // pxlib reads the data file in block-chain order, which must be key order.
    for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i]["Nr"], std::to_string(sorted[i]));
    auto js = dbtest::readWithParadoxJs(dir.file("gross.db"));
    if (!js) GTEST_SKIP() << "paradox.js is not installed";
    ASSERT_EQ(js->size(), static_cast<size_t>(n));
    // Blocks split by inserts are linked into the chain out of file order, as Paradox links them;
    // paradox.js reads the blocks in file order, so only the records themselves are compared.
    std::vector<std::pair<int, std::string>> jsRows;
    for (auto& row : *js) jsRows.emplace_back(std::stoi(*row["Nr"]), *row["Name"]);
    std::sort(jsRows.begin(), jsRows.end());
    for (size_t i = 0; i < jsRows.size(); ++i) {
        ASSERT_EQ(jsRows[i].first, sorted[i]);
        ASSERT_EQ(jsRows[i].second, nameOf(sorted[i]));
    }
}

// An alias name in another case still resolves. FilePath shows the file's real name, and every
// case of a field name returns the same Field object.
TEST(Names, TablesAndFieldsResolveWithoutRegardToCaseAndAliasesResolve) {
    TempDir dir;
    Session session;
    session.AddStandardAlias("Datenbank", dir.path());
    Table t(&session);
    define(t, "Datenbank", "adressen.DB",
           {{"Aktiv", ftBoolean, 0, false}, {"Aktdatum", ftDateTime, 0, false}});
    t.CreateTable();
    Table u(&session);
    u.SetDatabaseName("datenbank");
    u.SetTableName("Adressen.DB");
    u.Open();
    EXPECT_EQ(u.FilePath(), dir.path() + "/adressen.DB");
    u.Append();
    u.FieldByName("aktiv").SetAsBoolean(true);
    u.FieldByName("AktDatum").SetAsDateTime(DateTime{2024y / March / 12, TimeOfDay(45'000'000)});
    u.Post();
    EXPECT_EQ(&u.FieldByName("AKTIV"), &u.FieldByName("Aktiv"));
    EXPECT_NE(errorOf([&] { u.FieldByName("Fehlt"); }).find("Fehlt"), std::string::npos);
    u.Close();
    u.Open();
    EXPECT_TRUE(u.FieldByName("Aktiv").AsBoolean());
    // 45'000'000 milliseconds is 12.5 hours, so the stored timestamp reads back as 12:30:00.
    EXPECT_EQ(u.FieldByName("aktdatum").AsString(), "2024-03-12 12:30:00");
}

// Each bad definition must fail with a message containing the given word and leave no data file
// behind.
TEST(Creation, RefusedDefinitionsFailClearlyAndWriteNothing) {
    struct Case {
        const char* what;
        std::vector<TFieldDef> fields;
        std::vector<TIndexDef> indexes;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no fields", {}, {}, "no fields"},
        {"alpha without size", {{"A", ftString, 0, false}}, {}, "size"},
        {"memo leader beyond any field size", {{"M", ftMemo, 256, false}}, {}, "size"},
        {"memo without leader", {{"M", ftMemo, 0, false}}, {}, "size"},
        // Six alpha fields of 255 bytes: a key of 1530 bytes, more than a third of the 4 KB blocks
        // of level 4.
        {"key beyond a third of the index block",
         {{"A", ftString, 255, false},
          {"B", ftString, 255, false},
          {"C", ftString, 255, false},
          {"D", ftString, 255, false},
          {"E", ftString, 255, false},
          {"F", ftString, 255, false}},
         {{"P", "A;B;C;D;E;F", {ixPrimary}}},
         "too long for level 4"},
        {"duplicate field", {{"A", ftSmallint, 0, false}, {"a", ftSmallint, 0, false}}, {}, "twice"},
        {"index on missing field", {{"A", ftSmallint, 0, false}}, {{"A", "B", {ixPrimary}}}, "B"},
        {"primary not leading",
         {{"A", ftSmallint, 0, false}, {"B", ftSmallint, 0, false}},
         {{"P", "B", {ixPrimary}}},
         "leading"},
        {"secondary without primary",
         {{"A", ftSmallint, 0, false}},
         {{"IA", "A", {ixCaseInsensitive}}},
         "primary"},
        {"word type", {{"W", ftWord, 0, false}}, {}, "ftWord"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table t;
        t.SetDatabaseName(dir.path());
        t.SetTableName("falsch.DB");
        for (const auto& f : c.fields) t.FieldDefs().Add(f.Name, f.DataType, f.Size, f.Required);
        for (const auto& i : c.indexes) t.IndexDefs().Add(i.Name, i.Fields, i.Options);
        std::string err = errorOf([&] { t.CreateTable(); });
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_TRUE(dbtest::readFile(dir.file("falsch.DB")).empty());
    }
    Table t;
    // A folder that does not exist is reported rather than created.
    define(t, dir.path() + "/fehlt/nicht", "x.DB", {{"A", ftSmallint, 0, false}});
    EXPECT_NE(errorOf([&] { t.CreateTable(); }).find("does not exist"), std::string::npos);
}

// A key over 255 bytes (the form-text table's 260) is within a third of an index block: the
// primary index takes the block it needs. (pxlib's check adds up the counts of every index level,
// so it is given a table whose index has one level.)
TEST(Creation, LongKeysTakeTheIndexBlockTheyNeed) {
    TempDir dir;
    Table t;
    t.SetDatabaseName(dir.path());
    t.SetTableName("felder.db");
    // Level 7 is set explicitly; the three-field key then has to take a larger index block.
    t.SetTableLevel(7);
    t.FieldDefs().Add("Formular", ftString, 128, true);
    t.FieldDefs().Add("Feldname", ftString, 128, true);
    t.FieldDefs().Add("Sprache", ftInteger, 0, true);
    t.FieldDefs().Add("Hilfe", ftString, 255, false);
    t.IndexDefs().Add("Feldname", "Formular;Feldname;Sprache", {ixPrimary, ixUnique});
    t.CreateTable();
    t.Open();
    const int n = 30;
    for (int k = 0; k < n; ++k) {
        t.Append();
        t.FieldByName("Formular").SetAsString("Formular" + std::to_string(k % 7));
        t.FieldByName("Feldname").SetAsString("Feld" + std::to_string(k));
        t.FieldByName("Sprache").SetAsInteger(k % 3);
        t.Post();
    }
    // This repeats the key of the first record (k = 0), so the unique primary key refuses it.
    // After Cancel, exactly 30 records remain for pxlib.
    t.Append();
    t.FieldByName("Formular").SetAsString("Formular0");
    t.FieldByName("Feldname").SetAsString("Feld0");
    t.FieldByName("Sprache").SetAsInteger(0);
    EXPECT_THROW(t.Post(), Error);
    t.Cancel();
    t.Close();
    EXPECT_EQ(dbtest::readWithPxlib(dir.file("felder.db")).size(), static_cast<size_t>(n));
    EXPECT_NO_THROW(dbtest::checkPrimaryIndexWithPxlib(dir.file("felder.db"), dir.file("felder.PX")));
}

TEST(Values, ConversionsRefuseWhatTheFieldCannotHold) {
    TempDir dir;
    Table t;
    define(t, dir.path(), "werte.DB",
           {{"Kurz", ftSmallint, 0, false},
            {"Text", ftString, 3, false},
            {"Tag", ftDate, 0, false},
            {"Lang", ftInteger, 0, false}});
    t.CreateTable();
    t.Open();
    // Setting a field outside insert or edit state throws.
    EXPECT_THROW(t.FieldByName("Kurz").SetAsInteger(1), Error) << "not in edit mode";
    t.Append();
    // 40000 is beyond a smallint, "vier" has four characters for a three-character field, and 2023
    // has no 29 February.
    EXPECT_THROW(t.FieldByName("Kurz").SetAsInteger(40000), Error);
    EXPECT_THROW(t.FieldByName("Text").SetAsString("vier"), Error);
    EXPECT_THROW(t.FieldByName("Text").SetAsString("€\xF0\x9F\x98\x80"),
                 Error);  // no emoji in code page 1252
    EXPECT_THROW(t.FieldByName("Tag").SetAsString("2023-02-29"), Error);
    EXPECT_THROW(t.FieldByName("Lang").SetAsString("12x"), Error);
    // Three characters fit the three-character field, since each of them is one byte in code page
    // 1252.
    t.FieldByName("Text").SetAsString("€äß");
    t.FieldByName("Lang").SetAsString("-2147483647");
    t.FieldByName("Tag").SetAsString("2024-02-29");
    t.Post();
    EXPECT_EQ(t.FieldByName("Text").AsString(), "€äß");
    EXPECT_EQ(t.FieldByName("Lang").AsInteger(), -2147483647);
    EXPECT_EQ(t.FieldByName("Tag").AsDate(), 2024y / February / 29);
    // A field never set stays null, and reading it as an integer gives 0.
    EXPECT_TRUE(t.FieldByName("Kurz").IsNull());
    EXPECT_EQ(t.FieldByName("Kurz").AsInteger(), 0);
}

}  // namespace
