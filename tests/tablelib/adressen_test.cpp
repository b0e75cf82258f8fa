// The address table: its first record, its keys and its orders.

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "tablelib/include/tabsmith.h"
#include "tests/tablelib/tablelib_test_support.h"

namespace {

using tabsmith_test::TableTest;
using tabsmith_test::u16;
using talvik::TFieldType;
namespace fs = std::filesystem;

// The master password that the tests in this file open the address table with. The settings test
// below shows that a password in the suite's settings replaces it.
const char* kMaster = "QuintMarlow";

// Looks up the effective user in the password database and returns that account's name. When
// getpwuid finds no entry it returns an empty string, and the first-record test then expects Name
// to stay null.
std::string accountName() {
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? pw->pw_name : "";
}

// Local wall-clock time as the table stores it, for comparing time stamps.
std::chrono::sys_time<std::chrono::milliseconds> localNow() {
    using namespace std::chrono;
    // Splits the current instant into local calendar fields and rebuilds a sys_time from them, so
    // the result is local wall-clock time in the same form as asTime. localtime_r gives whole
    // seconds only, so the milliseconds come from now modulo 1000: a local time of 14:03:07.482
    // becomes the day plus 14 h, 3 min, 7 s and 482 ms.
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    ::localtime_r(&t, &local);
    // struct tm counts months from 0, so tm_mon 0 becomes month{1}, and it counts years from 1900,
    // hence the addition.
    const auto days = sys_days(year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                               day{static_cast<unsigned>(local.tm_mday)});
    return days + hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec} +
           duration_cast<milliseconds>(now.time_since_epoch()) % 1000;
}

// Adds the stored time of day to the stored date turned into sys_days. The result is in the same
// local-as-sys_time form as localNow, so the two compare directly.
std::chrono::sys_time<std::chrono::milliseconds> asTime(const talvik::DateTime& dt) {
    return std::chrono::sys_days(dt.date) + dt.time;
}

// Each test starts on a freshly created address table in the scratch directory. before_ and after_
// bracket the creation call so that the record's time stamp can be checked against them.
class AddressTableTest : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        before_ = localNow();
        // A false return is a fatal failure inside SetUp, so the test body does not run against a
        // missing table.
        ASSERT_TRUE(DatenbankAdrAnlegen(u16(dir().string()).c_str(), u"adressen.DB"));
        after_ = localNow();
    }
    std::chrono::sys_time<std::chrono::milliseconds> before_, after_;
};

TEST_F(AddressTableTest, FirstRecordFieldForField) {
    auto table = open("adressen.DB", {kMaster});
    // Creation writes exactly one record, and the checks below read that record.
    ASSERT_EQ(table->RecordCount(), 1);
    table->First();
    ASSERT_FALSE(table->Eof());

    // Defined as Aktiv and Aktdatum, set by the suite as "aktiv" and "AktDatum": the same fields.
    EXPECT_EQ(table->FieldByName("LftNr").AsInteger(), 1);
    // IsNull is checked as well as the value, so the test needs a stored 0 and not merely a field
    // that reads as 0.
    EXPECT_EQ(table->FieldByName("KundenNr").AsInteger(), 0);
    EXPECT_FALSE(table->FieldByName("KundenNr").IsNull());
    EXPECT_EQ(table->FieldByName("Mitarbeiter").AsInteger(), 0);
    EXPECT_FALSE(table->FieldByName("Mitarbeiter").IsNull());
    EXPECT_TRUE(table->FieldByName("Aktiv").AsBoolean());
    // Gewerbe must likewise hold an explicit false, not be left empty.
    EXPECT_FALSE(table->FieldByName("Gewerbe").IsNull());
    EXPECT_FALSE(table->FieldByName("Gewerbe").AsBoolean());
    EXPECT_EQ(table->FieldByName("Bemerkung").AsString(), "Ihr ganz privates Verzeichnis für Dokumente");
    // This is compared with the running account's name, and both sides are empty when accountName
    // found no entry.
    EXPECT_EQ(table->FieldByName("Name").AsString(), accountName());
    // The stamp must fall between before_ minus one second and after_ plus one second.
    const auto stamp = asTime(table->FieldByName("Aktdatum").AsDateTime());
    // The table keeps whole milliseconds at best; allow the second the clock may round to.
    EXPECT_GE(stamp, before_ - std::chrono::seconds(1));
    EXPECT_LE(stamp, after_ + std::chrono::seconds(1));

    // Everything else stays empty (Name too, when the account has no name to read).
    std::vector<std::string> set = {"LftNr",   "KundenNr",  "Mitarbeiter", "Aktiv",
                                    "Gewerbe", "Bemerkung", "Aktdatum"};
    // Name only counts as set when the account has a name; otherwise the loop expects it to be
    // null.
    if (!accountName().empty()) set.push_back("Name");
    // Each field must be null exactly when it is not in set. Any extra field the creation filled,
    // or a listed one left empty, fails with that field's name.
    for (int i = 0; i < table->FieldCount(); ++i) {
        talvik::TField& f = table->Fields(i);
        const bool isSet = std::find(set.begin(), set.end(), f.FieldName()) != set.end();
        EXPECT_EQ(f.IsNull(), !isSet) << f.FieldName();
    }
}

TEST_F(AddressTableTest, StructureIsTheSuitesAddressTable) {
    auto table = open("adressen.DB", {kMaster});
    // The table has 63 field definitions; only the sample below is checked in detail.
    ASSERT_EQ(table->FieldDefs().Count(), 63);
    // Positions are 1-based as counted in the table. Size is 0 for fixed-size types, and memo and
    // graphic fields report 1.
    const struct {
        int position;
        const char* name;
        TFieldType type;
        int size;
        bool required;
    } fields[] = {
        {1, "LftNr", TFieldType::ftInteger, 0, true},
        {3, "Name", TFieldType::ftString, 80, false},
        {6, "Gebtag", TFieldType::ftDate, 0, false},
        {10, "PLZ", TFieldType::ftString, 5, false},
        {37, "Aktdatum", TFieldType::ftDateTime, 0, false},
        {47, "Memo", TFieldType::ftMemo, 1, false},
        {48, "Image", TFieldType::ftGraphic, 1, false},
        {49, "Kapital", TFieldType::ftCurrency, 0, false},
        {52, "Aufgabe1", TFieldType::ftBoolean, 0, false},
        {61, "Aufgabe10", TFieldType::ftBoolean, 0, false},
        {63, "Titel", TFieldType::ftString, 20, false},
    };
    // Position 47, for example, reads FieldDefs()[46], which must be the Memo field of type
    // ftMemo.
    for (const auto& f : fields) {
        const talvik::TFieldDef& d = table->FieldDefs()[f.position - 1];
        EXPECT_EQ(d.Name, f.name);
        EXPECT_EQ(d.DataType, f.type) << f.name;
        EXPECT_EQ(d.Size, f.size) << f.name;
        EXPECT_EQ(d.Required, f.required) << f.name;
    }
    // Every index is there with its key; "Plz" of IPLZ is the field PLZ.
    const char* indexes[] = {"LftNr",   "IKundenNr", "ILftNr", "IName", "Telefon",
                             "IGebtag", "IMerkmal",  "IMobil", "IPLZ",  "IVorname"};
    // IndexOf gives a negative number for an unknown index, so >= 0 means the index exists.
    for (const char* name : indexes) EXPECT_GE(table->IndexDefs().IndexOf(name), 0) << name;
    const talvik::TIndexDef& plz = table->IndexDefs()[table->IndexDefs().IndexOf("IPLZ")];
    // The key list of IPLZ must split into three fields, with PLZ in the middle, and the index
    // must ignore case.
    const auto keys = talvik::splitFieldList(plz.Fields);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_TRUE(talvik::sameName(keys[1], "PLZ"));
    EXPECT_TRUE(plz.Options.contains(talvik::TIndexOption::ixCaseInsensitive));
}

TEST_F(AddressTableTest, SecondLftNrOneIsRefusedDuplicateKundenNrIsNot) {
    auto table = open("adressen.DB", {kMaster});
    // LftNr 1 is already taken by the first record, so this append throws. KundenNr 0 is also on
    // that record, yet two more records with 0 are accepted, so IKundenNr does not enforce
    // uniqueness.
    EXPECT_THROW(append(*table, {{"LftNr", "1"}, {"Name", "Zweiter"}}), talvik::Error);
    append(*table, {{"LftNr", "2"}, {"KundenNr", "0"}, {"Name", "Dritter"}});
    append(*table, {{"LftNr", "3"}, {"KundenNr", "0"}, {"Name", "Vierter"}});
    EXPECT_EQ(table->RecordCount(), 3);

    // Closing and reopening shows that the appended records reached the file and were not only
    // held by the open table.
    table->Close();
    auto again = open("adressen.DB", {kMaster});
    EXPECT_EQ(again->RecordCount(), 3);
    // Walking in IKundenNr order must visit all three records, the first plus the two appended,
    // each with KundenNr 0.
    again->SetIndexName("IKundenNr");
    int zeros = 0;
    for (again->First(); !again->Eof(); again->Next())
        zeros += again->FieldByName("KundenNr").AsInteger() == 0;
    EXPECT_EQ(zeros, 3);
}

TEST_F(AddressTableTest, LftNrIsRequired) {
    auto table = open("adressen.DB", {kMaster});
    // Without LftNr the append throws and leaves the count at the single first record.
    EXPECT_THROW(append(*table, {{"Name", "Ohne Nummer"}}), talvik::Error);
    EXPECT_EQ(table->RecordCount(), 1);
}

TEST_F(AddressTableTest, NameOrderPutsNamesThatDifferOnlyInCaseTogether) {
    auto table = open("adressen.DB", {kMaster});
    // There are three spellings of meier, the longer meiers, and names on either side of them in
    // the alphabet. LftNr starts at 10 to stay clear of the first record's 1.
    const char* names[] = {"meier", "Adam", "MEIER", "Zander", "Meier", "meiers", "berger"};
    int lftNr = 10;
    for (const char* name : names) {
        const std::string nr = std::to_string(lftNr++);
        append(*table, {{"LftNr", nr.c_str()}, {"Name", name}, {"Vorname", "Eva"}});
    }
    table->SetIndexName("IName");
    std::vector<std::string> order;
    for (table->First(); !table->Eof(); table->Next()) order.push_back(table->FieldByName("Name").AsString());
    // Eight names: the seven appended plus the first record's Name, which is the account name or
    // empty.
    ASSERT_EQ(order.size(), std::size(names) + 1);

    // Lowercases a copy byte by byte, passing each byte as unsigned char so that bytes above 127
    // do not reach tolower as negative values.
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    // Order is checked only under lowercase comparison, so names that differ only in case may come
    // in any order among themselves.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
        return lower(a) < lower(b);
    })) << ::testing::PrintToString(order);
    // The three spellings of meier must sit next to each other, and meiers must follow straight
    // after them.
    const auto first =
        std::find_if(order.begin(), order.end(), [&](const std::string& n) { return lower(n) == "meier"; });
    ASSERT_NE(first, order.end());
    for (int k = 0; k < 3; ++k) EXPECT_EQ(lower(*(first + k)), "meier") << ::testing::PrintToString(order);
    EXPECT_EQ(*(first + 3), "meiers");
}

TEST_F(AddressTableTest, ProtectedWithTheMasterPasswordOnly) {
    // Opening with no password and opening with the password in another case both throw. A list
    // with a wrong entry before the right one still opens, so any entry in the list may unlock the
    // table.
    EXPECT_THROW(open("adressen.DB"), talvik::Error);
    EXPECT_THROW(open("adressen.DB", {"quintmarlow"}), talvik::Error);
    auto table = open("adressen.DB", {"etwas anderes", kMaster});
    EXPECT_TRUE(table->Protected());
    EXPECT_EQ(table->RecordCount(), 1);
}

// Has no creation in SetUp, so each test writes settings or creates the table itself.
class AddressTableSettingsTest : public TableTest {};

TEST_F(AddressTableSettingsTest, MasterPasswordComesFromTheSuitesSettings) {
    // With the settings written first, the table that is created then opens only with the password
    // from the settings, not with kMaster.
    writeSuiteSettings("TABELLENPASSWORT=Hausgeheim");
    ASSERT_TRUE(DatenbankAdrAnlegen(u16(dir().string()).c_str(), u"adressen.DB"));
    EXPECT_THROW(open("adressen.DB", {kMaster}), talvik::Error);
    EXPECT_EQ(open("adressen.DB", {"Hausgeheim"})->RecordCount(), 1);
}

TEST_F(AddressTableSettingsTest, CreatingOverAnExistingTableStartsAfresh) {
    const std::u16string database = u16(dir().string());
    ASSERT_TRUE(DatenbankAdrAnlegen(database.c_str(), u"adressen.DB"));
    {
        // The inner scope destroys the open table before the second creation runs.
        auto table = open("adressen.DB", {kMaster});
        append(*table, {{"LftNr", "2"}});
    }
    // Creating again after the append yields one record, so creation replaces the table instead of
    // adding to it.
    ASSERT_TRUE(DatenbankAdrAnlegen(database.c_str(), u"adressen.DB"));
    EXPECT_EQ(open("adressen.DB", {kMaster})->RecordCount(), 1);
}

}  // namespace
