// The keys and required fields of the suite's tables at work: what each table accepts and refuses,
// record by record, as the suite's programs rely on it.

#include <filesystem>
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

// Step: one record to append; accepted tells whether append must succeed or throw talvik::Error,
// and why is printed when the expectation fails.
struct Step {
    Record record;
    bool accepted;
    const char* why;
};

// KeyCase: the export's name for the trace, the export that creates the table, and the steps,
// which run in order on one table, so each step meets the records that earlier accepted steps
// left.
struct KeyCase {
    const char* exportName;
    bool (*create)(const char16_t*, const char16_t*);
    std::vector<Step> steps;
};

// clang-format off
std::vector<KeyCase> keyCases() {
    // The order of steps matters because a refusal usually rests on an earlier accepted record:
    // the second contract repeats LftNr 1 and VertNr 1 from the first. Some refusals rest on a
    // record the export writes itself: employee number 0 and the empty currency symbol are refused
    // before anything was appended. CallInDatenbank has no key, so the same call is accepted
    // twice.
    return {
        {"DatenbankVertragAnlegen", DatenbankVertragAnlegen, {
            {{{"LftNr", "1"}, {"VertNr", "1"}, {"Selektion", "3"}}, true, "first contract"},
            {{{"LftNr", "1"}, {"VertNr", "1"}}, false, "same address and contract number"},
            {{{"LftNr", "2"}, {"VertNr", "1"}}, true, "same contract number under another address"},
            {{{"LftNr", "3"}}, false, "VertNr is required"},
        }},
        {"DatenbankGesellschaftAnlegen", DatenbankGesellschaftAnlegen, {
            {{{"Gesell", "1"}, {"Sparte", "1"}, {"Prozent", "abc,5%x"}}, true, "a percentage is any text of 7"},
            {{{"Gesell", "1"}, {"Sparte", "2"}}, true, "another line of the same insurer"},
            {{{"Gesell", "2"}, {"Sparte", "1"}}, true, "the same line at another insurer"},
            {{{"Gesell", "1"}, {"Sparte", "1"}}, false, "same insurer and line"},
            {{{"Gesell", "3"}, {"Sparte", "1"}, {"Prozent", "12345678"}}, false, "8 characters"},
        }},
        {"DatenbankMitarbeiterAnlegen", DatenbankMitarbeiterAnlegen, {
            {{{"Nummer", "0"}, {"Name", "Zweiter"}}, false, "number 0 is the first employee's"},
            {{{"Nummer", "1"}, {"Name", "Meier"}}, true, "employee 1"},
            {{{"Nummer", "2"}, {"Name", "Meier"}}, true, "the same name again"},
        }},
        {"DatenbankFelderAnlegen", DatenbankFelderAnlegen, {
            {{{"Formular", "Adresse"}, {"Feldname", "Name"}, {"Sprache", "1"}, {"Bezeichnung", "Name"}}, true, "German"},
            {{{"Formular", "Adresse"}, {"Feldname", "Name"}, {"Sprache", "2"}, {"Bezeichnung", "Name"}}, true, "English"},
            {{{"Formular", "Adresse"}, {"Feldname", "Name"}, {"Sprache", "1"}}, false, "same form, field and language"},
            {{{"Formular", "Adresse"}, {"Feldname", "Ort"}}, false, "Sprache is required"},
        }},
        {"DatenbankZoneAnlegen", DatenbankZoneAnlegen, {
            {{{"Vorwahl", "089"}, {"Zone", "1"}}, true, "first"},
            {{{"Vorwahl", "089"}, {"Zone", "2"}}, false, "same dialling code"},
        }},
        {"DatenbankCallByAnlegen", DatenbankCallByAnlegen, {
            {{{"Zone", "1"}, {"Woche", "1"}, {"Zeit", "08:00:00"}, {"CallByCall", "01013"}}, true, "first"},
            {{{"Zone", "1"}, {"Woche", "1"}, {"Zeit", "08:00:00"}, {"CallByCall", "01070"}}, false, "same slot"},
            {{{"Zone", "1"}, {"Woche", "1"}, {"Zeit", "09:00:00"}}, false, "CallByCall is required"},
        }},
        {"DatenbankPLZAnlegen", DatenbankPLZAnlegen, {
            {{{"PLZ", "80331"}, {"Ort", "München"}, {"Land", "D"}}, true, "first"},
            {{{"PLZ", "80331"}, {"Land", "A"}}, false, "the same postcode in another country"},
            {{{"PLZ", "1010"}, {"Land", "A"}}, true, "another postcode"},
        }},
        {"DatenbankBLZAnlegen", DatenbankBLZAnlegen, {
            {{{"BLZ", "70010080"}, {"Bankname", "Postbank"}}, true, "first"},
            {{{"BLZ", "70010080"}}, false, "same bank code"},
        }},
        {"DatenbankTagAnlegen", DatenbankTagAnlegen, {
            {{{"Datum", "2024-03-12"}, {"Zeit", "09:00:00"}, {"Mitarbeiter", "1"}, {"Kunde", "1"}}, true, "first"},
            {{{"Datum", "2024-03-12"}, {"Zeit", "09:00:00"}, {"Mitarbeiter", "2"}, {"Kunde", "1"}}, true, "another employee"},
            {{{"Datum", "2024-03-12"}, {"Zeit", "09:00:00"}, {"Mitarbeiter", "1"}, {"Kunde", "2"}}, true, "another client"},
            {{{"Datum", "2024-03-12"}, {"Zeit", "09:00:00"}, {"Mitarbeiter", "1"}, {"Kunde", "1"}}, false, "same slot"},
        }},
        {"DatenbankProgAnlegen", DatenbankProgAnlegen, {
            {{{"Art", "DOC"}, {"Aufruf", "soffice"}}, true, "first"},
            {{{"Art", "DOC"}}, false, "same kind"},
        }},
        {"DatenbankSteuerAnlegen", DatenbankSteuerAnlegen, {
            {{{"Sparte", "70000"}, {"Steuersatz", "19"}}, true, "a 32-bit line of business"},
            {{{"Sparte", "70000"}}, false, "same line"},
        }},
        {"DatenbankTerminAnlegen", DatenbankTerminAnlegen, {
            {{{"Datum", "2024-03-12"}, {"Zeit", "09:00:00"}, {"Mitarbeiter", "1"}, {"KundenNr", "1"}, {"Termin", "Beratung"}}, true, "first"},
            {{{"Datum", "2024-03-12"}, {"Zeit", "09:00:00"}, {"Mitarbeiter", "1"}, {"KundenNr", "1"}}, false, "same slot"},
            {{{"Datum", "2024-03-12"}, {"Zeit", "09:00:00"}, {"Mitarbeiter", "2"}, {"KundenNr", "1"}}, true, "another employee"},
            {{{"Datum", "2024-03-12"}, {"Zeit", "09:00:00"}, {"Mitarbeiter", "1"}, {"KundenNr", "2"}}, true, "another client"},
            {{{"Datum", "2024-03-12"}, {"Mitarbeiter", "3"}}, false, "Zeit is required"},
            {{{"Zeit", "09:00:00"}, {"Mitarbeiter", "3"}}, false, "Datum is required"},
        }},
        {"DatenbankProjektAnlegen", DatenbankProjektAnlegen, {
            {{{"Projektnr", "1"}, {"Projektname", "Umzug"}}, false, "Kommentar is required"},
            {{{"Projektnr", "1"}, {"Projektname", "Umzug"}, {"Kommentar", "alle Kunden"}}, true, "with a comment"},
            {{{"Projektnr", "1"}, {"Projektname", "Noch einmal"}, {"Kommentar", "x"}}, false, "same number"},
        }},
        {"DatenbankProjektAdrAnlegen", DatenbankProjektAdrAnlegen, {
            {{{"Projektnr", "1"}, {"LftNr", "5"}}, true, "first"},
            {{{"Projektnr", "1"}, {"LftNr", "5"}}, false, "the address twice in one project"},
            {{{"Projektnr", "2"}, {"LftNr", "5"}}, true, "the address in another project"},
        }},
        {"WaehrungDatenbank", WaehrungDatenbank, {
            {{{"Name", "noch keine"}, {"Faktor", "1"}, {"Multiplikator", "true"}, {"Einheit", "1"}}, false, "the empty symbol is taken"},
            {{{"Symbol", "EUR"}, {"Name", "Euro"}, {"Faktor", "1.95583"}, {"Multiplikator", "true"}, {"Einheit", "1"}}, true, "Euro"},
            {{{"Symbol", "USD"}, {"Faktor", "1"}, {"Multiplikator", "true"}, {"Einheit", "1"}}, false, "Name is required"},
        }},
        {"CallInDatenbank", CallInDatenbank, {
            {{{"Anrufer", "0891234"}, {"LftNr", "1"}}, true, "first call"},
            {{{"Anrufer", "0891234"}, {"LftNr", "1"}}, true, "the same call again: no key"},
        }},
        {"TransDatenbank", TransDatenbank, {
            {{{"Firma", "1"}, {"Datum", "2024-03-12"}, {"Anteile", "10"}, {"Ankauf", "100"}}, true, "purchase"},
            {{{"Firma", "1"}, {"Datum", "2024-03-12"}, {"Anteile", "10"}, {"Ankauf", "100"}}, false, "exact repeat"},
            {{{"Firma", "1"}, {"Datum", "2024-03-12"}, {"Anteile", "10"}, {"Ankauf", "100"}, {"Verkauf", "2024-05-01"}}, true, "differs in the date of sale"},
            {{{"Firma", "1"}, {"Datum", "2024-03-12"}, {"Anteile", "10"}}, false, "Ankauf is required"},
        }},
    };
}
// clang-format on

class SuiteKeysTest : public TableTest {};

// Each case gets its own folder, named after its export, and in it a new t.db. The steps are
// appended, and the record count must rise by exactly the number of accepted steps.
TEST_F(SuiteKeysTest, EachTableAcceptsAndRefusesByItsKeysAndRequiredFields) {
    for (const KeyCase& c : keyCases()) {
        SCOPED_TRACE(c.exportName);
        const std::string database = path(c.exportName);
        std::filesystem::create_directory(database);
        // Without ASSERT the case would go on to open a table that was never made; the message
        // shows the export's reason.
        ASSERT_TRUE(c.create(u16(database).c_str(), u"t.db")) << tabsmith_test::utf8(TabsmithLastError());
        // The master password is given for every case, whether or not that export protects its
        // table.
        auto table = open("t.db", {"QuintMarlow"}, database);
        // Counting starts from what the table holds after creation, not from zero, because some
        // exports write a first record. For the employee table that starts at n, two accepted
        // steps give n + 2.
        int expected = table->RecordCount();
        for (const Step& s : c.steps) {
            if (s.accepted) {
                EXPECT_NO_THROW(append(*table, s.record)) << s.why;
                ++expected;
            } else {
                // A refused append must throw talvik::Error; any other exception, or none at all,
                // fails the step.
                EXPECT_THROW(append(*table, s.record), talvik::Error) << s.why;
            }
        }
        // The final count also shows that no refused append left a partial record behind.
        EXPECT_EQ(table->RecordCount(), expected);
    }
}

// The selection records are given only a Bezeichnung; their Selektion numbers must come from the
// engine and rise in table order.
TEST_F(SuiteKeysTest, SelectionsAreNumberedByTheEngine) {
    ASSERT_TRUE(DatenbankSelektionAnlegen(u16(dir().string()).c_str(), u"selektion.db"));
    auto table = open("selektion.db", {"QuintMarlow"});
    for (const char* name : {"Kunden", "Interessenten", "Gewerbe"}) append(*table, {{"Bezeichnung", name}});
    std::vector<int> numbers;
    for (table->First(); !table->Eof(); table->Next())
        numbers.push_back(table->FieldByName("Selektion").AsInteger());
    ASSERT_EQ(numbers.size(), 3u);
    // Only strict increase is checked, not the first value or the size of the step.
    EXPECT_LT(numbers[0], numbers[1]);
    EXPECT_LT(numbers[1], numbers[2]);
}

// The secondary orders the suite reads by: the values of one field, read in an index's order.
TEST_F(SuiteKeysTest, SecondaryIndexesGiveTheirOrders) {
    // Each case appends its records, switches to one secondary index and reads one field in that
    // index's order. Angekauft puts the newest Datum first, so 2024-03-01 (Firma 2), 2024-01-05
    // (Firma 1), 2023-12-24 (Firma 3) read as 2, 1, 3. Datum gives the reverse. Under ISelektion
    // the two Selektion 2 contracts must come out as VertNr 1 and then 3.
    const struct {
        const char* exportName;
        bool (*create)(const char16_t*, const char16_t*);
        std::vector<Record> records;
        const char* index;
        const char* field;
        std::vector<std::string> order;
    } cases[] = {
        {"TransDatenbank newest first",
         TransDatenbank,
         {{{"Firma", "1"}, {"Datum", "2024-01-05"}, {"Anteile", "1"}, {"Ankauf", "1"}},
          {{"Firma", "2"}, {"Datum", "2024-03-01"}, {"Anteile", "1"}, {"Ankauf", "1"}},
          {{"Firma", "3"}, {"Datum", "2023-12-24"}, {"Anteile", "1"}, {"Ankauf", "1"}}},
         "Angekauft",
         "Firma",
         {"2", "1", "3"}},
        {"TransDatenbank oldest first",
         TransDatenbank,
         {{{"Firma", "1"}, {"Datum", "2024-01-05"}, {"Anteile", "1"}, {"Ankauf", "1"}},
          {{"Firma", "2"}, {"Datum", "2024-03-01"}, {"Anteile", "1"}, {"Ankauf", "1"}},
          {{"Firma", "3"}, {"Datum", "2023-12-24"}, {"Anteile", "1"}, {"Ankauf", "1"}}},
         "Datum",
         "Firma",
         {"3", "1", "2"}},
        {"DatenbankGesellschaftAnlegen by line",
         DatenbankGesellschaftAnlegen,
         {{{"Gesell", "1"}, {"Sparte", "2"}},
          {{"Gesell", "2"}, {"Sparte", "1"}},
          {{"Gesell", "3"}, {"Sparte", "2"}},
          {{"Gesell", "4"}, {"Sparte", "1"}}},
         "ISparte",
         "Sparte",
         {"1", "1", "2", "2"}},
        {"DatenbankVertragAnlegen by selection",
         DatenbankVertragAnlegen,
         {{{"LftNr", "1"}, {"VertNr", "1"}, {"Selektion", "2"}},
          {{"LftNr", "1"}, {"VertNr", "2"}, {"Selektion", "1"}},
          {{"LftNr", "1"}, {"VertNr", "3"}, {"Selektion", "2"}}},
         "ISelektion",
         "VertNr",
         {"2", "1", "3"}},
        {"DatenbankProjektAnlegen last access first",
         DatenbankProjektAnlegen,
         {{{"Projektnr", "1"},
           {"Projektname", "a"},
           {"Kommentar", "x"},
           {"Letzterzugriff", "2024-01-01 10:00:00"}},
          {{"Projektnr", "2"},
           {"Projektname", "b"},
           {"Kommentar", "x"},
           {"Letzterzugriff", "2024-02-01 10:00:00"}}},
         "ProjektZugriff",
         "Projektnr",
         {"2", "1"}},
    };
    // n gives every case a folder of its own, order0, order1 and so on; the two TransDatenbank
    // cases would otherwise both create t.db in the same place.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exportName);
        const std::string database = path("order" + std::to_string(n++));
        std::filesystem::create_directory(database);
        ASSERT_TRUE(c.create(u16(database).c_str(), u"t.db")) << tabsmith_test::utf8(TabsmithLastError());
        auto table = open("t.db", {"QuintMarlow"}, database);
        for (const Record& r : c.records) append(*table, r);
        // The index is chosen after the appends, so First() starts at the first record in that
        // index's order rather than in key order.
        table->SetIndexName(c.index);
        std::vector<std::string> order;
        for (table->First(); !table->Eof(); table->Next())
            order.push_back(table->FieldByName(c.field).AsString());
        // Comparing whole vectors checks both the order and that no record is missing or read
        // twice.
        EXPECT_EQ(order, c.order);
    }
}

}  // namespace
