#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <set>

#include "platform/core/error.h"
#include "platform/dbengine/table.h"
#include "readers.h"

using namespace talvik;
using namespace std::chrono;
using dbtest::le16;
using dbtest::le32;
using dbtest::TempDir;

namespace {

using enum TFieldType;
using enum TIndexOption;
using Bytes = std::vector<uint8_t>;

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

TEST(DBase, TablesAtEveryLevelRoundTripWithMemosAndTheirIndex) {
    struct Case {
        int level;
        uint8_t versionByte;
        const char* strassePost;  // the name the field gets on disk
    };
    for (const Case& c : {Case{3, 0x83, "STRASSEPOS"}, Case{4, 0x8B, "STRASSEPOS"},
                          Case{5, 0x8B, "STRASSEPOS"}, Case{7, 0x8C, "STRASSEPOST"}}) {
        SCOPED_TRACE(c.level);
        TempDir dir;
        Table t;
        defineExport(t, dir.path(), c.level);
        t.CreateTable();
        t.Open();
        EXPECT_EQ(t.Fields(2).FieldName(), c.strassePost);
        EXPECT_EQ(t.Fields(3).FieldName(), c.level == 7 ? "KONTAKTNAME" : "KONTAKTNAM");
        for (int i : {3, 1, 2}) {
            t.Append();
            t.FieldByName("LftNr").SetAsString(std::to_string(i));
            t.FieldByName("name").SetAsString("Müller " + std::to_string(i));
            t.FieldByName("Gebtag").SetAsDate(1971y / March / 15);
            t.FieldByName("Gewerbe").SetAsBoolean(i == 2);
            t.FieldByName("Kapital").SetAsFloat(1234.5 * i);
            t.FieldByName("Anzahl").SetAsInteger(-i);
            t.FieldByName("Aktdatum").SetAsDateTime(DateTime{2024y / March / 12, TimeOfDay(3'601'000)});
            if (i != 2) t.FieldByName("Notiz").SetAsString(std::string(static_cast<size_t>(i) * 300, 'n'));
            t.Post();
        }
        t.Append();
        t.FieldByName("LftNr").SetAsString("1");
        t.FieldByName("Name").SetAsString("Doppelt");
        EXPECT_THROW(t.Post(), Error);
        t.Cancel();
        t.Append();
        t.FieldByName("LftNr").SetAsString("9");
        EXPECT_THROW(t.Post(), Error) << "Name is required";
        t.Cancel();
        t.Close();

        Bytes dbf = dbtest::readFile(dir.file("export.dbf"));
        ASSERT_GT(dbf.size(), 32u);
        EXPECT_EQ(dbf[0], c.versionByte);
        EXPECT_EQ(le32(dbf, 4), 3u);
        EXPECT_EQ(dbf.size(), le16(dbf, 8) + 3u * le16(dbf, 10) + 1);
        EXPECT_EQ(dbf.back(), 0x1A);
        EXPECT_EQ(dbf[28], 1) << "production index flag";
        EXPECT_EQ(dbtest::readFile(dir.file("export.MDX")).size() % 512, 0u);
        EXPECT_EQ(dbtest::readFile(dir.file("export.DBT")).size() % 512, 0u);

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
        EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));
    }
}

TEST(DBase, ALonePostIsWrittenAtOnceABurstWithTheNextChangeOrClose) {
    TempDir dir;
    Table t;
    defineExport(t, dir.path(), 4);
    t.CreateTable();
    t.Open();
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
    post(1);
    EXPECT_EQ(onDisk(), 1);
    for (int nr = 2; nr <= 200; ++nr) post(nr);
    ::usleep(300'000);
    post(201);
    EXPECT_EQ(onDisk(), 201);
    for (int nr = 202; nr <= 210; ++nr) post(nr);
    t.Close();
    EXPECT_EQ(onDisk(), 210);
}

TEST(DBase, TypesALevelCannotHoldAreRefusedAndNamesStayUnique) {
    TempDir dir;
    Table t;
    t.SetDatabaseName(dir.path());
    t.SetTableName("typen");
    t.SetTableType(TTableType::ttDBase);
    t.SetTableLevel(4);
    t.FieldDefs().Add("Bild", ftGraphic, 1);
    EXPECT_THROW(t.CreateTable(), Error);
    t.FieldDefs().Clear();
    t.FieldDefs().Add("Zeit", ftTime);
    EXPECT_THROW(t.CreateTable(), Error);
    t.FieldDefs().Clear();
    t.FieldDefs().Add("Bemerkung1", ftString, 10);
    t.FieldDefs().Add("Bemerkung10", ftString, 10);
    t.FieldDefs().Add("Bemerkung11", ftString, 10);
    t.CreateTable();
    t.Open();
    EXPECT_EQ(t.FilePath(), dir.path() + "/typen.DBF");
    std::set<std::string> names;
    for (int i = 0; i < t.FieldCount(); ++i) names.insert(t.Fields(i).FieldName());
    EXPECT_EQ(names, (std::set<std::string>{"BEMERKUNG1", "BEMERKUNG2", "BEMERKUNG3"}));
    EXPECT_THROW(DbiDoRestructure(t.DBHandle(), CRTblDesc{"typen.DBF", "DBASE", "x", true, true}), Error);
}

TEST(DBase, DamagedFilesGiveClearErrors) {
    TempDir dir;
    {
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
             b[10] = 7;
             b[11] = 0;
         }},
        {"number that is not one", [&](Bytes& b) { b[header + 1 + 5 + 60 + 80 + 40 + 8 + 1 + 5] = 'x'; }},
        {"memo pointer beyond the memo file",
         [&](Bytes& b) {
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
            EXPECT_NE(std::string(e.what()).find("export.dbf"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
