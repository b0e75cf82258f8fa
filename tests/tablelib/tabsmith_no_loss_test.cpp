// The tabsmith command never reports a loss as success: values, passwords and protection arrive
// whole, or the command fails and says why.

#include <QStringList>
#include <string>
#include <vector>

#include "tests/support/dbase_readers.h"
#include "tests/support/paradox_readers.h"
#include "tests/tablelib/tabsmith_cmd_support.h"

using namespace tabsmith_test;

namespace {

using enum talvik::TFieldType;

class NoLossTest : public TabsmithCommandTest {
protected:
    // A keyed Paradox table of floats, one record per value.
    void floats(const std::string& file, const std::vector<const char*>& values);
};

void NoLossTest::floats(const std::string& file, const std::vector<const char*>& values) {
    auto t = component(file);
    t->FieldDefs().Add("Nr", ftInteger, 0, true);
    t->FieldDefs().Add("Wert", ftFloat);
    t->IndexDefs().Add("", "Nr", {talvik::TIndexOption::ixPrimary});
    t->CreateTable();
    t->Open();
    int nr = 0;
    for (const char* v : values) {
        const std::string n = std::to_string(++nr);
        append(*t, {{"Nr", n.c_str()}, {"Wert", v}});
    }
}

// The password checksum of a table file of level 4 or later (0: not protected).
uint32_t passwordKey(const std::string& dbPath) {
    const std::string b = bytesOf(dbPath);
    uint32_t key = 0;
    for (int i = 3; i >= 0; --i) key = key << 8 | static_cast<uint8_t>(b.at(0x5C + static_cast<size_t>(i)));
    return key;
}

TEST_F(NoLossTest, FloatsReachDBaseWholeOrAreRefused) {
    if (const std::string why = talvik::test::tdbfMissing(); !why.empty()) GTEST_SKIP() << why;
    const std::vector<double> whole = {0.123456789, 0.00004, -12345678.5, 999999999.25, 1234.5};
    floats("werte.db", {"0.123456789", "0.00004", "-12345678.5", "999999999.25", "1234.5"});
    for (int level : {3, 4, 5}) {
        SCOPED_TRACE(level);
        const std::string name = "werte" + std::to_string(level) + ".dbf";
        const Outcome r = run({"copy", file("werte.db"), QString::fromStdString(path(name)), "--level",
                               QString::number(level)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<talvik::test::DbfTable> reads{talvik::test::readWithTDbf(path(name))};
        if (talvik::test::dbfreadMissing().empty())
            reads.push_back(talvik::test::readWithDbfread(path(name), level == 3 ? "cp1252" : ""));
        for (const auto& t : reads) {
            const auto column = t.column("WERT");
            ASSERT_EQ(column.size(), whole.size());
            for (size_t i = 0; i < whole.size(); ++i) {
                ASSERT_TRUE(column[i]);
                EXPECT_EQ(std::stod(*column[i]), whole[i]) << *column[i];
            }
        }
    }
    // What the text cannot hold exactly is refused, naming record and field; no target is left.
    for (const char* value : {"0.12345678901", "1000000000", "-100000000", "1e-11"}) {
        SCOPED_TRACE(value);
        fs::remove(path("zuviel.db"));
        floats("zuviel.db", {"1", value});
        for (const char* level : {"3", "4", "5"}) {
            const Outcome r = run({"copy", file("zuviel.db"), file("zuviel.dbf"), "--level", level});
            expectFailure(r, level);
            EXPECT_NE(r.err.find("record 2 (Nr 2)"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("WERT"), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(path("zuviel.dbf")));
        }
    }
}

// Passwords as the settings file has them, never altered, and none empty.
TEST_F(NoLossTest, PasswordsOfTheSettingsAreTakenAsWritten) {
    writeSuiteSettings("TABELLENPASSWORT=ab,cd\nMITARBEITERPASSWORT=pr;ux,1");
    ASSERT_EQ(run({"create", "DatenbankMitarbeiterAnlegen", db(), "Mitarb.db"}).exitCode, 0);
    const auto t = open("Mitarb.db", {"ab,cd"});
    t->First();
    EXPECT_EQ(t->FieldByName("Pass").AsString(), "pr;ux,1");

    writeSuiteSettings("MITARBEITERPASSWORT=");
    const Outcome r = run({"create", "DatenbankMitarbeiterAnlegen", db(), "Leer.db"});
    expectFailure(r, "empty employee password");
    EXPECT_NE(r.err.find("MITARBEITERPASSWORT"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("Leer.db")));
}

// A password the user names is the only one tried, also when the master password would open it.
TEST_F(NoLossTest, ANamedPasswordIsTheOnlyOneTried) {
    ASSERT_EQ(run({"create", "DatenbankPostAnlegen", db(), "post.db"}).exitCode, 0);
    ASSERT_EQ(run({"protect", file("post.db"), "--master"}).exitCode, 0);
    const std::string before = bytesOf(path("post.db"));
    Outcome r = run({"protect", file("post.db"), "--new-password", "Neu", "--old-password", "Falsch"});
    expectFailure(r, "wrong old password");
    EXPECT_NE(r.err.find("old password"), std::string::npos) << r.err;
    EXPECT_EQ(bytesOf(path("post.db")), before);
    expectFailure(run({"describe", file("post.db"), "--password", "Falsch"}), "wrong password");
    expectFailure(run({"dump", file("post.db")}, "Falsch"), "wrong password in the environment");
    EXPECT_EQ(run({"describe", file("post.db")}).exitCode, 0);

    // Done, and said so, without the password.
    r = run({"protect", file("post.db"), "--new-password", "Geheim7", "--old-password", "QuintMarlow"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Table " + path("post.db") + " protected with the new password\n");
    EXPECT_EQ(r.out.find("Geheim7"), std::string::npos);
}

// A Paradox copy of a protected table is protected with the source's password, unless asked not to.
TEST_F(NoLossTest, CopiesKeepTheirSourcesProtection) {
    floats("werte.db", {"1.5", "2"});
    ASSERT_EQ(run({"protect", file("werte.db"), "--new-password", "Eigenes"}).exitCode, 0);
    const struct {
        QStringList args;
        QString password;  // in the environment
        std::string said;
        bool protectedCopy;
    } cases[] = {
        {{"copy", file("werte.db"), file("a.db")},
         "Eigenes",
         ", protected with the source's password (the one given)",
         true},
        {{"copy", file("werte.db"), file("b.db"), "--unprotected"},
         "Eigenes",
         ", unprotected as asked",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Outcome r = run(c.args, c.password);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string target = c.args[2].toStdString();
        EXPECT_EQ(r.out, "2 records copied to " + target + c.said + "\n");
        EXPECT_EQ(r.out.find("Eigenes"), std::string::npos);
        // pxlib reads a protected table without its password (the key is in the header), so the
        // copy is compared with it: the same key as the source, the same records once decrypted.
        EXPECT_EQ(passwordKey(target), c.protectedCopy ? passwordKey(path("werte.db")) : 0u);
        EXPECT_EQ(talvik::test::readWithPxlib(target).size(), 2u);
        if (c.protectedCopy) {
            EXPECT_THROW(open(fs::path(target).filename().string()), std::exception);
        }
        EXPECT_EQ(open(fs::path(target).filename().string(), {"Eigenes"})->RecordCount(), 2);
    }
    // Opened by the suite's master password, the copy gets that one.
    ASSERT_EQ(run({"protect", file("werte.db"), "--master", "--old-password", "Eigenes"}).exitCode, 0);
    const Outcome r = run({"copy", file("werte.db"), file("c.db")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("the suite's master password"), std::string::npos) << r.out;
    EXPECT_NE(passwordKey(path("c.db")), passwordKey(path("a.db")));
    EXPECT_NE(passwordKey(path("c.db")), 0u);
    EXPECT_EQ(open("c.db", {"QuintMarlow"})->RecordCount(), 2);
    expectUsageError(run({"copy", file("werte.db"), file("d.dbf"), "--unprotected"}),
                     "--unprotected for dBase");
}

}  // namespace

namespace {

// Hidden files of the table folder, but the tests' own settings folder.
std::vector<std::string> hiddenFiles(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name[0] == '.' && name != ".config") out.push_back(name);
    }
    return out;
}

TEST_F(NoLossTest, CreateAllMakesItsFolderFirst) {
    const Outcome r = run({"create-all", file("neu")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("false"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(path("neu/adressen.DB")));

    const Outcome refused = run({"create-all", file("fehlt/neu")});
    expectFailure(refused, "a folder whose parent is missing");
    EXPECT_EQ(refused.out, "");
    EXPECT_FALSE(fs::exists(path("fehlt")));
}

// A dBase export's table is found under the name the export writes: TABLE.DBF for a bare name.
TEST_F(NoLossTest, ADBaseExportReplacesOnlyWhenAsked) {
    ASSERT_EQ(run({"create", "AdressenDBase", db(), "adr", "4"}).exitCode, 0);
    const std::string dbf = fileOf(".DBF");
    const std::string before = bytesOf(dbf);
    const Outcome r = run({"create", "AdressenDBase", db(), "adr", "5"});
    expectFailure(r, "existing dBase table");
    EXPECT_NE(r.err.find("--replace"), std::string::npos) << r.err;
    EXPECT_EQ(bytesOf(dbf), before);
    EXPECT_EQ(run({"create", "AdressenDBase", db(), "adr", "5", "--replace"}).exitCode, 0);
    // And the level it was made at, which the file alone shows only when it has B or G fields.
    EXPECT_NE(run({"describe", QString::fromStdString(dbf)}).out.find("level: 5\n"), std::string::npos);
}

// dBase III has no index file, but its table keeps its key unique all the same.
TEST_F(NoLossTest, ALevel3TableKeepsItsKeyUnique) {
    if (const std::string why = talvik::test::tdbfMissing(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(run({"create", "AdressenDBase", db(), "adr.dbf", "3"}).exitCode, 0);
    ASSERT_EQ(run({"insert", file("adr.dbf"), "LftNr=7", "KundenNr=1", "Name=Erste"}).exitCode, 0);
    ASSERT_EQ(run({"insert", file("adr.dbf"), "LftNr=3", "KundenNr=2", "Name=Zweite"}).exitCode, 0);
    const Outcome twice = run({"insert", file("adr.dbf"), "LftNr=7", "KundenNr=3", "Name=Doppelt"});
    expectFailure(twice, "a key given twice");
    EXPECT_NE(twice.err.find("Key violation"), std::string::npos) << twice.err;
    EXPECT_FALSE(fs::exists(path("adr.mdx")));
    std::vector<talvik::test::DbfTable> reads{talvik::test::readWithTDbf(path("adr.dbf"))};
    if (talvik::test::dbfreadMissing().empty())
        reads.push_back(talvik::test::readWithDbfread(path("adr.dbf"), "cp1252"));
    for (const auto& t : reads) {
        using V = std::optional<std::string>;
        EXPECT_EQ(t.column("LFTNR"), (std::vector<V>{"3", "7"}));
        EXPECT_EQ(t.column("NAME"), (std::vector<V>{"Zweite", "Erste"}));
    }
    EXPECT_EQ(hiddenFiles(dir()), std::vector<std::string>{}) << "no lock file stays behind";
}

TEST_F(NoLossTest, EachCommandHasItsOwnHelpAndUsageErrorsExitWith2) {
    Outcome r = run({"create", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("usage: tabsmith create EXPORT DATABASE TABLE", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("copy SOURCE"), std::string::npos);
    r = run({"copy", "--help"});
    EXPECT_EQ(r.out.rfind("usage: tabsmith copy SOURCE TARGET", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--salvage"), std::string::npos);
    r = run({"--help"});
    for (const char* command : {"create ", "copy ", "create-all ", "list-exports", "protect ", "describe ",
                                "dump ", "insert ", "check ", "repair "})
        EXPECT_NE(r.out.find(std::string("\n  ") + command), std::string::npos) << command;
    expectUsageError(run({"copy", file("a.db")}), "copy without a target");
    expectUsageError(run({"check"}), "check without a table");
    expectFailure(run({"check", file("fehlt.db")}), "check of a missing table");
}

}  // namespace

namespace {

uint16_t le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// A chain that goes round loses no record that the primary index, or a scan of the file, still
// finds: repair writes them all, check finds the loop first.
TEST_F(DamagedTableTest, RepairReadsPastABlockChainThatLoops) {
    const std::vector<std::string> records = numbers();
    const struct {
        const char* what;
        bool cutIndex;
        const char* from;
    } cases[] = {
        {"the index whole", false, "the blocks its primary index names"},
        {"the index cut too", true, "every block of the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dbPath = fileOf(".DB");
        std::string db = bytesOf(dbPath);
        const size_t h = headerSize(db);
        const uint16_t first = le16(db, 0x0E);
        const size_t second = h + (le16(db, h + (first - 1u) * 2048) - 1u) * 2048;
        db[second] = static_cast<char>(first);  // the second block leads back to the first
        db[second + 1] = static_cast<char>(first >> 8);
        writeBytes(dbPath, db);
        if (c.cutIndex) {
            const std::string pxPath = fileOf(".PX");
            const std::string px = bytesOf(pxPath);
            writeBytes(pxPath, px.substr(0, headerSize(px) + 100));
        }
        const Outcome checked = run({"check", file("kunden.db")});
        expectFailure(checked, "check");
        EXPECT_NE(checked.err.find("the block chain loops at block " + std::to_string(first)),
                  std::string::npos)
            << checked.err;
        const Outcome repaired = run({"repair", file("kunden.db")});
        ASSERT_EQ(repaired.exitCode, 0) << repaired.err;
        EXPECT_NE(repaired.out.find(c.from), std::string::npos) << repaired.out;
        EXPECT_NE(repaired.out.find("rewritten with " + std::to_string(kRecords) + " records"),
                  std::string::npos)
            << repaired.out;
        EXPECT_EQ(run({"check", file("kunden.db")}).exitCode, 0);
        EXPECT_EQ(numbers(), records);
    }
}

}  // namespace
