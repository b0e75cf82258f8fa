// The master-detail link: a detail shows the records whose leading key fields hold the master's
// values, in tables opened whole and uni-directionally, over ranges that span the blocks a walk
// reads at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbengine/table.h"
#include "readers.h"

using namespace talvik;
using dbtest::TempDir;

namespace {

using enum TFieldType;
using enum TIndexOption;

using Row = std::vector<std::string>;  // field values as text, in field order

void write(const TempDir& dir, const std::string& name, std::initializer_list<TFieldDef> fields,
           std::initializer_list<TIndexDef> indexes, const std::vector<Row>& rows) {
    Table t;
    dbtest::define(t, dir.path(), name, fields, indexes);
    t.CreateTable();
    t.Open();
    // Posted from the last to the first, so that the engine has to put each in its place.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        t.Append();
        for (size_t i = 0; i < row->size(); ++i) t.Fields(static_cast<int>(i)).SetAsString((*row)[i]);
        t.Post();
    }
    t.Close();
}

std::unique_ptr<Table> openTable(const TempDir& dir, const std::string& name, bool uniDirectional) {
    auto t = std::make_unique<Table>();
    t->SetDatabaseName(dir.path());
    t->SetTableName(name);
    t->SetReadOnly(true);
    t->SetUniDirectional(uniDirectional);
    return t;
}

// Addresses 'masters' and one person under each of 1..persons, the detail linked on LftNr and opened
// uni-directionally.
struct OnePersonEach {
    std::unique_ptr<Table> master, detail;
    OnePersonEach(const TempDir& dir, const std::vector<Row>& masters, int persons,
                  const std::function<void()>& beforeOpening = {}) {
        std::vector<Row> rows;
        for (int l = 1; l <= persons; ++l) rows.push_back({std::to_string(l), "P" + std::to_string(l)});
        write(dir, "kunden.db", {{"LftNr", ftInteger, 0, true}}, {{"", "LftNr", {ixPrimary}}}, masters);
        write(dir, "personen.db", {{"LftNr", ftInteger, 0, true}, {"Name", ftString, 20}},
              {{"", "LftNr", {ixPrimary}}}, rows);
        if (beforeOpening) beforeOpening();
        master = openTable(dir, "kunden.db", false);
        detail = openTable(dir, "personen.db", true);
        master->Open();
        detail->SetMasterSource(master.get());
        detail->SetMasterFields("LftNr");
        detail->Open();
    }
};

// "master value:detail names" for the master's current record.
std::string rangeLine(Table& master, const std::string& masterField, Table& detail, bool callFirst) {
    std::string line = master.FieldByName(masterField).AsString() + ":";
    if (callFirst) detail.First();
    for (; !detail.Eof(); detail.Next()) line += detail.FieldByName("Name").AsString() + ",";
    return line;
}

// The lines a walk of the master gives, as computed from the rows: each master value with the
// names of the detail rows that hold it, in key order.
std::vector<std::string> expectedLines(const std::vector<std::string>& masterValues,
                                       const std::multimap<std::string, std::string>& details) {
    std::vector<std::string> lines;
    for (const std::string& v : masterValues) {
        std::string line = v + ":";
        for (auto [it, end] = details.equal_range(v); it != end; ++it) line += it->second + ",";
        lines.push_back(line);
    }
    return lines;
}

struct Opens {
    const char* name;
    bool masterUni, detailUni;
};

class NumericLink : public ::testing::TestWithParam<Opens> {
protected:
    // Addresses 0, 2, ..., 400 and 450, every seventh inactive and 450 too; persons under 1..1000 (so
    // some have no address, some addresses no persons, and many lie behind the last active
    // address), 1300 under 10 (a range over several chunks of a walk) and two under -1, before
    // every address.
    void SetUp() override {
        std::vector<Row> masters, persons;
        for (int l = 0; l <= 400; l += 2) masters.push_back({std::to_string(l), l % 14 ? "true" : "false"});
        masters.push_back({"450", "false"});
        auto addPersons = [&](int l, int n) {
            for (int nr = 1; nr <= n; ++nr) {
                const std::string name = "P" + std::to_string(l) + "-" + std::to_string(nr);
                persons.push_back({std::to_string(l), std::to_string(nr), name});
                names_.emplace(std::to_string(l), name);
            }
        };
        addPersons(-1, 2);
        for (int l = 1; l <= 1000; ++l) addPersons(l, l == 10 ? 1300 : l % 5 * 3);
        write(dir_, "kunden.db", {{"LftNr", ftInteger, 0, true}, {"Aktiv", ftBoolean}},
              {{"", "LftNr", {ixPrimary}}}, masters);
        write(dir_, "personen.db",
              {{"LftNr", ftInteger, 0, true}, {"Nr", ftSmallint, 0, true}, {"Name", ftString, 20}},
              {{"", "LftNr;Nr", {ixPrimary}}, {"IName", "Name", {}}}, persons);
        for (const Row& m : masters)
            if (m[1] == "true") active_.push_back(m[0]);
        master_ = openTable(dir_, "kunden.db", GetParam().masterUni);
        master_->SetOnFilterRecord([](Table& t) { return t.FieldByName("Aktiv").AsBoolean(); });
        master_->SetFiltered(true);
        detail_ = openTable(dir_, "personen.db", GetParam().detailUni);
        detail_->SetMasterSource(master_.get());
        detail_->SetMasterFields("LftNr");
        master_->Open();
        detail_->Open();
    }

    TempDir dir_;
    std::vector<std::string> active_;
    std::multimap<std::string, std::string> names_;  // by LftNr, in key order
    std::unique_ptr<Table> master_, detail_;
};

TEST_P(NumericLink, EachMoveOfTheMasterShowsItsRange) {
    Table& master = *master_;
    Table& detail = *detail_;
    const std::vector<std::string> expected = expectedLines(active_, names_);
    for (bool callFirst : {true, false}) {
        SCOPED_TRACE(callFirst ? "detail.First at each address" : "the detail as the master left it");
        std::vector<std::string> lines;
        int readBefore = 0;
        for (master.First(); !master.Eof(); master.Next()) {
            // A forward walk of the master never makes the detail's walk start over.
            EXPECT_GE(detail.RecordsRead(), readBefore) << master.FieldByName("LftNr").AsString();
            readBefore = detail.RecordsRead();
            lines.push_back(rangeLine(master, "LftNr", detail, callFirst));
        }
        EXPECT_EQ(lines, expected);
        // The detail has read its whole file once the master's walk has ended.
        EXPECT_EQ(detail.RecordsRead(), detail.RecordCount());
        EXPECT_EQ(detail.Warning(), "");
    }
    if (!GetParam().masterUni) {
        // Moving back: each range as before, from the last address to the first.
        std::vector<std::string> lines;
        for (master.Last(); !master.Bof(); master.Prior())
            lines.push_back(rangeLine(master, "LftNr", detail, false));
        EXPECT_EQ(lines, std::vector<std::string>(expected.rbegin(), expected.rend()));
    }
    if (!GetParam().detailUni) {
        // In a secondary index's order, the same ranges sorted by name.
        detail.SetIndexName("IName");
        std::vector<std::string> sortedExpected;
        for (const std::string& l : active_) {
            std::vector<std::string> range;
            for (auto [it, end] = names_.equal_range(l); it != end; ++it) range.push_back(it->second);
            std::sort(range.begin(), range.end());
            std::string line = l + ":";
            for (const std::string& n : range) line += n + ",";
            sortedExpected.push_back(line);
        }
        std::vector<std::string> lines;
        for (master.First(); !master.Eof(); master.Next())
            lines.push_back(rangeLine(master, "LftNr", detail, false));
        EXPECT_EQ(lines, sortedExpected);
    }
}

INSTANTIATE_TEST_SUITE_P(Opens, NumericLink,
                         ::testing::Values(Opens{"whole", false, false}, Opens{"uni_directional", true, true},
                                           Opens{"whole_master_uni_directional_detail", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A range, empty or not, reads no further than the first record behind it.
TEST(Link, AUniDirectionalDetailReadsOnlyAsFarAsTheRange) {
    TempDir dir;
    OnePersonEach tables(dir, {{"0"}, {"1"}, {"5000"}}, 3000);
    Table* master = tables.master.get();
    Table* detail = tables.detail.get();
    master->First();
    EXPECT_TRUE(detail->Eof()) << "no person under 0";
    EXPECT_LT(detail->RecordsRead(), 1000);
    master->Next();
    EXPECT_EQ(rangeLine(*master, "LftNr", *detail, false), "1:P1,");
    EXPECT_LT(detail->RecordsRead(), 1000);
    master->Next();
    EXPECT_TRUE(detail->Eof()) << "no person under 5000, behind the last one";
    EXPECT_EQ(detail->RecordsRead(), 3000);
}

// Text keys are kept in the order of their stored bytes: the link finds exactly the rows whose
// text is the master's, letter case and accents included, however the ranges lie in the file.
class TextLink : public ::testing::TestWithParam<bool> {};

TEST_P(TextLink, FindsExactlyTheMastersText) {
    const bool uni = GetParam();
    TempDir dir;
    const std::vector<std::string> orte = {"Apfel",  "APFEL",  "apfel",  "Äpfel",   "äpfel", "Muller",
                                           "Müller", "müller", "MÜLLER", "Mueller", "ß",     "Zorn"};
    std::vector<Row> masters, persons;
    std::multimap<std::string, std::string> names;
    for (const std::string& ort : orte) masters.push_back({ort});
    auto add = [&](const std::string& ort, int nr) {
        const std::string name = ort + std::to_string(nr);
        persons.push_back({ort, std::to_string(nr), name});
        names.emplace(ort, name);
    };
    for (size_t i = 0; i < orte.size(); ++i)
        if (orte[i] != "Mueller")
            for (int nr = 1; nr <= static_cast<int>(i % 3) + 1; ++nr) add(orte[i], nr);
    // Rows under texts that only fold or transliterate to a master's, and enough others to fill
    // several chunks of a walk.
    for (const char* ort : {"ss", "SS", "Mueller ", "Apfel1", "apfe"}) add(ort, 1);
    for (int i = 0; i < 1500; ++i) add("Feld" + std::to_string(i), 1);
    write(dir, "orte.db", {{"Ort", ftString, 24, true}}, {{"", "Ort", {ixPrimary}}}, masters);
    write(dir, "bewohner.db",
          {{"Ort", ftString, 24, true}, {"Nr", ftSmallint, 0, true}, {"Name", ftString, 30}},
          {{"", "Ort;Nr", {ixPrimary}}}, persons);
    auto master = openTable(dir, "orte.db", uni);
    auto detail = openTable(dir, "bewohner.db", uni);
    detail->SetMasterSource(master.get());
    detail->SetMasterFields("Ort");
    master->Open();
    detail->Open();
    std::vector<std::string> masterOrder, lines;
    for (master->First(); !master->Eof(); master->Next()) {
        masterOrder.push_back(master->FieldByName("Ort").AsString());
        lines.push_back(rangeLine(*master, "Ort", *detail, false));
    }
    EXPECT_EQ(masterOrder.size(), orte.size());
    EXPECT_EQ(lines, expectedLines(masterOrder, names));
    EXPECT_EQ(detail->RecordsRead(), detail->RecordCount());
}

INSTANTIATE_TEST_SUITE_P(Opens, TextLink, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "uni_directional" : "whole"; });

// A walk goes on from where it stands only over records in key order: a detail whose blocks are
// chained out of order cannot be walked with its master, and says so.
TEST(Link, AUniDirectionalDetailOutOfKeyOrderIsRefused) {
    TempDir dir;
    // The chain's last two blocks trade places.
    const auto swapLastBlocks = [&] {
        const std::string path = dir.path() + "/personen.db";
        std::vector<uint8_t> b = dbtest::readFile(path);
        const size_t headerSize = dbtest::le16(b, 2), blockSize = b.at(5) * 1024u;
        const auto put16 = [&](size_t at, size_t v) {
            b.at(at) = static_cast<uint8_t>(v & 0xFF);
            b.at(at + 1) = static_cast<uint8_t>(v >> 8);
        };
        std::vector<size_t> chain;
        for (size_t n = dbtest::le16(b, 0x0E); n != 0 && chain.size() < 1000;
             n = dbtest::le16(b, headerSize + (n - 1) * blockSize))
            chain.push_back(n);
        ASSERT_GE(chain.size(), 3u);
        std::swap(chain[chain.size() - 1], chain[chain.size() - 2]);
        put16(0x0E, chain.front());
        for (size_t i = 0; i < chain.size(); ++i) {
            const size_t at = headerSize + (chain[i] - 1) * blockSize;
            put16(at, i + 1 < chain.size() ? chain[i + 1] : 0);
            put16(at + 2, i > 0 ? chain[i - 1] : 0);
        }
        dbtest::writeFile(path, b);
    };
    OnePersonEach tables(dir, {{"1"}, {"1999"}}, 2000, swapLastBlocks);
    Table* master = tables.master.get();
    Table* detail = tables.detail.get();
    EXPECT_EQ(rangeLine(*master, "LftNr", *detail, false), "1:P1,");
    const std::string error = dbtest::errorOf([&] {
        for (master->Next(); !master->Eof(); master->Next()) {
        }
    });
    EXPECT_NE(error.find("not stored in key order"), std::string::npos) << error;
}

TEST(Link, MasterFieldsBeyondThePrimaryKeyAreRefused) {
    TempDir dir;
    write(dir, "kunden.db", {{"LftNr", ftInteger, 0, true}, {"Name", ftString, 20}},
          {{"", "LftNr", {ixPrimary}}}, {{"1", "a"}});
    write(dir, "personen.db", {{"LftNr", ftInteger, 0, true}, {"Name", ftString, 20}},
          {{"", "LftNr", {ixPrimary}}}, {{"1", "b"}});
    for (bool uni : {false, true}) {
        auto master = openTable(dir, "kunden.db", false);
        auto detail = openTable(dir, "personen.db", uni);
        master->Open();
        detail->SetMasterSource(master.get());
        detail->SetMasterFields("LftNr;Name");
        EXPECT_NE(dbtest::errorOf([&] { detail->Open(); }).find("master fields exceed the primary key"),
                  std::string::npos);
    }
}

}  // namespace
