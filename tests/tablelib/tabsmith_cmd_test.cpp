// The tabsmith command, run as a program.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "tablelib/export_table.h"
#include "tests/support/dbase_readers.h"
#include "tests/tablelib/tabsmith_cmd_support.h"

using namespace tabsmith_test;

namespace {

// --help is honoured right after a command and even after its table argument, and -h acts like
// --help. Each form prints the usage and exits 0.
TEST_F(TabsmithCommandTest, HelpEverywhere) {
    for (const QStringList& args : {QStringList{"--help"}, QStringList{"create", "--help"},
                                    QStringList{"dump", "x.db", "--help"}, QStringList{"-h"}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_NE(r.out.find("usage: tabsmith"), std::string::npos);
    }
}

// Each case is a command line the parser rejects, so each must exit 2 with one line on standard
// error and no output. A missing table is a failure after parsing and exits 1. None of the runs
// may leave a t.db behind.
TEST_F(TabsmithCommandTest, BadCommandLinesFailWithOneLine) {
    const struct {
        const char* what;
        QStringList args;
    } cases[] = {
        {"nothing", {}},
        {"unknown command", {"frobnicate"}},
        {"unknown export", {"create", "Gibtsnicht", db(), "t.db"}},
        {"not a create export", {"create", "TablePasswort", db(), "t.db"}},
        {"protect without a new password", {"protect", file("t.db")}},
        {"protect with two new passwords", {"protect", file("t.db"), "--master", "--new-password", "x"}},
        {"create-all without a database", {"create-all"}},
        {"an option of another command", {"describe", file("t.db"), "--replace"}},
        {"protect's option elsewhere", {"create", "DatenbankPlusAnlegen", db(), "t.db", "--master"}},
        {"level for an export without one", {"create", "DatenbankPlusAnlegen", db(), "t.db", "7"}},
        {"missing arguments", {"create", "DatenbankPlusAnlegen", db()}},
        {"unknown option", {"describe", file("t.db"), "--verbose"}},
        {"option without value", {"dump", file("t.db"), "--index"}},
        {"insert without values", {"insert", file("t.db")}},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        expectUsageError(r, c.what);
        EXPECT_TRUE(r.out.empty()) << c.what;
    }
    expectFailure(run({"describe", file("fehlt.db")}), "missing table");
    EXPECT_FALSE(fs::exists(path("t.db")));
}

TEST_F(TabsmithCommandTest, CreatePrintsTheExportsResult) {
    // This export makes a missing folder whose parent exists, so sub is created and the export
    // prints true. The second call fails because fehlt does not exist either.
    Outcome r = run({"create", "DatenbankPlusAnlegen", file("sub"), "AdrPlus.db"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "true\n");
    EXPECT_TRUE(fs::exists(path("sub/AdrPlus.db")));

    r = run({"create", "DatenbankPlusAnlegen", file("fehlt/sub"), "AdrPlus.db"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "false\n");
    // Why, from the library, on one line.
    expectFailure(r, "missing directory");
    EXPECT_NE(r.err.find("does not exist"), std::string::npos) << r.err;
}

// Re-running create must not wipe a table: it is refused, and --replace keeps the old files.
TEST_F(TabsmithCommandTest, CreateReplacesOnlyWhenAskedAndKeepsTheOldFiles) {
    // Three records are stored first so the refused create below can be shown to leave them in
    // place.
    ASSERT_EQ(run({"create", "DatenbankPostAnlegen", db(), "post.db"}).exitCode, 0);
    for (const char* n : {"1", "2", "3"})
        ASSERT_EQ(run({"insert", file("post.db"), "LftNr=1", QString("Nummer=") + n}).exitCode, 0);

    // POST.DB names the same table as post.db, so the test for an existing table ignores case.
    Outcome r = run({"create", "DatenbankPostAnlegen", db(), "POST.DB"});
    expectFailure(r, "existing table");
    EXPECT_NE(r.err.find("--replace"), std::string::npos) << r.err;
    EXPECT_EQ(json(run({"describe", file("post.db"), "--json"})).object().value("records").toInt(), 3);

    // With --replace the old table is renamed to a name starting with post.db.replaced-. Exactly
    // one such backup must exist, and the new table has no records.
    r = run({"create", "DatenbankPostAnlegen", db(), "post.db", "--replace"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(json(run({"describe", file("post.db"), "--json"})).object().value("records").toInt(), 0);
    int backups = 0;
    for (const auto& e : fs::directory_iterator(dir()))
        if (e.path().filename().string().rfind("post.db.replaced-", 0) == 0) ++backups;
    EXPECT_EQ(backups, 1);
}

// One row of the export table: the export's name, its ordinal and the file name its table gets.
struct ExportRow {
    const char* name;
    int ordinal;
    const char* fileName;
};

// The export table macro expands ROW once per export. Rows with a null fileName are left out of
// create-all's output but still listed by list-exports.
constexpr ExportRow kExportRows[] = {
#define ROW(name, ordinal, form, schema, fileName) {#name, ordinal, fileName},
    TABSMITH_EXPORT_TABLE(ROW)
#undef ROW
};

TEST_F(TabsmithCommandTest, CreateAllBuildsTheWholeDatabase) {
    fs::create_directory(path("daten"));
    // create-all prints, in the macro's order, one line per table: export name, file name and
    // true, separated by tabs.
    const Outcome all = run({"create-all", file("daten")});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_TRUE(all.err.empty()) << all.err;
    // One line per table of the suite, in the suite's numbering.
    std::string lines;
    for (const ExportRow& row : kExportRows)
        if (row.fileName != nullptr) lines += std::string(row.name) + "\t" + row.fileName + "\ttrue\n";
    EXPECT_EQ(all.out, lines);
    // Every table shows what the suite gives for it: its field count, whether it is protected and
    // at level 7, its first record.
    const struct {
        const char* exportName;
        int fields;
        bool isProtected;
        bool level7;
        int records;
    } facts[] = {
        {"DatenbankAdrAnlegen", 63, true, false, 1},
        {"DatenbankPlusAnlegen", 9, false, false, 0},
        {"DatenbankVertragAnlegen", 97, true, true, 0},
        {"DatenbankGesellschaftAnlegen", 47, true, false, 0},
        {"DatenbankMitarbeiterAnlegen", 33, true, false, 1},
        {"DatenbankFelderAnlegen", 5, true, true, 0},
        {"DatenbankSelektionAnlegen", 2, true, true, 0},
        {"DatenbankZoneAnlegen", 2, false, false, 0},
        {"DatenbankCallByAnlegen", 4, false, false, 0},
        {"DatenbankPLZAnlegen", 4, false, true, 0},
        {"DatenbankBLZAnlegen", 2, false, false, 0},
        {"DatenbankTagAnlegen", 12, false, false, 0},
        {"DatenbankProgAnlegen", 3, false, false, 0},
        {"DatenbankSteuerAnlegen", 2, false, false, 0},
        {"DatenbankPostAnlegen", 8, false, true, 0},
        {"DatenbankPostMaklerAnlegen", 9, false, true, 0},
        {"DatenbankSchadenAnlegen", 10, false, false, 0},
        {"DatenbankKontakteAnlegen", 8, false, true, 0},
        {"DatenbankTerminAnlegen", 23, false, false, 0},
        {"DatenbankProjektAnlegen", 4, false, true, 0},
        {"DatenbankProjektAdrAnlegen", 2, false, false, 0},
        {"WaehrungDatenbank", 5, false, true, 1},
        {"CallInDatenbank", 10, true, true, 0},
        {"TransDatenbank", 7, true, true, 0},
    };
    // The facts must cover exactly the rows that name a file, so a table added to the export table
    // fails here until it gets its facts.
    ASSERT_EQ(
        std::ranges::count_if(kExportRows, [](const ExportRow& row) { return row.fileName != nullptr; }),
        std::ssize(facts));
    for (const auto& f : facts) {
        SCOPED_TRACE(f.exportName);
        const auto row = std::ranges::find_if(
            kExportRows, [&](const ExportRow& r) { return std::string(r.name) == f.exportName; });
        ASSERT_NE(row, std::end(kExportRows));
        ASSERT_NE(row->fileName, nullptr);
        const Outcome d = run({"describe", file((std::string("daten/") + row->fileName).c_str()), "--json"});
        ASSERT_EQ(d.exitCode, 0) << d.err;
        const QJsonObject o = json(d).object();
        EXPECT_EQ(o.value("fields").toArray().size(), f.fields);
        EXPECT_EQ(o.value("protected").toBool(), f.isProtected);
        // The level is checked only where the suite asks for 7; for other tables the engine picks
        // the level from the fields and indexes.
        if (f.level7) {
            EXPECT_EQ(o.value("level").toInt(), 7);
        }
        EXPECT_EQ(o.value("records").toInt(), f.records);
    }

    // A second run replaces nothing without --replace.
    const Outcome again = run({"create-all", file("daten")});
    // Every table already exists, so each create is refused without --replace: the run exits 1 and
    // no line ends in true.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.out.find("\ttrue\n"), std::string::npos) << again.out;
}

TEST_F(TabsmithCommandTest, ListExportsShowsTheWholeNumbering) {
    // list-exports prints every row, with or without a file name, as name, ordinal and yes.
    const Outcome r = run({"list-exports"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string lines;
    for (const ExportRow& row : kExportRows)
        lines += std::string(row.name) + "\t" + std::to_string(row.ordinal) + "\tyes\n";
    EXPECT_EQ(r.out, lines);
}

// A damaged settings file matters only to a table that needs the master password.
TEST_F(TabsmithCommandTest, DamagedSettingsDoNotStopUnprotectedTables) {
    ASSERT_EQ(run({"create", "DatenbankPostAnlegen", db(), "post.db"}).exitCode, 0);
    ASSERT_EQ(run({"create", "DatenbankAdrAnlegen", db(), "adressen.DB"}).exitCode, 0);
    // The missing closing bracket makes the settings unreadable. Only the protected address table,
    // which needs the master password from them, must fail, and its message names the settings
    // file. An explicit --password goes around the settings.
    writeConfig("AMPLEX.conf", "[General\nTABELLENPASSWORT=QuintMarlow\n");
    EXPECT_EQ(run({"describe", file("post.db")}).exitCode, 0);
    EXPECT_EQ(run({"dump", file("post.db")}).exitCode, 0);
    EXPECT_EQ(run({"insert", file("post.db"), "LftNr=1", "Nummer=1"}).exitCode, 0);
    EXPECT_EQ(run({"dump", file("adressen.DB"), "--password", "QuintMarlow"}).exitCode, 0);
    const Outcome r = run({"describe", file("adressen.DB")});
    expectFailure(r, "protected table, settings damaged");
    EXPECT_NE(r.err.find("AMPLEX.conf"), std::string::npos) << r.err;
}

TEST_F(TabsmithCommandTest, CreateThroughTheStoredAlias) {
    // BDE.conf maps the alias Datenbank to the daten folder, so the database argument may be an
    // alias. The folder does not exist yet and is made by the export.
    writeConfig("BDE.conf", "[Datenbank]\nPATH=" + path("daten") + "\n");
    Outcome r = run({"create", "DatenbankPlusAnlegen", "Datenbank", "AdrPlus.db"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "true\n");
    EXPECT_TRUE(fs::exists(path("daten/AdrPlus.db")));

    // With the section header broken the alias no longer resolves, so create prints false, exits 1
    // and writes no table.
    writeConfig("BDE.conf", "[Datenbank\nPATH=" + path("daten") + "\n");
    r = run({"create", "DatenbankPlusAnlegen", "Datenbank", "Post.db"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "false\n");
    EXPECT_FALSE(fs::exists(path("daten/Post.db")));
}

TEST_F(TabsmithCommandTest, DescribeTheAddressTable) {
    ASSERT_EQ(run({"create", "DatenbankAdrAnlegen", db(), "adressen.DB"}).exitCode, 0);
    // The JSON form lists each field as name, type, size and required. Field 2, Name, has size 80,
    // and IName lists its fields joined by semicolons with ixCaseInsensitive as its only option.
    const Outcome r = run({"describe", file("adressen.DB"), "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject d = json(r).object();
    EXPECT_TRUE(d.value("protected").toBool());
    EXPECT_EQ(d.value("records").toInt(), 1);
    EXPECT_GE(d.value("level").toInt(), 5);  // long integers, logicals and time stamps need it
    const QJsonArray fields = d.value("fields").toArray();
    ASSERT_EQ(fields.size(), 63);
    EXPECT_EQ(fields[0].toObject(),
              (QJsonObject{{"name", "LftNr"}, {"type", "ftInteger"}, {"size", 0}, {"required", true}}));
    EXPECT_EQ(fields[2].toObject(),
              (QJsonObject{{"name", "Name"}, {"type", "ftString"}, {"size", 80}, {"required", false}}));
    bool sawIName = false;
    for (const QJsonValue& v : d.value("indexes").toArray()) {
        const QJsonObject i = v.toObject();
        if (i.value("name").toString() != "IName") continue;
        sawIName = true;
        EXPECT_EQ(i.value("fields").toString(), "Name;Vorname;Gebtag");
        EXPECT_EQ(i.value("options").toArray(), QJsonArray{"ixCaseInsensitive"});
    }
    EXPECT_TRUE(sawIName);

    // The plain text form shows the same facts as readable lines.
    const Outcome text = run({"describe", file("adressen.DB")});
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_NE(text.out.find("protected: yes"), std::string::npos);
    EXPECT_NE(text.out.find("records: 1"), std::string::npos);
}

TEST_F(TabsmithCommandTest, InsertGoesThroughEveryCheck) {
    ASSERT_EQ(run({"create", "DatenbankPlusAnlegen", db(), "AdrPlus.db"}).exitCode, 0);
    const QString t = file("AdrPlus.db");
    // Field names match regardless of case (gebtag), dates are given as YYYY-MM-DD, and an empty
    // value is accepted.
    EXPECT_EQ(run({"insert", t, "LftNr=1", "Name=Lisa", "gebtag=2012-03-15"}).exitCode, 0);
    EXPECT_EQ(run({"insert", t, "LftNr=2", "Name=Lisa", "Funk="}).exitCode, 0);

    const struct {
        const char* what;
        QStringList values;
    } refused[] = {
        {"key violation", {"LftNr=1", "Name=Lisa"}},
        {"required field empty", {"LftNr=3"}},
        {"unknown field", {"LftNr=4", "Name=Tom", "Alter=9"}},
        {"not a number", {"LftNr=vier", "Name=Tom"}},
    };
    // Each refused insert must exit 1 with one line of error. A value without = is a usage error
    // and exits 2.
    for (const auto& c : refused) expectFailure(run(QStringList{"insert", t} + c.values), c.what);
    expectUsageError(run({"insert", t, "LftNr"}), "not FIELD=VALUE");

    // Only the two accepted records remain. The second was given no date, so its GebTag comes back
    // as null.
    const Outcome dump = run({"dump", t, "--json"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    const QJsonArray records = json(dump).array();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].toObject().value("LftNr").toInt(), 1);
    EXPECT_EQ(records[0].toObject().value("GebTag").toString(), "2012-03-15");
    EXPECT_TRUE(records[1].toObject().value("GebTag").isNull());
}

TEST_F(TabsmithCommandTest, DumpInIndexOrderAndAsEscapedText) {
    // The address table starts with one record of its own; three inserts make four. IName ignores
    // case, so the two spellings of zorn sort together into the last two places, and their order
    // between themselves is not checked.
    ASSERT_EQ(run({"create", "DatenbankAdrAnlegen", db(), "adressen.DB"}).exitCode, 0);
    const QString t = file("adressen.DB");
    ASSERT_EQ(run({"insert", t, "LftNr=2", "Name=zorn"}).exitCode, 0);
    ASSERT_EQ(run({"insert", t, "LftNr=3", "Name=Adler\tund\nSohn"}).exitCode, 0);
    ASSERT_EQ(run({"insert", t, "LftNr=4", "Name=ZORN"}).exitCode, 0);

    Outcome r = run({"dump", t, "--index", "IName", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    QStringList names;
    for (const QJsonValue& v : json(r).array()) names << v.toObject().value("Name").toString();
    ASSERT_EQ(names.size(), 4);
    EXPECT_EQ(names.first(), "Adler\tund\nSohn");
    EXPECT_EQ(names.mid(2).join(',').toLower(), "zorn,zorn");

    // The text dump starts with a heading of field names and escapes tab and newline as \t and \n,
    // so each record stays on one line. That gives 5 newlines: the heading and four records.
    r = run({"dump", t});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("LftNr\tKundenNr\tName\t", 0), 0u);
    EXPECT_NE(r.out.find("\tAdler\\tund\\nSohn\t"), std::string::npos);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5);

    expectFailure(run({"dump", t, "--index", "IGibtsNicht"}), "unknown index");
}

// The secret must not appear in any output or error, whether it was given as the new password,
// through --password or through TABSMITH_PASSWORD.
TEST_F(TabsmithCommandTest, PasswordsFromOptionOrEnvironmentAreNeverShown) {
    ASSERT_EQ(run({"create", "DatenbankPlusAnlegen", db(), "AdrPlus.db"}).exitCode, 0);
    const QString t = file("AdrPlus.db");
    const QString secret = QStringLiteral("Sehr9Geheim");
    Outcome r = run({"protect", t, "--new-password", secret});
    EXPECT_EQ(r.exitCode, 0) << r.err;

    // Without a password the protected table cannot be read at all.
    const Outcome refused = run({"dump", t});
    expectFailure(refused, "no password");
    const Outcome byOption = run({"dump", t, "--password", secret});
    const Outcome byEnv = run({"dump", t}, secret);
    EXPECT_EQ(byOption.exitCode, 0) << byOption.err;
    EXPECT_EQ(byEnv.exitCode, 0) << byEnv.err;
    EXPECT_EQ(run({"insert", t, "LftNr=1", "Name=Lisa"}, secret).exitCode, 0);

    for (const Outcome& x : {r, refused, byOption, byEnv}) {
        EXPECT_EQ(x.out.find(secret.toStdString()), std::string::npos);
        EXPECT_EQ(x.err.find(secret.toStdString()), std::string::npos);
    }
}

// protect says which password is wrong, and a password left in the environment never becomes the
// new one.
TEST_F(TabsmithCommandTest, ProtectTakesItsPasswordsExplicitly) {
    ASSERT_EQ(run({"create", "DatenbankPlusAnlegen", db(), "AdrPlus.db"}).exitCode, 0);
    const QString t = file("AdrPlus.db");
    // TABSMITH_PASSWORD is set in the child, yet the table takes only the password given by
    // --new-password.
    ASSERT_EQ(run({"protect", t, "--new-password", "Erstes"}, "Liegengeblieben").exitCode, 0);
    EXPECT_TRUE(open("AdrPlus.db", {"Erstes"})->Protected());

    // A wrong old password and an overlong new one (32 characters) are each reported by naming the
    // password at fault. Neither changes the table, which still opens with Erstes.
    Outcome r = run({"protect", t, "--old-password", "Falsch", "--new-password", "Zweites"});
    expectFailure(r, "wrong old password");
    EXPECT_NE(r.err.find("old password"), std::string::npos) << r.err;
    r = run({"protect", t, "--old-password", "Erstes", "--new-password", QString(32, QLatin1Char('x'))});
    expectFailure(r, "new password too long");
    EXPECT_NE(r.err.find("new password"), std::string::npos) << r.err;
    EXPECT_TRUE(open("AdrPlus.db", {"Erstes"})->Protected());

    // A table whose password is not the master one gets the master password.
    r = run({"protect", t, "--old-password", "Erstes", "--master"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(open("AdrPlus.db", {"QuintMarlow"})->Protected());

    // Passwords written as NAME=VALUE, as every option with a value may be.
    r = run({"protect", t, "--old-password=QuintMarlow", "--new-password=Drittes"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(open("AdrPlus.db", {"Drittes"})->Protected());
    EXPECT_EQ(run({"dump", t, "--password=Drittes"}).exitCode, 0);
}

TEST_F(TabsmithCommandTest, ProtectUsesTheMasterPasswordByDefault) {
    // TABELLENPASSWORT in the suite settings replaces QuintMarlow as the master password. The
    // command reads the settings and opens the table, while a session given only QuintMarlow is
    // refused.
    writeSuiteSettings("TABELLENPASSWORT=Hauspasswort");
    ASSERT_EQ(run({"create", "DatenbankPostAnlegen", db(), "post.db"}).exitCode, 0);
    ASSERT_EQ(run({"protect", file("post.db"), "--master"}).exitCode, 0);
    // The tests' settings are the command's settings: it opens; a session without it does not.
    EXPECT_EQ(run({"describe", file("post.db")}).exitCode, 0);
    EXPECT_THROW(open("post.db", {"QuintMarlow"}), std::exception);
    EXPECT_TRUE(open("post.db", {"Hauspasswort"})->Protected());
}

}  // namespace

// ---- the dBase exports and copy ------------------------------------------------------------

namespace {

// The dBase tests start from the address table's own first record plus LftNr 10 and 2, so a copy
// has three records whose key order (1, 2, 10) differs from the order they were stored in.
class TabsmithDBaseCommandTest : public TabsmithCommandTest {
protected:
    // The suite's address table with three records, given out of key order.
    void addresses() {
        ASSERT_EQ(run({"create", "DatenbankAdrAnlegen", db(), "adressen.DB"}).exitCode, 0);
        // 240 e's plus a 12-character domain give 252 characters; every reader must get them back
        // in full.
        const std::string mail = std::string(240, 'e') + "@beispiel.de";  // 252 characters
        for (const QStringList& values :
             {QStringList{"LftNr=10", "Name=Zehnter"},
              QStringList{"LftNr=2", "Name=Müller-Lüdenscheidt", "Email=" + QString::fromStdString(mail),
                          "Memo=Notiz über zwei\nZeilen", "Gebtag=1971-03-15", "Kapital=1234.5",
                          "Gewerbe=true"}}) {
            const Outcome r = run(QStringList{"insert", file("adressen.DB")} + values);
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
    }
};

TEST_F(TabsmithDBaseCommandTest, TheDBaseExportsTakeTablePathsAndALevel) {
    addresses();
    // AdressenDBase takes the level as a fourth argument and writes an .mdx index beside the .dbf.
    Outcome r = run({"create", "AdressenDBase", db(), "adressen.dbf", "4"});
    EXPECT_EQ(r.out, "true\n") << r.err;
    EXPECT_TRUE(fs::exists(path("adressen.mdx")));

    ASSERT_EQ(run({"create", "ExportDBase", db(), "mapping.db"}).out, "true\n");
    ASSERT_EQ(run({"insert", file("mapping.db"), "Amplex=StrassePost", "Fremd=StrassePost"}).exitCode, 0);
    ASSERT_EQ(run({"insert", file("mapping.db"), "Amplex=name", "Fremd=NAME"}).exitCode, 0);
    r = run({"create", "ExportzuDbase", file("adressen.DB"), file("mapping.db"), db(), "kunden.dbf", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "true\n");
    // After ExportzuDbase the mapping table holds the dBase names it used: StrassePost reads as
    // STRASSEPOS, upper-cased and cut to ten characters.
    r = run({"dump", file("mapping.db")});
    EXPECT_EQ(r.out, "Amplex\tFremd\nStrassePost\tSTRASSEPOS\nname\tNAME\n");

    r = run({"create", "ParadoxzuDbase", file("adressen.DB"), db(), "kopie.dbf", "7"});
    EXPECT_EQ(r.out, "true\n") << r.err;

    // A level that is not a number, or no level at all, is a usage error (2). A number that is no
    // dBase level, or a failing source, is a plain failure (1). Each error must contain the given
    // message, and no run may leave a.dbf.
    const struct {
        const char* what;
        QStringList args;
        const char* message;
        int exitCode;  // 2: the command line does not fit
    } failures[] = {
        {"level not a number", {"create", "AdressenDBase", db(), "a.dbf", "vier"}, "must be a number", 2},
        {"level missing", {"create", "AdressenDBase", db(), "a.dbf"}, "DATABASE TABLE LEVEL", 2},
        {"no such level", {"create", "AdressenDBase", db(), "a.dbf", "6"}, "dBase level 6", 1},
        {"source missing", {"create", "ParadoxzuDbase", file("fehlt.db"), db(), "a.dbf", "4"}, "fehlt.db", 1},
        {"Amplex without source field",
         {"create", "ExportzuDbase", file("mapping.db"), file("mapping.db"), db(), "a.dbf", "4"},
         "StrassePost",
         1},
    };
    for (const auto& c : failures) {
        r = run(c.args);
        expectFailure(r, c.what, c.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    }
    EXPECT_FALSE(fs::exists(path("a.dbf")));
}

TEST_F(TabsmithDBaseCommandTest, CopyWritesEveryRecordInKeyOrderForOtherReaders) {
    // Skipped when the tdbf reader is missing, with its reason. dbfread is used only at levels 3
    // and 4, only when it is present, and with cp1252 named for level 3.
    if (const std::string why = talvik::test::tdbfMissing(); !why.empty()) GTEST_SKIP() << why;
    addresses();
    const std::string mail = std::string(240, 'e') + "@beispiel.de";
    for (int level : {3, 4, 7}) {
        SCOPED_TRACE(level);
        const std::string name = "kunden" + std::to_string(level) + ".dbf";
        const Outcome r = run({"copy", file("adressen.DB"), QString::fromStdString(path(name)), "--level",
                               QString::number(level)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The copy reports the number of records and the full target path on one line.
        EXPECT_EQ(r.out, "3 records copied to " + path(name) + "\n");
        std::vector<talvik::test::DbfTable> reads{talvik::test::readWithTDbf(path(name))};
        if (level != 7 && talvik::test::dbfreadMissing().empty())
            reads.push_back(talvik::test::readWithDbfread(path(name), level == 3 ? "cp1252" : ""));
        for (const auto& t : reads) {
            using V = std::optional<std::string>;
            EXPECT_EQ(t.recordCount, 3);
            // Records come out in key order 1, 2, 10, so index 1 is LftNr 2 with all its values,
            // and index 2 is LftNr 10, whose memo is unset.
            EXPECT_EQ(t.column("LFTNR"), (std::vector<V>{"1", "2", "10"}));
            EXPECT_EQ(t.column("NAME")[1], "Müller-Lüdenscheidt");
            EXPECT_EQ(t.column("EMAIL")[1], mail);
            EXPECT_EQ(t.column("MEMO")[1], "Notiz über zwei\nZeilen");
            EXPECT_EQ(t.column("GEBTAG")[1], "1971-03-15");
            EXPECT_EQ(t.column("KAPITAL")[1], "1234.5");
            // The true logical value is written as T.
            EXPECT_EQ(t.column("GEWERBE")[1], "T");
            EXPECT_EQ(t.column("MEMO")[2], std::nullopt);
        }
    }
    // A Paradox copy: the same records, the same structure.
    Outcome r = run({"copy", file("adressen.DB"), file("kopie.db")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(run({"dump", file("kopie.db")}).out, run({"dump", file("adressen.DB")}).out);
    // And back from dBase: the values come home (under the names the dBase table gave them).
    r = run({"copy", file("kunden4.dbf"), file("zurueck.db")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonArray back = json(run({"dump", file("zurueck.db"), "--json"})).array();
    ASSERT_EQ(back.size(), 3);
    const QJsonObject second = back[1].toObject();
    EXPECT_EQ(second["NAME"].toString().toStdString(), "Müller-Lüdenscheidt");
    EXPECT_EQ(second["EMAIL"].toString().toStdString(), mail);
    EXPECT_EQ(second["MEMO"].toString().toStdString(), "Notiz über zwei\nZeilen");
    EXPECT_EQ(second["STRASSEPOS"], QJsonValue::Null);
}

TEST_F(TabsmithDBaseCommandTest, AValueTheTargetCannotHoldStopsTheCopyAndLeavesTheOldTarget) {
    {
        // The source has three records. The second holds 1e20, which the target's WERT field
        // cannot take.
        auto t = component("werte.db");
        t->SetTableType(talvik::TTableType::ttParadox);
        t->FieldDefs().Add("Nr", talvik::TFieldType::ftString, 5, true);
        t->FieldDefs().Add("Wert", talvik::TFieldType::ftFloat);
        t->IndexDefs().Add("Nr", "Nr", {talvik::TIndexOption::ixPrimary});
        t->CreateTable();
        t->Open();
        append(*t, {{"Nr", "1"}, {"Wert", "12.5"}});
        append(*t, {{"Nr", "2"}, {"Wert", "1e20"}});
        append(*t, {{"Nr", "3"}, {"Wert", "1"}});
    }
    // The target is made first by AdressenDBase, so it has companion files and its bytes can be
    // compared after each failed copy.
    ASSERT_EQ(run({"create", "AdressenDBase", db(), "werte.dbf", "4"}).exitCode, 0);
    const std::string before = bytesOf(path("werte.dbf"));
    Outcome r = run({"copy", file("werte.db"), file("werte.dbf")});
    expectFailure(r, "existing target without --replace");
    EXPECT_NE(r.err.find("--replace"), std::string::npos) << r.err;
    r = run({"copy", file("werte.db"), file("werte.dbf"), "--replace"});
    expectFailure(r, "value too large");
    // The failure names the record by position and key (record 2, Nr 2) and the target field WERT.
    EXPECT_NE(r.err.find("record 2 (Nr 2)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("WERT"), std::string::npos) << r.err;
    EXPECT_EQ(bytesOf(path("werte.dbf")), before) << "the old target stays";
    EXPECT_TRUE(fs::exists(path("werte.mdx"))) << "and keeps its companions";
    // A failed copy must leave no temporary file starting with .tabsmith-copy.
    for (const auto& entry : fs::directory_iterator(dir()))
        EXPECT_EQ(entry.path().filename().string().rfind(".tabsmith-copy", 0), std::string::npos);

    // Replaced for real, the old table leaves nothing of its own: no index, no required flags.
    ASSERT_TRUE(fs::exists(path("werte.tvc")));
    // A missing source also leaves the target's bytes untouched.
    r = run({"copy", file("adressen-ohne.db"), file("werte.dbf"), "--replace"});
    expectFailure(r, "missing source");
    EXPECT_EQ(bytesOf(path("werte.dbf")), before);
    {
        // First then Next reaches Nr 2 in key order. Setting its value to 2 lets the copy succeed
        // later.
        auto t = open("werte.db");
        t->First();
        t->Next();
        t->Edit();
        t->FieldByName("Wert").SetAsFloat(2);
        t->Post();
    }
    {
        // Not while another program has the table open.
        auto inUse = open("werte.dbf");
        r = run({"copy", file("werte.db"), file("werte.dbf"), "--replace"});
        expectFailure(r, "target in use");
        EXPECT_NE(r.err.find("in use"), std::string::npos) << r.err;
        EXPECT_EQ(bytesOf(path("werte.dbf")), before);
    }
    // Once the target is free the copy succeeds and writes the target anew, so the old table's
    // .mdx and .tvc are gone.
    r = run({"copy", file("werte.db"), file("werte.dbf"), "--replace"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(path("werte.mdx")));
    EXPECT_FALSE(fs::exists(path("werte.tvc")));

    // A missing target is a usage error. Level 6 is a plain failure that creates no file.
    expectUsageError(run({"copy", file("werte.db")}), "no target");
    expectFailure(run({"copy", file("werte.db"), file("w.dbf"), "--level", "6"}), "bad level");
    EXPECT_FALSE(fs::exists(path("w.dbf")));
}

TEST_F(DamagedTableTest, CheckFindsTheFirstFaultAndRepairRebuildsFromTheData) {
    // A sound table checks clean. Its records are saved to compare against after every repair.
    const Outcome sound = run({"check", file("kunden.db")});
    ASSERT_EQ(sound.exitCode, 0) << sound.err;
    EXPECT_EQ(sound.err, "");
    const std::vector<std::string> records = numbers();
    ASSERT_EQ(records.size(), static_cast<size_t>(kRecords));

    // Offsets count from h, the header size, plus the 6 bytes that begin a block, so h + 6 is the
    // first entry. In the .PX, h+6+3 is the key's last byte, h+6+5 the block number's second byte
    // and h+6+4+3 the count's second byte. With 36-byte .X02 records, h+6+7 falls in the first
    // name, h+6+36+7 in the second name and h+6+35 in the first record's block number.
    struct Case {
        const char* what;
        const char* ext;  // the file damaged
        // Changes the file's bytes; 'h' is its header size.
        std::function<void(std::string& f, size_t h)> damage;
        const char* fault;  // in check's message
    };
    // Entries of the .PX are a 4-byte key, then block, count and a zero as Paradox shorts; records
    // of the .X02 are 30 bytes of name, 4 of number and the block.
    const std::vector<Case> cases = {
        {"a .PX count", ".PX", [](std::string& f, size_t h) { f[h + 6 + 4 + 3] ^= 1; }, "counts"},
        {"a .PX key", ".PX", [](std::string& f, size_t h) { f[h + 6 + 3] ^= 1; }, "first key"},
        {"a .PX child", ".PX", [](std::string& f, size_t h) { f[h + 6 + 5] ^= 0x10; }, "instead of block 1"},
        {"the first name in the .X02", ".X02", [](std::string& f, size_t h) { f[h + 6 + 7] ^= 1; },
         "Y02 entry 1 for block 1 does not hold the block's first key"},
        {"a later name in the .X02", ".X02", [](std::string& f, size_t h) { f[h + 6 + 36 + 7] ^= 1; },
         "X02 record 2 does not hold its record's values"},
        {"a block number in the .X02", ".X02", [](std::string& f, size_t h) { f[h + 6 + 35] ^= 4; },
         "wrong block"},
        {"records swapped in the .XG0", ".XG0",
         [](std::string& f, size_t h) {
             // f[0] is taken as the record size. The records at the second and third places after
             // the block start trade places, so the keys no longer ascend.
             const size_t size = static_cast<uint8_t>(f[0]);
             const size_t second = h + 6 + size;
             std::string a = f.substr(second, size);
             f.replace(second, size, f.substr(second + size, size));
             f.replace(second + size, size, a);
         },
         "out of order"},
        {"a .Y02 child", ".Y02", [](std::string& f, size_t h) { f[h + 6 + 34 + 1] ^= 0x10; }, "Y02"},
        {"the record count", ".DB", [](std::string& f, size_t) { f[6] ^= 1; }, "header counts"},
        {"the .DB cut after its last record", ".DB", [](std::string& f, size_t) { f.resize(f.size() - 40); },
         "cut short"},
        {"an .X02 header", ".X02", [](std::string& f, size_t) { f[0x21] = 0; }, "X02 is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the sound table, written anew by the previous repair.
        const std::string path = fileOf(c.ext);
        std::string bytes = bytesOf(path);
        const std::string before = bytes;
        // The header size is read from the bytes before they are damaged.
        c.damage(bytes, headerSize(bytes));
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        // check stops at the first fault it finds and names it in its one line.
        const Outcome checked = run({"check", file("kunden.db")});
        expectFailure(checked, c.what);
        EXPECT_NE(checked.err.find(c.fault), std::string::npos) << checked.err;

        // Listing the files before the repair lets the backup it makes be found as the one new
        // file holding exactly the damaged bytes.
        const std::set<fs::path> filesBefore = [&] {
            std::set<fs::path> s;
            for (const auto& e : fs::directory_iterator(dir())) s.insert(e.path());
            return s;
        }();
        const Outcome repaired = run({"repair", file("kunden.db")});
        ASSERT_EQ(repaired.exitCode, 0) << repaired.err;
        // The damaged file is kept as it was.
        bool kept = false;
        for (const auto& e : fs::directory_iterator(dir()))
            if (!filesBefore.count(e.path()) && bytesOf(e.path().string()) == bytes) kept = true;
        EXPECT_TRUE(kept) << repaired.out;
        EXPECT_EQ(run({"check", file("kunden.db")}).exitCode, 0);
        EXPECT_EQ(numbers(), records);
        // Backups are removed so each case starts with only the table's own files.
        for (const auto& e : fs::directory_iterator(dir()))
            if (e.path().string().find(".replaced-") != std::string::npos) fs::remove(e.path());
    }
    // The .X02 header was dropped with its index: its definition was in the damaged file.
    const auto t = open("kunden.db");
    // The table had three indexes (primary, Name and Namen). The last case damaged the header that
    // defined one of them, so two remain after its repair.
    EXPECT_EQ(t->IndexDefs().Count(), 2);
}

TEST_F(DamagedTableTest, CheckReportsBadBlobReferencesAndTablesItCannotRead) {
    std::string db = bytesOf(path("kunden.db"));
    // Every blob descriptor's offset moved far beyond the blob file.
    const size_t h = headerSize(db);
    // db[0] is taken as the record size. Every record slot of every whole 2048-byte block is
    // visited from 6 bytes into the block. Where the 4 bytes starting 6 before a record's end are
    // not zero, byte 3 of its last 10 bytes is set to 0x7F.
    const size_t recordSize = static_cast<uint8_t>(db[0]);
    for (size_t block = h; block + 2048 <= db.size(); block += 2048)
        for (size_t r = block + 6; r + recordSize <= block + 2048; r += recordSize)
            if (db.compare(r + recordSize - 6, 4, std::string(4, '\0')) != 0)
                db[r + recordSize - 10 + 3] = 0x7F;
    {
        std::ofstream out(path("kunden.db"), std::ios::binary | std::ios::trunc);
        out << db;
    }
    const Outcome r = run({"check", file("kunden.db")});
    expectFailure(r, "blob");
    EXPECT_NE(r.err.find("blob"), std::string::npos) << r.err;
    // A missing table is a failure (1). No table at all, or a dBase table, is a usage error (2),
    // and the dBase refusal names Paradox.
    expectFailure(run({"check", file("fehlt.db")}), "missing table");
    expectUsageError(run({"check"}), "no table");
    const Outcome dbase = run({"check", file("kunden.dbf")});
    expectUsageError(dbase, "a dBase table");
    EXPECT_NE(dbase.err.find("Paradox"), std::string::npos) << dbase.err;
}

TEST_F(DamagedTableTest, DumpOfACutTableWarnsAndRepairKeepsWhatCouldBeRead) {
    const std::vector<std::string> records = numbers();
    const std::string path = fileOf(".DB");
    std::string bytes = bytesOf(path);
    const size_t h = headerSize(bytes);
    // blocks counts whole 2048-byte blocks after the header. The cut keeps the last block's first
    // 6 bytes and 10 bytes of its first record: with h = 2048 and 5 blocks the file becomes 2048 +
    // 4·2048 + 16 = 10256 bytes.
    const size_t blocks = (bytes.size() - h) / 2048;
    bytes.resize(h + (blocks - 1) * 2048 + 6 + 10);  // inside the first record of the last block
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // Without --salvage a source that lost records gives nothing, with it what could be read; a
    // failure either way.
    for (const QStringList& refused :
         {QStringList{"dump", file("kunden.db")}, QStringList{"dump", file("kunden.db"), "--json"},
          QStringList{"dump", file("kunden.db"), "--index", "Name"},
          QStringList{"copy", file("kunden.db"), file("kopie.dbf")},
          QStringList{"copy", file("kunden.db"), file("kopie.db")}}) {
        const Outcome r = run(refused);
        expectFailure(r, refused.join(' ').toStdString().c_str());
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("could be read"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--salvage"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(TableTest::path("kopie.dbf")));
    EXPECT_FALSE(fs::exists(TableTest::path("kopie.db")));
    // --salvage prints what could be read but still exits 1. Its single error line names the cut
    // block by its number, blocks.
    const Outcome dumped = run({"dump", file("kunden.db"), "--salvage"});
    EXPECT_EQ(dumped.exitCode, 1);
    // The count includes the heading, so lines - 1 records were read, fewer than the 400 the
    // header counts.
    const auto lines = std::count(dumped.out.begin(), dumped.out.end(), '\n');
    EXPECT_GT(lines, 1);
    EXPECT_LT(lines, kRecords + 1);
    EXPECT_NE(dumped.err.find("block " + std::to_string(blocks)), std::string::npos) << dumped.err;
    EXPECT_NE(dumped.err.find("could be read"), std::string::npos) << dumped.err;
    EXPECT_EQ(dumped.err.find('\n'), dumped.err.size() - 1) << "one line";
    // Both copy targets must report the salvaged count against the source's own count, and each
    // copy's dump must have as many lines as the salvaged dump.
    const std::string salvaged = std::to_string(lines - 1) + " records of the " + std::to_string(kRecords) +
                                 " the source counts copied to ";
    for (const char* target : {"kopie.dbf", "kopie.db"}) {
        const Outcome copied = run({"copy", file("kunden.db"), file(target), "--salvage"});
        EXPECT_EQ(copied.exitCode, 1) << target;
        EXPECT_EQ(copied.out, salvaged + TableTest::path(target) + "\n");
        EXPECT_NE(copied.err.find("could be read"), std::string::npos) << copied.err;
        const std::string copy = run({"dump", file(target)}).out;
        EXPECT_EQ(std::count(copy.begin(), copy.end(), '\n'), lines) << target;
    }
    EXPECT_EQ(run({"dump", file("kopie.db")}).out, dumped.out);

    // A table that lost records refuses inserts, and its bytes stay exactly as they were cut.
    const Outcome refused = run({"insert", file("kunden.db"), "Nr=1000"});
    expectFailure(refused, "insert into a table that lost records");
    EXPECT_EQ(bytesOf(path), bytes);

    // repair keeps what could be read: as many records as the salvaged dump showed, each one among
    // the original records.
    ASSERT_EQ(run({"repair", file("kunden.db")}).exitCode, 0);
    EXPECT_EQ(run({"check", file("kunden.db")}).exitCode, 0);
    const std::vector<std::string> now = numbers();
    EXPECT_EQ(now.size() + 1, static_cast<size_t>(lines)) << "the dump's records, after its heading";
    for (const std::string& r : now)
        EXPECT_NE(std::find(records.begin(), records.end(), r), records.end()) << r;
    ASSERT_EQ(run({"insert", file("kunden.db"), "Nr=1000"}).exitCode, 0);
}

TEST_F(TabsmithCommandTest, TheSuitesTablesCheckSound) {
    // Protected tables with indexes among them, filled through the engine.
    ASSERT_EQ(run({"create-all", db()}).exitCode, 0);
    int checked = 0;
    for (const auto& e : fs::directory_iterator(dir())) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::toupper);
        if (ext != ".DB") continue;
        const QString table = QString::fromStdString(e.path().string());
        run({"insert", table, "--password", "QuintMarlow"});  // a record where the fields allow one
        const Outcome r = run({"check", table, "--password", "QuintMarlow"});
        EXPECT_EQ(r.exitCode, 0) << e.path() << ": " << r.err;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST_F(DamagedTableTest, AProtectedTableChecksWithItsPassword) {
    // The same block-number byte as in the unprotected case is damaged, but this time in the
    // encrypted file. check with the right password must still find it, and repair must keep the
    // table protected.
    ASSERT_EQ(run({"protect", file("kunden.db"), "--new-password", "geheim"}).exitCode, 0);
    const Outcome sound = run({"check", file("kunden.db"), "--password", "geheim"});
    EXPECT_EQ(sound.exitCode, 0) << sound.err;
    expectFailure(run({"check", file("kunden.db"), "--password", "falsch"}), "wrong password");
    const std::string x = fileOf(".X02");
    std::string bytes = bytesOf(x);
    bytes[headerSize(bytes) + 6 + 35] ^= 4;  // a block number, encrypted with the table
    {
        std::ofstream out(x, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    expectFailure(run({"check", file("kunden.db"), "--password", "geheim"}), "damaged protected index");
    ASSERT_EQ(run({"repair", file("kunden.db"), "--password", "geheim"}).exitCode, 0);
    EXPECT_EQ(run({"check", file("kunden.db"), "--password", "geheim"}).exitCode, 0);
    EXPECT_TRUE(open("kunden.db", {"geheim"})->Protected());
}

// The dump's exact bytes: the layout other programs parse, the same for every way a table is read.
TEST_F(TabsmithCommandTest, DumpWritesTheseExactBytes) {
    {
        auto t = component("werte.db");
        t->FieldDefs().Add("Nr", talvik::TFieldType::ftInteger, 0, true);
        t->FieldDefs().Add("Name", talvik::TFieldType::ftString, 20);
        t->FieldDefs().Add("Betrag", talvik::TFieldType::ftFloat, 0);
        t->FieldDefs().Add("Ok", talvik::TFieldType::ftBoolean, 0);
        t->IndexDefs().Add("", "Nr", {talvik::TIndexOption::ixPrimary});
        t->CreateTable();
    }
    const QString t = file("werte.db");
    // An empty table dumps as an empty JSON array and as the heading alone.
    EXPECT_EQ(run({"dump", t, "--json"}).out, "[\n]\n");
    EXPECT_EQ(run({"dump", t}).out, "Nr\tName\tBetrag\tOk\n");
    {
        auto table = open("werte.db");
        // Nr 2 is stored first with only its key, yet the dump lists Nr 1 first, in key order.
        append(*table, {{"Nr", "2"}});
        append(*table, {{"Nr", "1"}, {"Name", "A\"b\\c\t\xC3\xA9"}, {"Betrag", "1.5"}, {"Ok", "true"}});
    }
    // JSON keys come sorted by name with 4-space indentation, and unset fields are null. The text
    // form escapes backslash and tab but leaves the quote as it is, and prints unset fields as
    // empty.
    EXPECT_EQ(run({"dump", t, "--json"}).out,
              "[\n"
              "    {\n"
              "        \"Betrag\": 1.5,\n"
              "        \"Name\": \"A\\\"b\\\\c\\t\xC3\xA9\",\n"
              "        \"Nr\": 1,\n"
              "        \"Ok\": true\n"
              "    },\n"
              "    {\n"
              "        \"Betrag\": null,\n"
              "        \"Name\": null,\n"
              "        \"Nr\": 2,\n"
              "        \"Ok\": null\n"
              "    }\n"
              "]\n");
    EXPECT_EQ(run({"dump", t}).out,
              "Nr\tName\tBetrag\tOk\n"
              "1\tA\"b\\\\c\\t\xC3\xA9\t1.5\ttrue\n"
              "2\t\t\t\n");
}

// Text that needs escaping and numbers of every shape come out as Qt writes them in one document.
TEST_F(TabsmithCommandTest, DumpAsJsonWritesValuesAsQtDoes) {
    // Rows cover non-ASCII and control characters, quote and backslash, very large and very small
    // numbers, -0.0 and an empty name.
    const struct {
        const char* name;
        double value;
    } rows[] = {
        {"plain", 1.5},     {"M\xC3\xBCller", 1e15}, {"a\"b\\c", 1e20},
        {"tab\there", 0.1}, {"\x01steuer", -2.5e-7}, {"\xE2\x82\xAC 5", 123456789012.0},
        {"", -0.0},         {"/ und \x7F", 3.0},
    };
    {
        auto t = component("werte.db");
        t->FieldDefs().Add("Nr", talvik::TFieldType::ftInteger, 0, true);
        t->FieldDefs().Add("Name", talvik::TFieldType::ftString, 40);
        t->FieldDefs().Add("Wert", talvik::TFieldType::ftFloat, 0);
        t->IndexDefs().Add("", "Nr", {talvik::TIndexOption::ixPrimary});
        t->CreateTable();
    }
    QJsonArray expected;
    {
        auto t = open("werte.db");
        int nr = 0;
        for (const auto& r : rows) {
            t->Append();
            t->FieldByName("Nr").SetAsInteger(++nr);
            t->FieldByName("Name").SetAsString(r.name);
            t->FieldByName("Wert").SetAsFloat(r.value);
            t->Post();
            expected.append(
                QJsonObject{{"Nr", nr},
                            {"Name", *r.name ? QJsonValue(QString::fromUtf8(r.name)) : QJsonValue()},
                            {"Wert", r.value}});
        }
    }
    const Outcome r = run({"dump", file("werte.db"), "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The expected text comes from Qt's own writer for the same values, so every escape and number
    // format must match it.
    EXPECT_EQ(r.out, QJsonDocument(expected).toJson(QJsonDocument::Indented).toStdString());
}

namespace {

// Reads a little-endian short: bytes 0x0E and 0x00 give 14.
uint16_t get16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
// Writes v as a little-endian short, low byte first.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// A table whose block chain is not in key order (as another engine's collation may leave it) is
// dumped in key order all the same, whether the first blocks or the last ones are out of order:
// the dump may not stop halfway through its output. The check, which cannot walk it from its start
// either, reports the chain's fault instead of failing. The table is larger than what one step of a
// walk holds.
TEST_F(TabsmithCommandTest, DumpAndDescribeATableWhoseBlocksAreOutOfKeyOrder) {
    // 700 records fill at least the 8 blocks the assertion below asks for, so both ends of the
    // chain can be swapped.
    constexpr int kRecords = 700;
    {
        auto t = component("viele.db");
        t->FieldDefs().Add("Nr", talvik::TFieldType::ftInteger, 0, true);
        t->FieldDefs().Add("Name", talvik::TFieldType::ftString, 20);
        t->IndexDefs().Add("", "Nr", {talvik::TIndexOption::ixPrimary});
        t->CreateTable();
        auto table = open("viele.db");
        for (int i = 1; i <= kRecords; ++i) {
            const std::string nr = std::to_string(i), name = "N" + nr;
            append(*table, {{"Nr", nr.c_str()}, {"Name", name.c_str()}});
        }
    }
    std::ifstream in(path("viele.db"), std::ios::binary);
    const std::vector<uint8_t> sound{std::istreambuf_iterator<char>(in), {}};
    in.close();
    // The header size is the short at byte 2, and the block size is byte 5 in kilobytes. The walk
    // starts from the block number in the short at 0x0E. Block numbers count from 1, and each
    // block's first short names the next block, with 0 ending the chain.
    const size_t headerSize = get16(sound, 2), blockSize = sound[5] * 1024u;
    std::vector<uint16_t> chain;
    for (uint16_t b = get16(sound, 0x0E); b != 0; b = get16(sound, headerSize + (b - 1) * blockSize))
        chain.push_back(b);
    ASSERT_GE(chain.size(), 8u);

    std::string expected = "Nr\tName\n";
    for (int i = 1; i <= kRecords; ++i) expected += std::to_string(i) + "\tN" + std::to_string(i) + "\n";

    const struct {
        const char* what;
        size_t swapAt;  // the chain's blocks at this place and the next trade places
    } cases[] = {{"in key order", SIZE_MAX}, {"first blocks", 0}, {"last blocks", chain.size() - 2}};
    for (const auto& c : cases) {
        std::vector<uint16_t> order = chain;
        // Only the two neighbours at swapAt trade places; SIZE_MAX leaves the order unchanged.
        if (c.swapAt != SIZE_MAX) std::swap(order[c.swapAt], order[c.swapAt + 1]);
        std::vector<uint8_t> bytes = sound;
        // Only the forward links are rewritten, first the start in the header and then each
        // block's first short; the rest of each block stays as it was.
        put16(bytes, 0x0E, order.front());
        for (size_t i = 0; i < order.size(); ++i)
            put16(bytes, headerSize + (order[i] - 1u) * blockSize, i + 1 < order.size() ? order[i + 1] : 0);
        std::ofstream(path("viele.db"), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

        // The dump must still give all 700 records in key order, in text and as JSON, and describe
        // must count them all.
        const Outcome text = run({"dump", file("viele.db")});
        EXPECT_EQ(text.exitCode, 0) << c.what << ": " << text.err;
        EXPECT_EQ(text.out, expected) << c.what;
        const Outcome asJson = run({"dump", file("viele.db"), "--json"});
        const QJsonArray records = json(asJson).array();
        ASSERT_EQ(records.size(), kRecords) << c.what;
        EXPECT_EQ(records.last().toObject().value("Nr").toInt(), kRecords) << c.what;
        EXPECT_EQ(json(run({"describe", file("viele.db"), "--json"})).object().value("records").toInt(),
                  kRecords)
            << c.what;
        // The check walks the chain as it is, and finds the back links the swap left alone.
        const Outcome checked = run({"check", file("viele.db")});
        // The unchanged chain checks clean (0); a swapped one must fail (1) with a back-link
        // message.
        EXPECT_EQ(checked.exitCode, c.swapAt == SIZE_MAX ? 0 : 1) << c.what << ": " << checked.err;
        if (c.swapAt != SIZE_MAX) {
            EXPECT_NE(checked.err.find("does not link back"), std::string::npos) << checked.err;
        }
    }
}

}  // namespace
