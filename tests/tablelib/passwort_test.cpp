// TablePasswort on the caller's table: open or closed, shared or exclusive, and the passwords it
// takes.

#include <string>

#include "platform/core/error.h"
#include "tablelib/include/tabsmith.h"
#include "tests/tablelib/tablelib_test_support.h"

namespace {

using tabsmith_test::TableTest;
using tabsmith_test::u16;

// Each test gets an unprotected AdrPlus.db that SetUp creates and fills with two records, Lisa and
// Tom, both under LftNr 1; the helpers then check that protecting keeps exactly those two.
class PasswortTest : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        // The further-persons table: unprotected, and small.
        ASSERT_TRUE(DatenbankPlusAnlegen(u16(dir().string()).c_str(), u"AdrPlus.db"));
        auto table = open("AdrPlus.db");
        // Lisa carries a birthday and Tom none, so after protection expectProtectedWith checks a
        // date value as well as a name.
        append(*table, {{"LftNr", "1"}, {"Name", "Lisa"}, {"GebTag", "2012-03-15"}});
        append(*table, {{"LftNr", "1"}, {"Name", "Tom"}});
    }

    // The table as a caller holds it: named, in a session of its own, not opened.
    std::unique_ptr<talvik::Table> component() { return TableTest::component("AdrPlus.db"); }

    // The table holds its records and opens with password only.
    void expectProtectedWith(const std::string& password) {
        // An open without any password must throw, which shows the table is protected; the next
        // open, with the password, shows the data is still readable through it.
        EXPECT_THROW(open("AdrPlus.db"), talvik::Error);
        auto table = open("AdrPlus.db", {password});
        EXPECT_TRUE(table->Protected());
        EXPECT_EQ(table->RecordCount(), 2);
        // Lisa was appended before Tom, and the check expects her to be the first record the table
        // reads.
        table->First();
        EXPECT_EQ(table->FieldByName("Name").AsString(), "Lisa");
        EXPECT_EQ(table->FieldByName("GebTag").AsString(), "2012-03-15");
    }
};

// On success TablePasswort leaves the caller's component closed and set exclusive, even though it
// was open and shared before.
TEST_F(PasswortTest, OnAnOpenSharedTable) {
    auto table = component();
    table->Open();
    ASSERT_FALSE(table->Exclusive());
    EXPECT_TRUE(TablePasswort(*table, u"Geheim"));
    EXPECT_FALSE(table->Active());
    EXPECT_TRUE(table->Exclusive());
    expectProtectedWith("Geheim");
}

// A closed component ends in the same state as an open one: inactive and exclusive.
TEST_F(PasswortTest, OnAClosedTable) {
    auto table = component();
    EXPECT_TRUE(TablePasswort(*table, u"Geheim"));
    EXPECT_FALSE(table->Active());
    EXPECT_TRUE(table->Exclusive());
    expectProtectedWith("Geheim");
}

// Here the component was already exclusive, so only the closing is left to check.
TEST_F(PasswortTest, OnAnOpenExclusiveTable) {
    auto table = component();
    table->SetExclusive(true);
    table->Open();
    EXPECT_TRUE(TablePasswort(*table, u"Geheim"));
    EXPECT_FALSE(table->Active());
    expectProtectedWith("Geheim");
}

// No exception leaves the export; the caller learns why from TabsmithLastError.
TEST_F(PasswortTest, TableOpenElsewhereGivesFalseWithTheReason) {
    // A second handle keeps the table open, so TablePasswort has to fail; closing it before the
    // last check lets that open run alone.
    auto other = open("AdrPlus.db");
    auto table = component();
    bool result = true;
    // The result starts as true, so a false can only come from the call itself.
    EXPECT_NO_THROW(result = TablePasswort(*table, u"Geheim"));
    EXPECT_FALSE(result);
    EXPECT_NE(std::u16string(TabsmithLastError()).find(u"open elsewhere"), std::u16string::npos);
    other->Close();
    // Nothing changed: it still opens without a password.
    EXPECT_FALSE(open("AdrPlus.db")->Protected());
}

// Thirty-one characters is the top of the "1 to 31" range. The password must not be cut short: its
// first 30 characters have to be refused.
TEST_F(PasswortTest, ThirtyOneCharactersAreTakenWhole) {
    const std::string password = "abcdefghijklmnopqrstuvwxyzABCDE";
    ASSERT_EQ(password.size(), 31u);
    auto table = component();
    EXPECT_TRUE(TablePasswort(*table, u16(password).c_str()));
    EXPECT_THROW(open("AdrPlus.db", {password.substr(0, 30)}), talvik::Error);
    expectProtectedWith(password);
}

TEST_F(PasswortTest, WindowsCharactersAreFine) {
    auto table = component();
    // ü, ß and € are all in Windows-1252, so this password is taken as it is.
    EXPECT_TRUE(TablePasswort(*table, u"Grüße€"));
    expectProtectedWith("Grüße€");
}

// A refused password still leaves the component closed and exclusive, just as a success does, but
// the file stays unprotected with both of its records.
TEST_F(PasswortTest, PasswordsTheTableCannotHoldAreRefusedAndChangeNothing) {
    const struct {
        const char* what;
        std::u16string password;
    } cases[] = {
        {"32 characters", u"abcdefghijklmnopqrstuvwxyzABCDEF"},
        {"empty", u""},
        {"outside Windows-1252", u"密码"},
    };
    for (const auto& c : cases) {
        auto table = component();
        table->Open();
        EXPECT_FALSE(TablePasswort(*table, c.password.c_str())) << c.what;
        EXPECT_NE(std::u16string(TabsmithLastError()).find(u"1 to 31"), std::u16string::npos) << c.what;
        EXPECT_FALSE(table->Active()) << c.what;
        EXPECT_TRUE(table->Exclusive()) << c.what;
        auto plain = open("AdrPlus.db");
        EXPECT_FALSE(plain->Protected()) << c.what;
        EXPECT_EQ(plain->RecordCount(), 2) << c.what;
    }
    // A null password is refused like the others and returns false.
    EXPECT_FALSE(TablePasswort(*component(), nullptr));
}

// The first component goes out of scope with the table protected by Erstes; a new component then
// changes the password.
TEST_F(PasswortTest, ChangingThePasswordOfAProtectedTable) {
    {
        auto table = component();
        ASSERT_TRUE(TablePasswort(*table, u"Erstes"));
    }
    auto table = component();
    // The session is given the current password first, because the protected table will not open
    // without it.
    table->session().AddPassword("Erstes");
    EXPECT_TRUE(TablePasswort(*table, u"Zweites"));
    EXPECT_THROW(open("AdrPlus.db", {"Erstes"}), talvik::Error);
    expectProtectedWith("Zweites");
}

TEST_F(PasswortTest, MissingTableGivesFalseWithTheReason) {
    auto table = component();
    // Pointing the component at a file that does not exist must give false and a reason, not an
    // exception.
    table->SetTableName("fehlt.db");
    bool result = true;
    EXPECT_NO_THROW(result = TablePasswort(*table, u"Geheim"));
    EXPECT_FALSE(result);
    // rfind with position 0 only matches at the start, so this requires the message to begin with
    // "not found: ".
    EXPECT_EQ(std::u16string(TabsmithLastError()).rfind(u"not found: ", 0), 0u)
        << tabsmith_test::utf8(TabsmithLastError());
}

}  // namespace
