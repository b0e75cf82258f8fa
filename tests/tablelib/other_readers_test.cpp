// The tables Tabsmith makes are Paradox tables that other readers open: pxlib and paradox.js
// read the blob-free ones and agree with the engine field for field.

#include <paradox.h>  // the field type codes, pxlib's names for them

#include <string>

#include "tablelib/include/tabsmith.h"
#include "tests/support/paradox_readers.h"
#include "tests/tablelib/tablelib_test_support.h"

namespace {

using tabsmith_test::TableTest;
using tabsmith_test::u16;
using talvik::test::ReadField;
using talvik::test::ReadTable;
using talvik::test::readWithParadoxJs;
using talvik::test::readWithPxlib;

// paradox.js sees the same fields as pxlib, in the same order; it decodes only some types.
void expectSameFields(const std::vector<ReadField>& js, const std::vector<ReadField>& px) {
    ASSERT_EQ(js.size(), px.size());
    for (std::size_t k = 0; k < px.size(); ++k) {
        EXPECT_EQ(js[k].name, px[k].name);
        EXPECT_EQ(js[k].type, px[k].type) << px[k].name;
        EXPECT_EQ(js[k].length, px[k].length) << px[k].name;
    }
}

using Expected = std::vector<std::vector<std::pair<const char*, const char*>>>;

// The records in file order, each with the given values of some fields.
void expectRecords(const ReadTable& read, const Expected& expected) {
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        for (const auto& [field, value] : expected[i]) EXPECT_EQ(read[i][field], value) << i << " " << field;
}

class OtherReadersTest : public TableTest {};

TEST_F(OtherReadersTest, ContractCorrespondenceReadsTheSameEverywhere) {
    ASSERT_TRUE(DatenbankPostMaklerAnlegen(u16(dir().string()).c_str(), u"postmak.db"));
    {
        auto table = open("postmak.db");
        append(*table,
               {{"LftNr", "7"}, {"VertNr", "2"}, {"Nummer", "3"}, {"Betreff", "Kündigung"}, {"Art", "B"}});
        append(*table, {{"LftNr", "1"}, {"VertNr", "100000"}, {"Nummer", "12"}, {"Betreff", "Antrag"}});
    }
    const std::string file = path("postmak.db");
    const auto px = readWithPxlib(file);

    const std::vector<ReadField> expected = {
        {"LftNr", pxfLong, 4},         {"VertNr", pxfLong, 4},           {"Nummer", pxfShort, 2},
        {"Datum", pxfDate, 4},         {"Betreff", pxfAlpha, 120},       {"Art", pxfAlpha, 3},
        {"AktDatum", pxfTimestamp, 8}, {"Wiedervorlage", pxfLogical, 1}, {"WiederDatum", pxfDate, 4},
    };
    EXPECT_EQ(px.fields, expected);

    // Keyed by LftNr;VertNr;Nummer, so the record of address 1 comes first in the file.
    const Expected records = {
        {{"LftNr", "1"}, {"VertNr", "100000"}, {"Nummer", "12"}, {"Betreff", "Antrag"}},
        {{"LftNr", "7"}, {"VertNr", "2"}, {"Nummer", "3"}, {"Art", "B"}},
    };
    expectRecords(px, records);
    ASSERT_EQ(px.size(), 2u);
    EXPECT_EQ(px[1]["Betreff"],
              "K\xFC"
              "ndigung");  // Windows-1252 in the file

    // The engine reads the same records in the same order.
    auto table = open("postmak.db");
    std::size_t i = 0;
    for (table->First(); !table->Eof(); table->Next(), ++i) {
        ASSERT_LT(i, px.size());
        for (const char* field : {"LftNr", "VertNr", "Nummer"})
            EXPECT_EQ(std::to_string(table->FieldByName(field).AsInteger()), px[i][field]) << field;
    }
    EXPECT_EQ(i, px.size());

    const auto js = readWithParadoxJs(file);
    if (!js) GTEST_SKIP() << "paradox.js is not installed (scripts/npm-deps)";
    expectSameFields(js->fields, px.fields);
    expectRecords(*js, records);
}

TEST_F(OtherReadersTest, EmptyCorrespondenceTableOpensInPxlib) {
    ASSERT_TRUE(DatenbankPostAnlegen(u16(dir().string()).c_str(), u"post.db"));
    const auto px = readWithPxlib(path("post.db"));
    ASSERT_EQ(px.fields.size(), 8u);
    EXPECT_EQ(px.fields[1].name, "Nummer");
    EXPECT_EQ(px.fields[1].type, pxfShort);
    EXPECT_TRUE(px.empty());

    const auto js = readWithParadoxJs(path("post.db"));
    if (!js) GTEST_SKIP() << "paradox.js is not installed (scripts/npm-deps)";
    expectSameFields(js->fields, px.fields);
    EXPECT_TRUE(js->empty());
}

}  // namespace
