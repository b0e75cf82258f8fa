// The tables that hang off an address: correspondence, contract correspondence, claims, contact
// log and further persons, each with the keys the suite relies on.

#include <string>
#include <utility>
#include <vector>

#include "platform/core/error.h"
#include "tablelib/include/tabsmith.h"
#include "tests/tablelib/tablelib_test_support.h"

namespace {

using tabsmith_test::TableTest;
using tabsmith_test::u16;

using Record = std::vector<std::pair<const char*, const char*>>;

// One append: field names with text values, whether the table must take it, and the label shown on
// failure.
struct Step {
    Record record;
    bool accepted;
    const char* why;
};

// A table's create function, taking the directory and table name as UTF-16, with its expected
// primary fields and the appends run against it in order.
struct TableCase {
    const char* exportName;
    bool (*create)(const char16_t*, const char16_t*);
    const char* primaryIndex;
    const char* primaryFields;
    std::vector<Step> steps;
};

// Steps run in order on one table, so each refusal depends on what was taken before: in PostMak,
// (1,2,5) is refused by IPostMak after (1,1,5), while (1,2,6) then goes in, three accepted of six.
std::vector<TableCase> tableCases() {
    return {
        {"DatenbankPostAnlegen",
         DatenbankPostAnlegen,
         "Post",
         "LftNr;Nummer",
         {
             {{{"LftNr", "1"}, {"Nummer", "1"}, {"Betreff", "Antrag"}}, true, "first entry"},
             {{{"LftNr", "1"}, {"Nummer", "1"}}, false, "same number under the same address"},
             {{{"LftNr", "2"}, {"Nummer", "1"}}, true, "same number under another address"},
             {{{"LftNr", "1"}}, false, "Nummer is required"},
         }},
        {"DatenbankPostMaklerAnlegen",
         DatenbankPostMaklerAnlegen,
         "PostMak",
         "LftNr;VertNr;Nummer",
         {
             {{{"LftNr", "1"}, {"VertNr", "1"}, {"Nummer", "5"}}, true, "first entry"},
             {{{"LftNr", "1"}, {"VertNr", "2"}, {"Nummer", "5"}},
              false,
              "IPostMak: number reused for another contract"},
             {{{"LftNr", "1"}, {"VertNr", "1"}, {"Nummer", "5"}}, false, "primary key"},
             {{{"LftNr", "1"}, {"VertNr", "2"}, {"Nummer", "6"}}, true, "new number for another contract"},
             {{{"LftNr", "2"}, {"VertNr", "1"}, {"Nummer", "5"}}, true, "same number under another address"},
             {{{"LftNr", "3"}, {"Nummer", "1"}}, false, "VertNr is required"},
         }},
        {"DatenbankSchadenAnlegen",
         DatenbankSchadenAnlegen,
         "Schaden",
         "LftNr;VertNr;SchadenDatum",
         {
             {{{"LftNr", "1"}, {"VertNr", "2"}, {"SchadenDatum", "2024-03-12"}, {"Summe", "1500.5"}},
              true,
              "first"},
             {{{"LftNr", "1"}, {"VertNr", "2"}, {"SchadenDatum", "2024-03-12"}}, false, "same claim date"},
             {{{"LftNr", "1"}, {"VertNr", "2"}, {"SchadenDatum", "2024-03-13"}}, true, "another date"},
             {{{"LftNr", "1"}, {"VertNr", "3"}, {"SchadenDatum", "2024-03-12"}}, true, "another contract"},
             {{{"LftNr", "1"}, {"VertNr", "4"}}, false, "SchadenDatum is required"},
         }},
        {"DatenbankKontakteAnlegen",
         DatenbankKontakteAnlegen,
         "Kontakte",
         "LftNr;Datum;Von",
         {
             {{{"LftNr", "1"}, {"Datum", "2024-03-12"}, {"Von", "09:00:00"}, {"Bis", "10:00:00"}},
              true,
              "first"},
             {{{"LftNr", "1"}, {"Datum", "2024-03-12"}, {"Von", "09:00:00"}},
              false,
              "same date and start time"},
             {{{"LftNr", "1"}, {"Datum", "2024-03-12"}, {"Von", "11:00:00"}}, true, "later the same day"},
             {{{"LftNr", "2"}, {"Datum", "2024-03-12"}, {"Von", "09:00:00"}}, true, "another address"},
         }},
        {"DatenbankPlusAnlegen",
         DatenbankPlusAnlegen,
         "AdrPlus",
         "LftNr;Name",
         {
             {{{"LftNr", "1"}, {"Name", "Lisa"}, {"GebTag", "2012-03-15"}, {"Funk", "0170 1234"}},
              true,
              "first"},
             {{{"LftNr", "1"}, {"Name", "Lisa"}}, false, "same name under the same address"},
             {{{"LftNr", "2"}, {"Name", "Lisa"}}, true, "same name under another address"},
             {{{"LftNr", "3"}}, false, "Name is required"},
         }},
    };
}

class AddressTablesTest : public TableTest {};

TEST_F(AddressTablesTest, EachTableMakesItsDirectoryAndKeepsItsKeys) {
    for (const TableCase& c : tableCases()) {
        SCOPED_TRACE(c.exportName);
        // Each case gets its own database folder, named after its export, so no case sees
        // another's files.
        const std::string database = path(std::string("db_") + c.exportName);
        // The create function takes the directory and the table name as UTF-16.
        ASSERT_TRUE(c.create(u16(database).c_str(), u"t.db"));
        auto table = open("t.db", {}, database);
        EXPECT_FALSE(table->Protected());
        EXPECT_EQ(table->RecordCount(), 0);

        // The primary index leads with LftNr: the tables hang off the address table by it.
        ASSERT_GT(table->IndexDefs().Count(), 0);
        const talvik::TIndexDef& primary = table->IndexDefs()[0];
        EXPECT_TRUE(primary.Options.contains(talvik::TIndexOption::ixPrimary));
        // Compared as lists of names, not as the raw strings.
        EXPECT_EQ(talvik::splitFieldList(primary.Fields), talvik::splitFieldList(c.primaryFields));

        // Counting the accepted steps checks that a refused append leaves no record behind.
        int accepted = 0;
        for (const Step& s : c.steps) {
            if (s.accepted) {
                EXPECT_NO_THROW(append(*table, s.record)) << s.why;
                ++accepted;
            } else {
                // A refused record must surface as talvik::Error, not as some other exception.
                EXPECT_THROW(append(*table, s.record), talvik::Error) << s.why;
            }
        }
        EXPECT_EQ(table->RecordCount(), accepted);
    }
}

// The claims memo asks for 255 bytes in the record; Paradox holds at most 240, which the table
// gets, and a description longer than that goes whole into the memo file.
TEST_F(AddressTablesTest, ClaimsMemoKeeps240BytesInTheRecord) {
    // Created straight in the test's folder, which open and component look in.
    ASSERT_TRUE(DatenbankSchadenAnlegen(u16(dir().string()).c_str(), u"schaden.db"));
    // 1000 bytes, far more than the 240 the record holds.
    const std::string text(1000, 'S');
    {
        auto table = open("schaden.db");
        EXPECT_EQ(table->FieldByName("Schaden").Size(), 240);
        append(*table,
               {{"LftNr", "1"}, {"VertNr", "1"}, {"SchadenDatum", "2024-03-12"}, {"Schaden", text.c_str()}});
    }
    auto table = open("schaden.db");
    table->First();
    // The whole text returns, not only the part kept in the record.
    EXPECT_EQ(table->FieldByName("Schaden").AsString(), text);
}

// Three contacts for one address: one on an earlier day and two on the same day at different
// times.
TEST_F(AddressTablesTest, ContactLogNewestFirst) {
    ASSERT_TRUE(DatenbankKontakteAnlegen(u16(dir().string()).c_str(), u"kontakte.db"));
    auto table = open("kontakte.db");
    append(*table, {{"LftNr", "1"}, {"Datum", "2024-03-10"}, {"Von", "09:00:00"}});
    append(*table, {{"LftNr", "1"}, {"Datum", "2024-03-12"}, {"Von", "08:00:00"}});
    append(*table, {{"LftNr", "1"}, {"Datum", "2024-03-12"}, {"Von", "14:30:00"}});
    // RDatum orders newest first: by date descending, and by start time descending within a day.
    table->SetIndexName("RDatum");
    std::vector<std::string> order;
    for (table->First(); !table->Eof(); table->Next())
        order.push_back(table->FieldByName("Datum").AsString() + " " + table->FieldByName("Von").AsString());
    ASSERT_EQ(order.size(), 3u);
    // The first 16 characters take the date and the hour and minute, whatever AsString adds after
    // that.
    EXPECT_EQ(order[0].substr(0, 16), "2024-03-12 14:30");
    EXPECT_EQ(order[1].substr(0, 16), "2024-03-12 08:00");
    EXPECT_EQ(order[2].substr(0, 16), "2024-03-10 09:00");
}

TEST_F(AddressTablesTest, FurtherPersonsAsTheBirthdayMonitorReadsThem) {
    ASSERT_TRUE(DatenbankPlusAnlegen(u16(dir().string()).c_str(), u"AdrPlus.db"));
    {
        auto table = open("AdrPlus.db");
        append(*table, {{"LftNr", "1"}, {"Name", "Lisa"}, {"GebTag", "2012-03-15"}, {"Funk", "0170 1234"}});
    }
    // The monitor opens the table read-only and asks for "Gebtag" and "adrplus.DB".
    auto table = component("adrplus.DB");
    table->SetReadOnly(true);
    table->Open();
    table->First();
    EXPECT_EQ(table->FieldByName("Gebtag").AsDate(),
              std::chrono::year_month_day(std::chrono::year(2012), std::chrono::March, std::chrono::day(15)));
    // The text field comes back exactly as written.
    EXPECT_EQ(table->FieldByName("funk").AsString(), "0170 1234");
}

}  // namespace
