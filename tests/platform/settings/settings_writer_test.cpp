#include "platform/settings/settings_writer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/core/error.h"

using talvik::Error;
using talvik::Setting;
using talvik::SettingsStore;
using talvik::SettingsWriter;

namespace {

constexpr Setting<const char*> kText{"TEXT", "vorgabe"};
constexpr Setting<int> kNumber{"ZAHL", 7};

class SettingsWriterTest : public ::testing::Test {
protected:
    // A file of its own for each case: QSettings keeps parsed files by path.
    QString fresh(const QByteArray& content = {}) {
        const QString path = dir_.filePath(QStringLiteral("f%1.conf").arg(n_++));
        if (!content.isNull()) {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        return path;
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    QTemporaryDir dir_;
    int n_ = 0;
};

// Whatever the text, the store reads back exactly what was written; text that means nothing to an
// INI reader is written as it stands.
TEST_F(SettingsWriterTest, TextComesBackUnchanged) {
    struct Fall {
        const char* value;
        const char* line;  // the line in the file, or nullptr when only the round trip counts
    };
    const Fall faelle[] = {
        {"plain text", "TEXT=plain text"},
        {"/srv/daten/", "TEXT=/srv/daten/"},
        {"Grüße", "TEXT=Grüße"},
        {"ab,cd", "TEXT=\"ab,cd\""},
        {"Alles Gute, \"liebe\" Grüße", "TEXT=\"Alles Gute, \\\"liebe\\\" Grüße\""},
        {"", "TEXT="},
        {"  leading", nullptr},
        {"trailing ", nullptr},
        {"back\\slash", nullptr},
        {"semi;colon", nullptr},
        {"#hash", nullptr},
        {"a=b", nullptr},
        {"two\nlines", nullptr},
        {"tab\there", nullptr},
        {"%1 and %%", nullptr},
        {"[Abschnitt]", nullptr},
    };
    for (const Fall& f : faelle) {
        const QString path = fresh();
        SettingsWriter w(path);
        w.set(kText, QString::fromUtf8(f.value));
        w.commit();
        EXPECT_EQ(SettingsStore(path).value(kText), QString::fromUtf8(f.value)) << f.value;
        if (f.line) {
            EXPECT_EQ(read(path), "[General]\n" + QByteArray(f.line) + "\n") << f.value;
        }
    }
}

TEST_F(SettingsWriterTest, ReplacesItsValuesAndKeepsEveryOtherLine) {
    const QString path = fresh(
        "; von Hand\n"
        "[General]\n"
        "ANDERES=bleibt\n"
        "TEXT=alt\n"
        "TEXT=doppelt\n"
        "\n"
        "[Fremd]\n"
        "TEXT=gehört dem Abschnitt\n");
    SettingsWriter w(path);
    w.set(kText, QStringLiteral("neu"));
    w.set(kNumber, 12);
    w.set(kNumber, 13);  // the later set wins
    w.commit();
    EXPECT_EQ(read(path),
              "; von Hand\n"
              "[General]\n"
              "ANDERES=bleibt\n"
              "TEXT=neu\n"
              "ZAHL=13\n"
              "\n"
              "[Fremd]\n"
              "TEXT=gehört dem Abschnitt\n");
    const SettingsStore store(path);
    EXPECT_EQ(store.value(kText), QStringLiteral("neu"));
    EXPECT_EQ(store.value(kNumber), 13);
    EXPECT_EQ(store.groupText(QStringLiteral("Fremd"), "TEXT"), QStringLiteral("gehört dem Abschnitt"));

    // A file with other sections only gets a general section of its own at the top.
    const QString ohne = fresh("[Fremd]\nX=1\n");
    SettingsWriter w2(ohne);
    w2.set(kNumber, 1);
    w2.commit();
    EXPECT_EQ(read(ohne), "[General]\nZAHL=1\n\n[Fremd]\nX=1\n");
}

TEST_F(SettingsWriterTest, RefusesWhatCannotBeStoredAndKeepsTheOldFile) {
    SettingsWriter w(fresh());
    try {
        w.set(kText, QStringLiteral("@Variant(x)"));
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::Invalid);
        EXPECT_NE(std::string(e.what()).find("TEXT"), std::string::npos);
    }
    // A folder that cannot be made (its parent is a file): an error naming the file.
    const QString datei = fresh("x");
    SettingsWriter unmoeglich(datei + QStringLiteral("/sub/a.conf"));
    unmoeglich.set(kNumber, 1);
    try {
        unmoeglich.commit();
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::Io);
        EXPECT_NE(std::string(e.what()).find("a.conf"), std::string::npos);
    }
    EXPECT_EQ(read(datei), "x");
}

}  // namespace
