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
#include <iterator>
#include <string>

#include "tests/support/dbase_readers.h"
#include "tests/tablelib/tablelib_test_support.h"

namespace {

using tabsmith_test::TableTest;
namespace fs = std::filesystem;

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

class TabsmithCommandTest : public TableTest {
protected:
    Outcome run(const QStringList& args, const QString& envPassword = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(configHome().string()));
        env.remove(QStringLiteral("TABSMITH_PASSWORD"));
        if (!envPassword.isEmpty()) env.insert(QStringLiteral("TABSMITH_PASSWORD"), envPassword);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TABSMITH_BIN), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
    }
    QString db() const { return QString::fromStdString(dir().string()); }
    QString file(const char* name) const { return QString::fromStdString(path(name)); }

    static QJsonDocument json(const Outcome& r) {
        QJsonParseError error{};
        QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out;
        return doc;
    }
    // A failure is one line on standard error and nothing on standard output.
    static void expectFailure(const Outcome& r, const char* what) {
        EXPECT_EQ(r.exitCode, 1) << what;
        ASSERT_FALSE(r.err.empty()) << what;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << what << ": " << r.err;
        EXPECT_EQ(r.err.rfind("tabsmith: ", 0), 0u) << r.err;
    }
};

TEST_F(TabsmithCommandTest, HelpEverywhere) {
    for (const QStringList& args : {QStringList{"--help"}, QStringList{"create", "--help"},
                                    QStringList{"dump", "x.db", "--help"}, QStringList{"-h"}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_NE(r.out.find("usage: tabsmith"), std::string::npos);
    }
}

TEST_F(TabsmithCommandTest, BadCommandLinesFailWithOneLine) {
    const struct {
        const char* what;
        QStringList args;
    } cases[] = {
        {"nothing", {}},
        {"unknown command", {"frobnicate"}},
        {"unknown export", {"create", "Gibtsnicht", db(), "t.db"}},
        {"export of another library part", {"create", "WaehrungDatenbank", db(), "t.db"}},
        {"level for an export without one", {"create", "DatenbankPlusAnlegen", db(), "t.db", "7"}},
        {"missing arguments", {"create", "DatenbankPlusAnlegen", db()}},
        {"unknown option", {"describe", file("t.db"), "--verbose"}},
        {"option without value", {"dump", file("t.db"), "--index"}},
        {"missing table", {"describe", file("fehlt.db")}},
        {"insert without values", {"insert", file("t.db")}},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        expectFailure(r, c.what);
        EXPECT_TRUE(r.out.empty()) << c.what;
    }
    EXPECT_FALSE(fs::exists(path("t.db")));
}

TEST_F(TabsmithCommandTest, CreatePrintsTheExportsResult) {
    Outcome r = run({"create", "DatenbankPlusAnlegen", file("sub"), "AdrPlus.db"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "true\n");
    EXPECT_TRUE(fs::exists(path("sub/AdrPlus.db")));

    r = run({"create", "DatenbankPlusAnlegen", file("fehlt/sub"), "AdrPlus.db"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "false\n");
}

TEST_F(TabsmithCommandTest, CreateThroughTheStoredAlias) {
    writeConfig("BDE.conf", "[Datenbank]\nPATH=" + path("daten") + "\n");
    Outcome r = run({"create", "DatenbankPlusAnlegen", "Datenbank", "AdrPlus.db"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "true\n");
    EXPECT_TRUE(fs::exists(path("daten/AdrPlus.db")));

    writeConfig("BDE.conf", "[Datenbank\nPATH=" + path("daten") + "\n");
    r = run({"create", "DatenbankPlusAnlegen", "Datenbank", "Post.db"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "false\n");
    EXPECT_FALSE(fs::exists(path("daten/Post.db")));
}

TEST_F(TabsmithCommandTest, DescribeTheAddressTable) {
    ASSERT_EQ(run({"create", "DatenbankAdrAnlegen", db(), "adressen.DB"}).exitCode, 0);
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

    const Outcome text = run({"describe", file("adressen.DB")});
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_NE(text.out.find("protected: yes"), std::string::npos);
    EXPECT_NE(text.out.find("records: 1"), std::string::npos);
}

TEST_F(TabsmithCommandTest, InsertGoesThroughEveryCheck) {
    ASSERT_EQ(run({"create", "DatenbankPlusAnlegen", db(), "AdrPlus.db"}).exitCode, 0);
    const QString t = file("AdrPlus.db");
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
        {"not FIELD=VALUE", {"LftNr"}},
    };
    for (const auto& c : refused) expectFailure(run(QStringList{"insert", t} + c.values), c.what);

    const Outcome dump = run({"dump", t, "--json"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    const QJsonArray records = json(dump).array();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].toObject().value("LftNr").toInt(), 1);
    EXPECT_EQ(records[0].toObject().value("GebTag").toString(), "2012-03-15");
    EXPECT_TRUE(records[1].toObject().value("GebTag").isNull());
}

TEST_F(TabsmithCommandTest, DumpInIndexOrderAndAsEscapedText) {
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

    r = run({"dump", t});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("LftNr\tKundenNr\tName\t", 0), 0u);
    EXPECT_NE(r.out.find("\tAdler\\tund\\nSohn\t"), std::string::npos);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5);

    expectFailure(run({"dump", t, "--index", "IGibtsNicht"}), "unknown index");
}

TEST_F(TabsmithCommandTest, PasswordsFromOptionOrEnvironmentAreNeverShown) {
    ASSERT_EQ(run({"create", "DatenbankPlusAnlegen", db(), "AdrPlus.db"}).exitCode, 0);
    const QString t = file("AdrPlus.db");
    const QString secret = QStringLiteral("Sehr9Geheim");
    Outcome r = run({"protect", t, "--password", secret});
    EXPECT_EQ(r.exitCode, 0) << r.err;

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
    const Outcome wrong = run({"protect", t, "--password", QString(32, QLatin1Char('x'))}, secret);
    expectFailure(wrong, "password too long");
}

TEST_F(TabsmithCommandTest, ProtectUsesTheMasterPasswordByDefault) {
    writeSuiteSettings("TABELLENPASSWORT=Hauspasswort");
    ASSERT_EQ(run({"create", "DatenbankPostAnlegen", db(), "post.db"}).exitCode, 0);
    ASSERT_EQ(run({"protect", file("post.db")}).exitCode, 0);
    // The tests' settings are the command's settings: it opens; a session without it does not.
    EXPECT_EQ(run({"describe", file("post.db")}).exitCode, 0);
    EXPECT_THROW(open("post.db", {"QuintMarlow"}), std::exception);
    EXPECT_TRUE(open("post.db", {"Hauspasswort"})->Protected());
}

}  // namespace

// ---- the dBase exports and copy ------------------------------------------------------------

namespace {

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class TabsmithDBaseCommandTest : public TabsmithCommandTest {
protected:
    // The suite's address table with three records, given out of key order.
    void addresses() {
        ASSERT_EQ(run({"create", "DatenbankAdrAnlegen", db(), "adressen.DB"}).exitCode, 0);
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
    Outcome r = run({"create", "AdressenDBase", db(), "adressen.dbf", "4"});
    EXPECT_EQ(r.out, "true\n") << r.err;
    EXPECT_TRUE(fs::exists(path("adressen.mdx")));

    ASSERT_EQ(run({"create", "ExportDBase", db(), "mapping.db"}).out, "true\n");
    ASSERT_EQ(run({"insert", file("mapping.db"), "Amplex=StrassePost", "Fremd=StrassePost"}).exitCode, 0);
    ASSERT_EQ(run({"insert", file("mapping.db"), "Amplex=name", "Fremd=NAME"}).exitCode, 0);
    r = run({"create", "ExportzuDbase", file("adressen.DB"), file("mapping.db"), db(), "kunden.dbf", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "true\n");
    r = run({"dump", file("mapping.db")});
    EXPECT_EQ(r.out, "Amplex\tFremd\nStrassePost\tSTRASSEPOS\nname\tNAME\n");

    r = run({"create", "ParadoxzuDbase", file("adressen.DB"), db(), "kopie.dbf", "7"});
    EXPECT_EQ(r.out, "true\n") << r.err;

    const struct {
        const char* what;
        QStringList args;
        const char* message;
    } failures[] = {
        {"level not a number", {"create", "AdressenDBase", db(), "a.dbf", "vier"}, "must be a number"},
        {"level missing", {"create", "AdressenDBase", db(), "a.dbf"}, "DATABASE TABLE LEVEL"},
        {"no such level", {"create", "AdressenDBase", db(), "a.dbf", "6"}, "dBase level 6"},
        {"source missing", {"create", "ParadoxzuDbase", file("fehlt.db"), db(), "a.dbf", "4"}, "fehlt.db"},
        {"Amplex without source field",
         {"create", "ExportzuDbase", file("mapping.db"), file("mapping.db"), db(), "a.dbf", "4"},
         "StrassePost"},
    };
    for (const auto& c : failures) {
        r = run(c.args);
        expectFailure(r, c.what);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    }
    EXPECT_FALSE(fs::exists(path("a.dbf")));
}

TEST_F(TabsmithDBaseCommandTest, CopyWritesEveryRecordInKeyOrderForOtherReaders) {
    if (const std::string why = talvik::test::tdbfMissing(); !why.empty()) GTEST_SKIP() << why;
    addresses();
    const std::string mail = std::string(240, 'e') + "@beispiel.de";
    for (int level : {3, 4, 7}) {
        SCOPED_TRACE(level);
        const std::string name = "kunden" + std::to_string(level) + ".dbf";
        const Outcome r = run({"copy", file("adressen.DB"), QString::fromStdString(path(name)), "--level",
                               QString::number(level)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "3 records copied to " + path(name) + "\n");
        std::vector<talvik::test::DbfTable> reads{talvik::test::readWithTDbf(path(name))};
        if (level != 7 && talvik::test::dbfreadMissing().empty())
            reads.push_back(talvik::test::readWithDbfread(path(name), level == 3 ? "cp1252" : ""));
        for (const auto& t : reads) {
            using V = std::optional<std::string>;
            EXPECT_EQ(t.recordCount, 3);
            EXPECT_EQ(t.column("LFTNR"), (std::vector<V>{"1", "2", "10"}));
            EXPECT_EQ(t.column("NAME")[1], "Müller-Lüdenscheidt");
            EXPECT_EQ(t.column("EMAIL")[1], mail);
            EXPECT_EQ(t.column("MEMO")[1], "Notiz über zwei\nZeilen");
            EXPECT_EQ(t.column("GEBTAG")[1], "1971-03-15");
            EXPECT_EQ(t.column("KAPITAL")[1], "1234.5");
            EXPECT_EQ(t.column("GEWERBE")[1], "T");
            EXPECT_EQ(t.column("MEMO")[2], std::nullopt);
        }
    }
    // A Paradox copy: the same records, the same structure.
    const Outcome r = run({"copy", file("adressen.DB"), file("kopie.db")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(run({"dump", file("kopie.db")}).out, run({"dump", file("adressen.DB")}).out);
}

TEST_F(TabsmithDBaseCommandTest, AValueTheTargetCannotHoldStopsTheCopyAndLeavesTheOldTarget) {
    {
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
    ASSERT_EQ(run({"create", "AdressenDBase", db(), "werte.dbf", "4"}).exitCode, 0);
    const std::string before = bytesOf(path("werte.dbf"));
    const Outcome r = run({"copy", file("werte.db"), file("werte.dbf")});
    expectFailure(r, "value too large");
    EXPECT_NE(r.err.find("record 2 (Nr 2)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("WERT"), std::string::npos) << r.err;
    EXPECT_EQ(bytesOf(path("werte.dbf")), before) << "the old target stays";
    EXPECT_TRUE(fs::exists(path("werte.mdx"))) << "and keeps its companions";
    for (const auto& entry : fs::directory_iterator(dir()))
        EXPECT_EQ(entry.path().filename().string().rfind(".tabsmith-copy", 0), std::string::npos);

    expectFailure(run({"copy", file("werte.db")}), "no target");
    expectFailure(run({"copy", file("werte.db"), file("w.dbf"), "--level", "6"}), "bad level");
    EXPECT_FALSE(fs::exists(path("w.dbf")));
}

}  // namespace
