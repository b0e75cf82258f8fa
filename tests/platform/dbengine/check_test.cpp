// The check of a table's files against each other, on trees of more than one level.

#include "platform/dbengine/paradox/check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dbengine/table.h"
#include "readers.h"

using namespace talvik;
using dbtest::TempDir;

namespace {

using enum TFieldType;
using enum TIndexOption;

TEST(Check, TreesOfTwoLevelsAreSoundAndTheirUpperCountsAreChecked) {
    TempDir dir;
    {
        // Wide keys make few entries per index block: the .PX and .Y* grow a second level.
        Session session;
        Table t(&session);
        dbtest::define(t, dir.path(), "breit.db", {{"Schluessel", ftString, 200, true}, {"Wert", ftInteger}},
                       {{"", "Schluessel", {ixPrimary}}, {"Wert", "Wert", {}}});
        t.CreateTable();
        t.Open();
        for (int i = 0; i < 200; ++i) {
            t.Append();
            t.FieldByName("Schluessel").SetAsString("Schluessel " + std::to_string(100000 + i * 37 % 200));
            t.FieldByName("Wert").SetAsInteger(i % 17);
            t.Post();
        }
    }
    const std::string db = dir.file("breit.db");
    EXPECT_EQ(paradox::checkTable(db, {}, "breit.db"), "");
    std::vector<uint8_t> px = dbtest::readFile(dir.file("breit.PX"));
    ASSERT_GE(px.at(0x20), 2) << "the fixture needs a tree of two levels";
    dbtest::checkPrimaryIndexWithPxlib(db, dir.file("breit.PX"));

    // The root's first entry: its key, then its child, then the count of records under it.
    const size_t header = dbtest::le16(px, 2);
    const size_t root = header + (dbtest::le16(px, 0x1E) - 1u) * 2048;
    px.at(root + 6 + 200 + 3) ^= 1;
    dbtest::writeFile(dir.file("breit.PX"), px);
    const std::string fault = paradox::checkTable(db, {}, "breit.db");
    EXPECT_NE(fault.find("counts"), std::string::npos) << fault;
}

}  // namespace
