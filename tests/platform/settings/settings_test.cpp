/*
 * Tests SettingsStore, which reads INI files for typed Setting values. It gives defaults when a
 * key or file is absent, reads text exactly as written, and raises an Invalid error for a value of
 * the wrong type. It also lists the named sections (groups) and rejects damaged or unreadable
 * files with Corrupt or Io errors. The fixture points XDG_CONFIG_HOME at a temporary folder, so
 * stores built from an organization and application name resolve inside it. TearDown restores the
 * variable's previous state afterwards.
 */
#include "platform/settings/settings.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <optional>

#include "platform/core/error.h"
#include "platform/settings/amplex.h"

using talvik::Error;
using talvik::Setting;
using talvik::SettingsStore;

namespace {

// Each setting pairs a key with the default a missing key yields.
constexpr Setting<const char*> kText{"TEXT", "vorgabe"};
constexpr Setting<int> kNumber{"ZAHL", 7};
constexpr Setting<bool> kFlag{"SCHALTER", true};

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The optional tells a previously unset variable apart from an empty one, so TearDown can
        // restore either state.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldXdg_ = old;
        setenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit().constData(), 1);
    }
    void TearDown() override {
        if (oldXdg_) {
            setenv("XDG_CONFIG_HOME", oldXdg_->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
    }

    // Creates any missing parent folders first. The QFile is closed when it goes out of scope at
    // the return, so the content is on disk before the caller reads it.
    QString write(const QString& relative, const QByteArray& content) {
        const QString path = dir_.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // A file of its own for each call: QSettings keeps parsed files by path, so cases that shared
    // one could read an earlier case's content.
    QString writeFresh(const QByteArray& content) {
        // The counter gives f0.conf, f1.conf and so on within one test.
        return write(QStringLiteral("f%1.conf").arg(fresh_++), content);
    }

    QTemporaryDir dir_;
    std::optional<std::string> oldXdg_;
    int fresh_ = 0;
};

// A path whose folder does not exist either still builds a store, and every lookup falls back to
// its default.
TEST_F(SettingsTest, MissingFileGivesEveryDefault) {
    SettingsStore store(dir_.filePath(QStringLiteral("nirgends/keins.conf")));
    EXPECT_FALSE(store.exists());
    EXPECT_FALSE(store.contains(kText.name));
    EXPECT_EQ(store.value(kText), QStringLiteral("vorgabe"));
    EXPECT_EQ(store.value(kNumber), 7);
    EXPECT_TRUE(store.value(kFlag));
}

TEST_F(SettingsTest, PresentValuesOverrideDefaultsAndAbsentOnesDoNot) {
    const QString path = write(QStringLiteral("a.conf"), "[General]\nTEXT=Hallo Welt\nZAHL=42\n");
    SettingsStore store(path);
    EXPECT_TRUE(store.exists());
    EXPECT_EQ(store.value(kText), QStringLiteral("Hallo Welt"));
    EXPECT_EQ(store.value(kNumber), 42);
    EXPECT_TRUE(store.value(kFlag));  // not in the file
}

// Both the quoted and the unquoted spelling must give the same text with the commas kept.
TEST_F(SettingsTest, TextKeepsUmlautsAndCommas) {
    const char* lines[] = {"TEXT=\"Alles Gute, liebe Grüße\"", "TEXT=Alles Gute, liebe Grüße"};
    for (const char* line : lines) {
        SettingsStore store(writeFresh(QByteArray("[General]\n") + line + "\n"));
        EXPECT_EQ(store.value(kText), QStringLiteral("Alles Gute, liebe Grüße")) << line;
    }
}

// A password is compared as typed: no character of a hand-written value may change on the way.
TEST_F(SettingsTest, TextIsReadExactlyAsWritten) {
    // The cases cover more than commas. Spaces around '=' and a trailing CR are trimmed, and a
    // backslash is kept literally. Only the [General] section counts, and a later [General] value
    // wins over a line before any section. A leading byte-order mark is skipped.
    const struct {
        QByteArray file;
        QString expected;
    } cases[] = {
        {"TEXT=ab,cd\n", QStringLiteral("ab,cd")},
        {"TEXT=ab, cd,\n", QStringLiteral("ab, cd,")},
        {"TEXT=ab;cd\n", QStringLiteral("ab;cd")},
        {"TEXT=a\\tb\n", QStringLiteral("a\\tb")},
        {"TEXT = ab,cd \r\n", QStringLiteral("ab,cd")},
        {"[General]\nTEXT=x\n[Andere]\nTEXT=y\n", QStringLiteral("x")},
        {"TEXT=x\n[General]\nTEXT=ab,cd\n", QStringLiteral("ab,cd")},
        {"\xEF\xBB\xBFTEXT=ab,cd\n", QStringLiteral("ab,cd")},
        // Quoted, as a writer puts it, with the escapes inside.
        {"TEXT=\"ab,cd\"\n", QStringLiteral("ab,cd")},
        {"TEXT=\"sagt \\\"ja\\\"\"\n", QStringLiteral("sagt \"ja\"")},
    };
    for (const auto& c : cases) {
        SettingsStore store(writeFresh(c.file));
        EXPECT_EQ(store.value(kText), c.expected) << c.file.toStdString();
    }
}

// Words are matched without regard to case, and the digits 1 and 0 count too.
TEST_F(SettingsTest, FlagAcceptsWordsAndDigits) {
    const struct {
        const char* stored;
        bool expected;
    } cases[] = {{"true", true},   {"TRUE", true},   {"1", true},
                 {"false", false}, {"False", false}, {"0", false}};
    for (const auto& c : cases) {
        SettingsStore store(writeFresh(QByteArray("[General]\nSCHALTER=") + c.stored + "\n"));
        EXPECT_EQ(store.value(kFlag), c.expected) << c.stored;
    }
}

// An empty value and 3.5 are as wrong for an int as a word is. In each case the message must name
// the key.
TEST_F(SettingsTest, ValueOfTheWrongTypeIsAnErrorNotTheDefault) {
    const struct {
        const char* line;
        bool number;
    } cases[] = {{"ZAHL=sieben", true}, {"ZAHL=", true}, {"ZAHL=3.5", true}, {"SCHALTER=vielleicht", false}};
    for (const auto& c : cases) {
        SettingsStore store(writeFresh(QByteArray("[General]\n") + c.line + "\n"));
        try {
            if (c.number) {
                store.value(kNumber);
            } else {
                store.value(kFlag);
            }
            // Reached only when value() returned without throwing.
            ADD_FAILURE() << "no error for " << c.line;
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Kind::Invalid) << c.line;
            EXPECT_NE(std::string(e.what()).find(c.number ? "ZAHL" : "SCHALTER"), std::string::npos);
        }
    }
}

// The two-name constructor resolves to configHome/organization/application.conf, and path()
// reports it in cleaned form.
TEST_F(SettingsTest, KeyIsTheIniFileUnderTheConfigHome) {
    write(QStringLiteral("Talvik/AMPLEX.conf"), "[General]\nTABELLENPASSWORT=Geheim7\n");
    SettingsStore store(QString::fromLatin1(talvik::amplex::kOrganization),
                        QString::fromLatin1(talvik::amplex::kApplication));
    EXPECT_EQ(store.path(), QDir::cleanPath(dir_.filePath(QStringLiteral("Talvik/AMPLEX.conf"))));
    EXPECT_EQ(store.value(talvik::amplex::kTabellenPasswort), QStringLiteral("Geheim7"));
}

// masterPassword reads the key on each call. It gives the suite default while no file exists, and
// it picks up each rewrite of the file.
TEST_F(SettingsTest, MasterPasswordFollowsTheKeyBetweenCalls) {
    EXPECT_EQ(talvik::amplex::masterPassword(), QStringLiteral("QuintMarlow"));
    write(QStringLiteral("Talvik/AMPLEX.conf"), "[General]\nTABELLENPASSWORT=Geheim7\n");
    EXPECT_EQ(talvik::amplex::masterPassword(), QStringLiteral("Geheim7"));
    // A different length, so that the change shows even within the file time's resolution.
    write(QStringLiteral("Talvik/AMPLEX.conf"), "[General]\nTABELLENPASSWORT=Zweites Geheimnis\n");
    EXPECT_EQ(talvik::amplex::masterPassword(), QStringLiteral("Zweites Geheimnis"));
}

// Without a file every suite key gives its own default, and kDaten's default is a null QString.
TEST_F(SettingsTest, SuiteKeyWithoutFileGivesTheSuitesDefaults) {
    SettingsStore store(QStringLiteral("Talvik"), QStringLiteral("AMPLEX"));
    EXPECT_FALSE(store.exists());
    EXPECT_EQ(store.value(talvik::amplex::kTabellenPasswort), QStringLiteral("QuintMarlow"));
    EXPECT_EQ(store.value(talvik::amplex::kDaten), QString());
    EXPECT_EQ(store.value(talvik::amplex::kGebtage), 7);
    EXPECT_EQ(store.value(talvik::amplex::kDauer), 15);
    EXPECT_EQ(store.value(talvik::amplex::kSmsText),
              QStringLiteral("Herzlichen Glückwunsch zu Ihrem Jahrestage"));
}

// Negative and zero numbers are stored values, not defaults, while the absent password key still
// gives its default.
TEST_F(SettingsTest, BirthdayValuesOfTheSuiteKey) {
    write(QStringLiteral("Talvik/AMPLEX.conf"),
          "[General]\nDATEN=/srv/amplex/daten/\nGEBTAGE=-3\nDAUER=0\nSMSTEXT=Alles Gute!\n");
    SettingsStore store(QStringLiteral("Talvik"), QStringLiteral("AMPLEX"));
    EXPECT_EQ(store.value(talvik::amplex::kDaten), QStringLiteral("/srv/amplex/daten/"));
    EXPECT_EQ(store.value(talvik::amplex::kGebtage), -3);
    EXPECT_EQ(store.value(talvik::amplex::kDauer), 0);
    EXPECT_EQ(store.value(talvik::amplex::kSmsText), QStringLiteral("Alles Gute!"));
    EXPECT_EQ(store.value(talvik::amplex::kTabellenPasswort), QStringLiteral("QuintMarlow"));
}

// groups() lists named sections only, without General. It is sorted here because no order is
// promised, and groupText returns an optional.
TEST_F(SettingsTest, GroupsAndTheirTextValues) {
    const QString path = write(QStringLiteral("g.conf"),
                               "[General]\nTEXT=oben\n"
                               "[Datenbank]\nPATH=/srv/amplex/daten\nDEFAULT DRIVER=PARADOX\n"
                               "[Archiv alt]\nPATH=\"/srv/ä, ü\"\n");
    SettingsStore store(path);
    QStringList groups = store.groups();
    groups.sort();
    EXPECT_EQ(groups, (QStringList{QStringLiteral("Archiv alt"), QStringLiteral("Datenbank")}));
    EXPECT_EQ(store.groupText(QStringLiteral("Datenbank"), "PATH"), QStringLiteral("/srv/amplex/daten"));
    EXPECT_EQ(store.groupText(QStringLiteral("Datenbank"), "DEFAULT DRIVER"), QStringLiteral("PARADOX"));
    EXPECT_EQ(store.groupText(QStringLiteral("Archiv alt"), "PATH"), QStringLiteral("/srv/ä, ü"));
    // Absent values and sections are nothing, not an empty text; the general section is no group.
    EXPECT_EQ(store.groupText(QStringLiteral("Datenbank"), "TEXT"), std::nullopt);
    EXPECT_EQ(store.groupText(QStringLiteral("Fehlt"), "PATH"), std::nullopt);
    EXPECT_EQ(store.groupText(QStringLiteral("General"), "TEXT"), std::nullopt);
    // Names in the file are case-sensitive.
    EXPECT_EQ(store.groupText(QStringLiteral("datenbank"), "PATH"), std::nullopt);
    EXPECT_EQ(store.groupText(QStringLiteral("Datenbank"), "Path"), std::nullopt);
}

TEST_F(SettingsTest, MissingFileHasNoGroups) {
    SettingsStore store(dir_.filePath(QStringLiteral("nirgends/keins.conf")));
    EXPECT_TRUE(store.groups().isEmpty());
    EXPECT_EQ(store.groupText(QStringLiteral("Datenbank"), "PATH"), std::nullopt);
}

// The error is Invalid, and its message names both the key and the section.
TEST_F(SettingsTest, GroupTextThatWouldComeBackAlteredIsAnError) {
    // Unquoted, "/a, b" and "/a,b" both read as the list {"/a", "b"}: no text can be trusted then.
    const char* lines[] = {"PATH=/srv/a,b", "PATH=/srv/a, b"};
    for (const char* line : lines) {
        SettingsStore store(writeFresh(QByteArray("[Datenbank]\n") + line + "\n"));
        try {
            store.groupText(QStringLiteral("Datenbank"), "PATH");
            ADD_FAILURE() << "no error for " << line;
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Kind::Invalid) << line;
            EXPECT_NE(std::string(e.what()).find("PATH"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("Datenbank"), std::string::npos) << e.what();
        }
    }
}

// The error comes from the constructor itself. Its kind separates broken content (Corrupt) from a
// path that cannot be read as a file (Io), and its message must contain the path.
TEST_F(SettingsTest, DamagedOrUnreadableFileIsAnErrorNotDefaults) {
    const struct {
        const char* what;
        QByteArray content;  // empty: the path is a directory
        Error::Kind kind;
    } cases[] = {
        {"unclosed section", "[Datenbank\nPATH=/x\n", Error::Kind::Corrupt},
        {"line without value", "[Datenbank]\nPATH\n", Error::Kind::Corrupt},
        {"text before the first section", "Datenbank /srv/daten\n[A]\n", Error::Kind::Corrupt},
        {"directory in its place", QByteArray(), Error::Kind::Io},
    };
    int n = 0;
    for (const auto& c : cases) {
        QString path = dir_.filePath(QStringLiteral("d%1.conf").arg(n++));
        // An empty content stands for a case in which the path is made a directory instead of a
        // file.
        if (c.content.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            // write takes a path relative to the temporary folder, so only the file name is
            // passed.
            path = write(QFileInfo(path).fileName(), c.content);
        }
        // Every store over the unchanged file sees the fault, not only the first one that read it.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                SettingsStore store(path);
                ADD_FAILURE() << "no error for " << c.what << ", attempt " << attempt;
            } catch (const Error& e) {
                EXPECT_EQ(e.kind(), c.kind) << c.what;
                EXPECT_NE(std::string(e.what()).find(path.toStdString()), std::string::npos) << e.what();
            }
        }
    }
}

// The failed read is not remembered for the path: once the file is rewritten, a new store reads
// it.
TEST_F(SettingsTest, RepairedFileIsReadAgain) {
    const QString path = write(QStringLiteral("r.conf"), "[General]\nZAHL=3\nkaputt\n");
    EXPECT_THROW(SettingsStore{path}, Error);
    write(QStringLiteral("r.conf"), "[General]\nZAHL=12\n");
    SettingsStore store(path);
    EXPECT_EQ(store.value(kNumber), 12);
}

// A relative or empty XDG_CONFIG_HOME is ignored just like an unset one, so each case falls back
// to HOME/.config. TearDown puts the variable back afterwards.
TEST_F(SettingsTest, ConfigHomeFallsBackToDotConfig) {
    const struct {
        const char* xdg;  // nullptr: unset
        bool useXdg;
    } cases[] = {{nullptr, false}, {"relativ/pfad", false}, {"", false}};
    for (const auto& c : cases) {
        if (c.xdg) {
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        EXPECT_EQ(SettingsStore::configHome(),
                  QDir::cleanPath(QString::fromLocal8Bit(std::getenv("HOME")) + QStringLiteral("/.config")))
            << (c.xdg ? c.xdg : "(unset)");
    }
}

}  // namespace
