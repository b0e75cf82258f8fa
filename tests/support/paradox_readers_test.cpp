// The readers the table tests lean on must report what is in the file and fail loudly, never
// hand a check a value that was not read.

#include "tests/support/paradox_readers.h"

#include <gtest/gtest.h>
#include <paradox.h>

#include <fstream>

#include "platform/dbengine/session.h"
#include "platform/dbengine/table.h"
#include "tests/support/temp_dir.h"

namespace {

using talvik::test::parseParadoxJsOutput;
using talvik::test::ReadField;
using talvik::test::ReadTable;
using talvik::test::ReadValue;
using talvik::test::TempDir;

// The script's lines are tab-separated: an F line gives type, length, decoded as 1 or 0, and the
// quoted name; an R line gives one value per field as a quoted string, a number or null.
TEST(ParadoxJsOutput, ValuesComeBackAsTheScriptPrintedThem) {
    const ReadTable t = parseParadoxJsOutput(
        "F\t1\t20\t1\t\"Text\"\n"
        "F\t4\t4\t1\t\"Nr\"\n"
        "F\t2\t4\t0\t\"Tag\"\n"
        "R\t\"a \\\"b\\\" c\\\\d\\te\\nf\\u0001\"\t-12\tnull\n"
        "R\t\"\"\t1.5e+21\tnull\n");
    ASSERT_EQ(t.fields.size(), 3u);
    EXPECT_EQ(t.fields[0], (ReadField{"Text", 1, 20, true}));
    // A field marked 0 is still listed in fields, only with decoded false.
    EXPECT_EQ(t.fields[2], (ReadField{"Tag", 2, 4, false}));
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0]["Text"], "a \"b\" c\\d\te\nf\x01");
    EXPECT_EQ(t[0]["Nr"], "-12");
    // An empty quoted string stays an empty value, not nullopt; only null reads as blank.
    EXPECT_EQ(t[1][0], "");  // blank text as paradox.js gives it
    EXPECT_EQ(t[1]["Nr"], "1.5e+21");
    // Field lines with no R line give a table with fields and no records.
    EXPECT_TRUE(parseParadoxJsOutput("F\t1\t1\t1\t\"A\"\n").empty());
}

TEST(ParadoxJsOutput, MalformedOutputIsRefused) {
    const struct {
        const char* what;
        const char* output;
    } cases[] = {
        {"unknown line", "X\t1\n"},
        {"too few values", "F\t1\t2\t1\t\"A\"\nF\t3\t2\t1\t\"B\"\nR\t\"x\"\n"},
        {"too many values", "F\t1\t2\t1\t\"A\"\nR\t\"x\"\t1\n"},
        {"field after a record", "F\t1\t2\t1\t\"A\"\nR\t\"x\"\nF\t3\t2\t1\t\"B\"\n"},
        {"unterminated string", "F\t1\t2\t1\t\"A\"\nR\t\"x\n"},
        {"unknown escape", "F\t1\t2\t1\t\"A\"\nR\t\"\\q\"\n"},
        {"short unicode escape", "F\t1\t2\t1\t\"A\"\nR\t\"\\u00\"\n"},
        {"escape outside ASCII", "F\t1\t2\t1\t\"A\"\nR\t\"\\u00e9\"\n"},
        {"stray quote", "F\t1\t2\t1\t\"A\"\nR\t\"a\"b\"\n"},
        {"value of another kind", "F\t1\t2\t1\t\"A\"\nR\ttrue\n"},
        {"field type not a number", "F\tA\t2\t1\t\"A\"\n"},
        {"field without a name", "F\t1\t2\t1\tnull\n"},
    };
    // Each case must throw std::runtime_error; the label names the case that did not.
    for (const auto& c : cases) EXPECT_THROW(parseParadoxJsOutput(c.output), std::runtime_error) << c.what;
}

TEST(ParadoxJsOutput, ALookupThatReadNothingFails) {
    // One record whose A is null, and a logical field Ja (type 9) marked undecoded.
    const ReadTable t = parseParadoxJsOutput("F\t1\t2\t1\t\"A\"\nF\t9\t1\t0\t\"Ja\"\nR\tnull\tnull\n");
    EXPECT_EQ(t[0]["A"], std::nullopt);
    EXPECT_THROW(t[0]["a"], std::out_of_range);  // names are exact
    EXPECT_THROW(t[0]["Ja"], std::logic_error);  // paradox.js does not decode logical fields
    // Position 2 lies past the two fields.
    EXPECT_THROW(t[0][2], std::out_of_range);
    // Only record 0 exists, and ReadTable indexes through records.at, which throws.
    EXPECT_THROW(t[1], std::out_of_range);
}

// Both readers on one table the engine wrote: text that needs escaping on its way out of node,
// every decoded numeric type, and blanks.
TEST(ParadoxReaders, BothReadersSeeTheEnginesTable) {
    using enum talvik::TFieldType;
    TempDir dir;
    // A quote, a backslash and a tab must all be escaped in node's output, so this text checks the
    // unescaping end to end.
    const std::string tricky = "say \"hi\" C:\\temp\ttab";
    {
        // The block ends before either reader runs, so the engine has closed the table and its
        // files by then.
        talvik::Session session;
        talvik::Table t(&session);
        t.SetDatabaseName(dir.path());
        t.SetTableName("leser.db");
        t.FieldDefs().Add("Nr", ftInteger, 0, true);
        t.FieldDefs().Add("Text", ftString, 30, false);
        t.FieldDefs().Add("Kurz", ftSmallint, 0, false);
        t.FieldDefs().Add("Geld", ftCurrency, 0, false);
        t.FieldDefs().Add("Zahl", ftFloat, 0, false);
        t.FieldDefs().Add("Ja", ftBoolean, 0, false);
        t.IndexDefs().Add("Nr", "Nr", {talvik::TIndexOption::ixPrimary});
        t.CreateTable();
        t.Open();
        t.Append();
        t.FieldByName("Nr").SetAsInteger(1);
        t.FieldByName("Text").SetAsString(tricky);
        t.FieldByName("Kurz").SetAsInteger(300);
        t.FieldByName("Geld").SetAsCurrency(12.5);
        t.FieldByName("Zahl").SetAsFloat(0.25);
        t.FieldByName("Ja").SetAsBoolean(true);
        t.Post();
        // The second record sets only Nr and leaves every other field blank.
        t.Append();
        t.FieldByName("Nr").SetAsInteger(2);
        t.Post();
        t.Close();
    }
    const ReadTable px = talvik::test::readWithPxlib(dir.file("leser.db"));
    // Lengths as the readers report them: 30 for the alpha field, the stored byte size (4, 2, 8,
    // 8, 1) for the others.
    const std::vector<ReadField> fields = {
        {"Nr", pxfLong, 4, true},       {"Text", pxfAlpha, 30, true}, {"Kurz", pxfShort, 2, true},
        {"Geld", pxfCurrency, 8, true}, {"Zahl", pxfNumber, 8, true}, {"Ja", pxfLogical, 1, true},
    };
    EXPECT_EQ(px.fields, fields);
    ASSERT_EQ(px.size(), 2u);
    // pxlib gives logical true as "1" and currency as a plain number, here "12.5".
    EXPECT_EQ(px[0].values(), (std::vector<ReadValue>{"1", tricky, "300", "12.5", "0.25", "1"}));
    // pxlib gives blank numbers and currency as 0.
    EXPECT_EQ(px[1].values(),
              (std::vector<ReadValue>{"2", std::nullopt, std::nullopt, "0", "0", std::nullopt}));

    const auto js = talvik::test::readWithParadoxJs(dir.file("leser.db"));
    // The pxlib checks above have already run when this skips.
    if (!js) GTEST_SKIP() << "paradox.js is not installed (scripts/npm-deps)";
    std::vector<ReadField> jsFields = fields;
    jsFields[5].decoded = false;  // logical
    EXPECT_EQ(js->fields, jsFields);
    ASSERT_EQ(js->size(), 2u);
    // Blank text comes back empty; "Ja" is not decoded and so blank in values().
    EXPECT_EQ((*js)[0].values(), (std::vector<ReadValue>{"1", tricky, "300", "12.5", "0.25", std::nullopt}));
    // Unlike pxlib, paradox.js keeps blank currency and number apart from 0, but gives blank text
    // as "".
    EXPECT_EQ((*js)[1].values(),
              (std::vector<ReadValue>{"2", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
}

TEST(ParadoxReaders, AFileThatIsNoTableIsAnError) {
    TempDir dir;
    // A few text bytes under a table's name.
    std::ofstream(dir.file("kaputt.db"), std::ios::binary) << "not a table";
    // The error must name the file, so a failing test shows which table was refused.
    try {
        talvik::test::readWithPxlib(dir.file("kaputt.db"));
        ADD_FAILURE() << "pxlib read a file that is no table";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("kaputt.db"), std::string::npos) << e.what();
    }
    // A file that does not exist is refused the same way.
    EXPECT_THROW(talvik::test::readWithPxlib(dir.file("fehlt.db")), std::runtime_error);
    EXPECT_THROW(talvik::test::checkPrimaryIndexWithPxlib(dir.file("kaputt.db"), dir.file("kaputt.PX")),
                 std::runtime_error);
    try {
        // nullopt only means node or the package is missing; a table read from these bytes fails
        // the test.
        if (!talvik::test::readWithParadoxJs(dir.file("kaputt.db")))
            GTEST_SKIP() << "paradox.js is not installed";
        ADD_FAILURE() << "paradox.js read a file that is no table";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("kaputt.db"), std::string::npos) << e.what();
    }
}

}  // namespace
