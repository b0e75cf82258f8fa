// Every Paradox table of the suite, created by its export into a fresh folder and read back by
// the engine, pxlib and paradox.js: the files against the schema data, and against what the suite
// says of each table (field and key count, level, protection, first record).

#include <paradox.h>  // the field type codes, pxlib's names for them

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/dbengine/filenames.h"
#include "tablelib/tables.h"
#include "tests/support/paradox_readers.h"
#include "tests/tablelib/tablelib_test_support.h"

namespace {

using tabsmith_test::TableTest;
using tabsmith_test::u16;
using talvik::TFieldType;
using talvik::tabsmith::FieldSpec;
using talvik::tabsmith::IndexSpec;
using talvik::tabsmith::ParadoxTable;
using talvik::tabsmith::TableSchema;
using talvik::test::ReadField;
using talvik::test::ReadTable;
namespace fs = std::filesystem;

const char* kMaster = "QuintMarlow";

struct Facts {
    const char* exportName;
    int fields;
    int keyFields;
    int level;
    bool isProtected;
    int records;  // the first record, or none
    bool makesDirectory;
};

// What the suite gives for each table. The level is 7 where the suite asks for it; elsewhere the
// engine's default, raised to what the fields (5 for long integers and blobs) and the indexes (7
// for unique or descending secondary ones) need.
// clang-format off
constexpr Facts kFacts[] = {
    // export                          fields  key  level  protected  records  directory
    {"WaehrungDatenbank",                 5,    1,    7,    false,      1,      false},
    {"CallInDatenbank",                  10,    0,    7,    true,       0,      false},
    {"DatenbankGesellschaftAnlegen",     47,    2,    5,    true,       0,      true},
    {"TransDatenbank",                    7,    7,    7,    true,       0,      false},
    {"DatenbankKontakteAnlegen",          8,    3,    7,    false,      0,      true},
    {"DatenbankPostMaklerAnlegen",        9,    3,    7,    false,      0,      true},
    {"DatenbankPostAnlegen",              8,    2,    7,    false,      0,      true},
    {"DatenbankSchadenAnlegen",          10,    3,    5,    false,      0,      true},
    {"DatenbankAdrAnlegen",              63,    1,    5,    true,       1,      false},
    {"DatenbankPLZAnlegen",               4,    1,    7,    false,      0,      false},
    {"DatenbankBLZAnlegen",               2,    1,    5,    false,      0,      false},
    {"DatenbankCallByAnlegen",            4,    3,    5,    false,      0,      false},
    {"DatenbankMitarbeiterAnlegen",      33,    1,    5,    true,       1,      true},
    {"DatenbankPlusAnlegen",              9,    2,    5,    false,      0,      true},
    {"DatenbankProjektAdrAnlegen",        2,    2,    5,    false,      0,      true},
    {"DatenbankProjektAnlegen",           4,    1,    7,    false,      0,      true},
    {"DatenbankTagAnlegen",              12,    4,    5,    false,      0,      true},
    {"DatenbankSteuerAnlegen",            2,    1,    5,    false,      0,      false},
    {"DatenbankTerminAnlegen",           23,    4,    5,    false,      0,      false},
    {"DatenbankProgAnlegen",              3,    1,    4,    false,      0,      false},
    {"DatenbankZoneAnlegen",              2,    1,    4,    false,      0,      false},
    {"DatenbankSelektionAnlegen",         2,    1,    7,    true,       0,      false},
    {"DatenbankVertragAnlegen",          97,    2,    7,    true,       0,      true},
    {"DatenbankFelderAnlegen",            5,    3,    7,    true,       0,      false},
};
// clang-format on

// The Paradox field type and stored length a field definition gives.
ReadField expectedInFile(const FieldSpec& f) {
    switch (f.type) {
        case TFieldType::ftString:
            return {f.name, pxfAlpha, f.size};
        case TFieldType::ftSmallint:
            return {f.name, pxfShort, 2};
        case TFieldType::ftInteger:
            return {f.name, pxfLong, 4};
        case TFieldType::ftBoolean:
            return {f.name, pxfLogical, 1};
        case TFieldType::ftFloat:
            return {f.name, pxfNumber, 8};
        case TFieldType::ftCurrency:
            return {f.name, pxfCurrency, 8};
        case TFieldType::ftDate:
            return {f.name, pxfDate, 4};
        case TFieldType::ftTime:
            return {f.name, pxfTime, 4};
        case TFieldType::ftDateTime:
            return {f.name, pxfTimestamp, 8};
        case TFieldType::ftAutoInc:
            return {f.name, pxfAutoInc, 4};
        // A record keeps at most 240 bytes of a blob; larger requests are limited to that.
        case TFieldType::ftMemo:
            return {f.name, pxfMemoBLOb, std::min(f.size, 240) + 10};
        case TFieldType::ftGraphic:
            return {f.name, pxfGraphic, std::min(f.size, 240) + 10};
        default:
            ADD_FAILURE() << "no Paradox type for " << f.name;
            return {};
    }
}

bool hasSize(TFieldType t) {
    return t == TFieldType::ftString || t == TFieldType::ftMemo || t == TFieldType::ftGraphic;
}

std::vector<std::string> upper(const std::string& fields) {
    std::vector<std::string> out;
    for (const std::string& f : talvik::splitFieldList(fields)) out.push_back(talvik::dbfiles::upperAscii(f));
    return out;
}

// The secondary index files of a table: one .Xnn or .XGn per index (the .Ynn/.YGn beside them
// belong to the same index).
std::vector<fs::path> secondaryIndexFiles(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string ext = talvik::dbfiles::upperAscii(e.path().extension().string());
        if (ext.size() == 4 && ext[1] == 'X') out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

const ParadoxTable& tableOf(const char* exportName) {
    for (const ParadoxTable& t : talvik::tabsmith::paradoxTables())
        if (std::string(t.exportName) == exportName) return t;
    throw std::out_of_range(exportName);
}

class SuiteTablesTest : public TableTest {};

TEST_F(SuiteTablesTest, EveryTableOfTheExportTableHasItsFacts) {
    ASSERT_EQ(talvik::tabsmith::paradoxTables().size(), std::size(kFacts));
    for (const ParadoxTable& t : talvik::tabsmith::paradoxTables())
        EXPECT_TRUE(std::ranges::any_of(kFacts, [&](const Facts& f) {
            return f.exportName == std::string(t.exportName);
        })) << t.exportName;
}

TEST_F(SuiteTablesTest, EachTableReadsBackAsItsSchemaEverywhere) {
    for (const Facts& facts : kFacts) {
        SCOPED_TRACE(facts.exportName);
        const ParadoxTable& t = tableOf(facts.exportName);
        const TableSchema& schema = *t.schema;
        // A missing folder (whose parent exists) is made only by the exports with the directory step;
        // the others fail and make nothing.
        const fs::path folder = dir() / facts.exportName;
        EXPECT_EQ(t.create(u16(folder.string()).c_str(), u"t.db"), facts.makesDirectory)
            << tabsmith_test::utf8(TabsmithLastError());
        EXPECT_EQ(fs::exists(folder), facts.makesDirectory);
        EXPECT_EQ(schema.switches.makeDirectory, facts.makesDirectory);
        if (!facts.makesDirectory) {
            fs::create_directory(folder);
            ASSERT_TRUE(t.create(u16(folder.string()).c_str(), u"t.db"))
                << tabsmith_test::utf8(TabsmithLastError());
        }
        const std::string file = (folder / "t.db").string();

        // The suite's facts.
        ASSERT_EQ(schema.fields.size(), static_cast<std::size_t>(facts.fields));
        if (facts.isProtected) {
            EXPECT_THROW(open("t.db", {}, folder.string()), talvik::Error);
        }
        auto table = open("t.db", {kMaster}, folder.string());
        EXPECT_EQ(table->Protected(), facts.isProtected);
        EXPECT_EQ(table->TableLevel(), facts.level);
        EXPECT_EQ(table->RecordCount(), facts.records);

        // The engine sees the schema data.
        ASSERT_EQ(table->FieldDefs().Count(), facts.fields);
        for (int i = 0; i < facts.fields; ++i) {
            const FieldSpec& f = schema.fields[static_cast<std::size_t>(i)];
            const talvik::TFieldDef& d = table->FieldDefs()[i];
            EXPECT_EQ(d.Name, f.name);
            EXPECT_EQ(d.DataType, f.type) << f.name;
            EXPECT_EQ(d.Size,
                      hasSize(f.type) ? std::min(f.size, f.type == TFieldType::ftString ? 255 : 240) : 0)
                << f.name;
            EXPECT_EQ(d.Required, f.required) << f.name;
        }
        // The primary index first; the secondary ones come back in the order of their files.
        ASSERT_EQ(table->IndexDefs().Count(), static_cast<int>(schema.indexes.size()));
        for (std::size_t i = 0; i < schema.indexes.size(); ++i) {
            const IndexSpec& x = schema.indexes[i];
            const int found = table->IndexDefs().IndexOf(x.name);
            ASSERT_GE(found, 0) << x.name;
            if (i == 0) {
                EXPECT_EQ(found, 0);
            }
            const talvik::TIndexDef& d = table->IndexDefs()[found];
            EXPECT_EQ(d.Name, x.name);
            EXPECT_EQ(upper(d.Fields), upper(x.fields)) << x.name;
            // A Paradox primary key is unique either way.
            talvik::TIndexOptions options = x.options;
            if (i == 0) options.insert(talvik::TIndexOption::ixUnique);
            EXPECT_EQ(d.Options, options) << x.name;
        }
        const bool keyed = !schema.indexes.empty();
        EXPECT_EQ(keyed ? static_cast<int>(talvik::splitFieldList(schema.indexes[0].fields).size()) : 0,
                  facts.keyFields);
        table->Close();

        // pxlib: the fields, the records, the primary index and one file per secondary index.
        const ReadTable px = talvik::test::readWithPxlib(file);
        ASSERT_EQ(px.fields.size(), schema.fields.size());
        for (std::size_t i = 0; i < px.fields.size(); ++i)
            EXPECT_EQ(px.fields[i], expectedInFile(schema.fields[i]));
        EXPECT_EQ(px.size(), static_cast<std::size_t>(facts.records));
        if (keyed) {
            EXPECT_NO_THROW(talvik::test::checkPrimaryIndexWithPxlib(file, (folder / "t.PX").string()));
        }
        const std::vector<fs::path> secondary = secondaryIndexFiles(folder);
        EXPECT_EQ(secondary.size(), schema.indexes.empty() ? 0 : schema.indexes.size() - 1);
        for (const fs::path& x : secondary) EXPECT_NO_THROW(talvik::test::readWithPxlib(x.string())) << x;

        // paradox.js sees the same fields and as many records. It does not decrypt, so the records
        // of a protected table are beyond it.
        if (facts.isProtected && facts.records > 0) continue;
        const auto js = talvik::test::readWithParadoxJs(file);
        if (!js) continue;
        ASSERT_EQ(js->fields.size(), px.fields.size());
        for (std::size_t i = 0; i < px.fields.size(); ++i) {
            EXPECT_EQ(js->fields[i].name, px.fields[i].name);
            EXPECT_EQ(js->fields[i].type, px.fields[i].type) << px.fields[i].name;
        }
        EXPECT_EQ(js->size(), px.size());
    }
}

// The first records, value for value, as the engine and pxlib read them (pxlib gives numbers as
// %.17g and logical values as 0/1; the account name is checked in the address and employee
// tables' own tests).
TEST_F(SuiteTablesTest, FirstRecordsReadBackValueForValue) {
    writeSuiteSettings("MITARBEITERPASSWORT=Start1");
    const struct {
        const char* exportName;
        std::map<std::string, std::string> engine;  // field: AsString()
        std::map<std::string, std::optional<std::string>> pxlib;
    } cases[] = {
        {"WaehrungDatenbank",
         {{"Symbol", ""},
          {"Name", "keine Währung"},
          {"Faktor", "1"},
          {"Multiplikator", "true"},
          {"Einheit", "1"}},
         {{"Symbol", std::nullopt},
          {"Name", "keine W\xE4hrung"},
          {"Faktor", "1"},
          {"Multiplikator", "1"},
          {"Einheit", "1"}}},
        {"DatenbankMitarbeiterAnlegen",
         {{"Nummer", "0"},
          {"Prio", "0"},
          {"Pass", "Start1"},
          {"KundeVon", "1"},
          {"KundeBis", "9999"},
          {"Telefon", ""}},
         {{"Nummer", "0"},
          {"Prio", "0"},
          {"Pass", "Start1"},
          {"KundeVon", "1"},
          {"KundeBis", "9999"},
          {"Telefon", std::nullopt}}},
        {"DatenbankAdrAnlegen",
         {{"LftNr", "1"},
          {"KundenNr", "0"},
          {"Mitarbeiter", "0"},
          {"Aktiv", "true"},
          {"Gewerbe", "false"},
          {"Bemerkung", "Ihr ganz privates Verzeichnis für Dokumente"}},
         {{"LftNr", "1"},
          {"KundenNr", "0"},
          {"Mitarbeiter", "0"},
          {"Aktiv", "1"},
          {"Gewerbe", "0"},
          {"Bemerkung", "Ihr ganz privates Verzeichnis f\xFCr Dokumente"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exportName);
        const ParadoxTable& t = tableOf(c.exportName);
        ASSERT_TRUE(t.create(u16(dir().string()).c_str(), u16(std::string(c.exportName) + ".db").c_str()));
        auto table = open(std::string(c.exportName) + ".db", {kMaster});
        ASSERT_EQ(table->RecordCount(), 1);
        table->First();
        for (const auto& [field, value] : c.engine)
            EXPECT_EQ(table->FieldByName(field).AsString(), value) << field;
        table->Close();
        const ReadTable px = talvik::test::readWithPxlib(path(std::string(c.exportName) + ".db"));
        ASSERT_EQ(px.size(), 1u);
        for (const auto& [field, value] : c.pxlib) EXPECT_EQ(px[0][field], value) << field;
    }
}

}  // namespace
