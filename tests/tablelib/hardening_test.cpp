// Tabsmith never loses protection or data silently: a table that is to be protected is made only
// with a usable master password, a failure after creation takes back what the call made, values
// from outside are fitted to their field, and a replaced table is kept as a backup.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "tablelib/include/tabsmith.h"
#include "tablelib/text.h"
#include "tests/tablelib/tablelib_test_support.h"

namespace {

using tabsmith_test::TableTest;
using tabsmith_test::u16;
using tabsmith_test::utf8;
namespace fs = std::filesystem;

const char* kMaster = "QuintMarlow";

// Every file of the folder with its bytes.
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (!e.is_regular_file() || e.path().filename().string()[0] == '.') continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

class HardeningTest : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        fs::create_directory(db());
    }
    fs::path db() const { return dir() / "db"; }
    std::u16string database() const { return u16(db().string()); }
};

TEST_F(HardeningTest, UnusableMasterPasswordCreatesNothing) {
    const struct {
        const char* what;
        std::string settings;  // the whole AMPLEX.conf
        const char* reason;
    } cases[] = {
        {"empty", "[General]\nTABELLENPASSWORT=\"\"\n", "TABELLENPASSWORT"},
        {"32 characters", "[General]\nTABELLENPASSWORT=abcdefghijklmnopqrstuvwxyzABCDEF\n",
         "TABELLENPASSWORT"},
        {"outside Windows-1252", "[General]\nTABELLENPASSWORT=密码\n", "TABELLENPASSWORT"},
        {"damaged settings file", "[General\nTABELLENPASSWORT=QuintMarlow\n", "AMPLEX.conf"},
    };
    // Every export that protects its table, and one that does not, which needs no password.
    bool (*const protectedExports[])(const char16_t*, const char16_t*) = {
        DatenbankAdrAnlegen,
        DatenbankVertragAnlegen,
        DatenbankGesellschaftAnlegen,
        DatenbankMitarbeiterAnlegen,
        DatenbankFelderAnlegen,
        DatenbankSelektionAnlegen,
        CallInDatenbank,
        TransDatenbank,
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeConfig("AMPLEX.conf", c.settings);
        for (auto create : protectedExports) {
            bool result = true;
            EXPECT_NO_THROW(result = create(database().c_str(), u"t.db"));
            EXPECT_FALSE(result);
            const std::string reason = utf8(TabsmithLastError());
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
            EXPECT_EQ(reason.find("abcdefghij"), std::string::npos) << "the password is never shown";
            EXPECT_TRUE(contents(db()).empty());
        }
        EXPECT_TRUE(DatenbankZoneAnlegen(database().c_str(), u"zone.db")) << utf8(TabsmithLastError());
        fs::remove(db() / "zone.db");
        fs::remove(db() / "zone.PX");
        fs::remove(db() / "zone.tvc");
    }
}

// The employee's password the field cannot hold fails the first record after the table was
// created: the call takes the new table back, and a table it replaced is back in place.
TEST_F(HardeningTest, FailureAfterCreationTakesBackWhatTheCallMade) {
    writeSuiteSettings("MITARBEITERPASSWORT=dreizehnZeich");
    EXPECT_FALSE(DatenbankMitarbeiterAnlegen(database().c_str(), u"mitarb.db"));
    EXPECT_NE(utf8(TabsmithLastError()).find("Pass"), std::string::npos) << utf8(TabsmithLastError());
    EXPECT_TRUE(contents(db()).empty());

    writeSuiteSettings("");
    ASSERT_TRUE(DatenbankMitarbeiterAnlegen(database().c_str(), u"mitarb.db"));
    {
        auto table = open("mitarb.db", {kMaster}, db().string());
        append(*table, {{"Nummer", "1"}, {"Name", "Anna"}});
        append(*table, {{"Nummer", "2"}, {"Name", "Bert"}});
    }
    const auto before = contents(db());
    writeSuiteSettings("MITARBEITERPASSWORT=dreizehnZeich");
    EXPECT_FALSE(DatenbankMitarbeiterAnlegen(database().c_str(), u"mitarb.db"));
    EXPECT_EQ(contents(db()), before);
    EXPECT_EQ(open("mitarb.db", {kMaster}, db().string())->RecordCount(), 3);
}

TEST_F(HardeningTest, ReplacedTableIsKeptAsABackup) {
    ASSERT_TRUE(DatenbankPostAnlegen(database().c_str(), u"post.db"));
    {
        auto table = open("post.db", {}, db().string());
        for (const char* n : {"1", "2", "3"}) append(*table, {{"LftNr", "1"}, {"Nummer", n}});
    }
    const auto before = contents(db());
    ASSERT_TRUE(DatenbankPostAnlegen(database().c_str(), u"post.db"));
    EXPECT_EQ(open("post.db", {}, db().string())->RecordCount(), 0);

    // Every file of the old table is there under its name with the backup suffix, byte for byte.
    const auto after = contents(db());
    for (const auto& [name, bytes] : before) {
        bool kept = false;
        for (const auto& [other, otherBytes] : after)
            kept = kept || (other.rfind(name + ".replaced-", 0) == 0 && otherBytes == bytes);
        EXPECT_TRUE(kept) << name;
    }

    // A second replacement within the same second gets backups of its own.
    ASSERT_TRUE(DatenbankPostAnlegen(database().c_str(), u"post.db"));
    EXPECT_EQ(contents(db()).size(), 3 * before.size());
}

TEST_F(HardeningTest, ReplacementThatFailsLeavesTheTableAndNoBackup) {
    ASSERT_TRUE(DatenbankPostAnlegen(database().c_str(), u"post.db"));
    const auto before = contents(db());
    auto other = open("post.db", {}, db().string());
    EXPECT_FALSE(DatenbankPostAnlegen(database().c_str(), u"post.db"));
    EXPECT_NE(utf8(TabsmithLastError()).find("in use"), std::string::npos) << utf8(TabsmithLastError());
    EXPECT_EQ(contents(db()), before);
}

TEST(FitWindows1252, TextFromOutsideFitsTheField) {
    const struct {
        std::string text;
        std::size_t size;
        std::string fitted;
    } cases[] = {
        {"meier", 35, "meier"},
        {"jörg.müller", 35, "jörg.müller"},
        {"王小明", 35, "???"},
        {"a😀b", 35, "a?b"},  // one character outside the code page, one '?'
        {"€uro", 35, "€uro"},
        {std::string(40, 'x'), 35, std::string(35, 'x')},
        {"ä" + std::string(40, 'y'), 3, "äyy"},
        {"ab\xFF"
         "cd",
         35, "ab?cd"},  // a byte that is no UTF-8
        {"", 35, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(talvik::tabsmith::fitWindows1252(c.text, c.size), c.fitted) << c.text;
}

}  // namespace
