/*
 * Runs the built tabsmith program as a child process against TableTest's scratch directory and
 * gives tests its exit code, standard output and standard error. Helpers parse that output as JSON
 * and check the one-line failure form. The child sees the fixture's own configuration folder, so
 * settings a test writes reach it. DamagedTableTest builds a keyed table of 400 records through
 * the engine before each test. It also provides a reader for a file's header size and a list of
 * every record, so damage tests can compare the records before and after a repair.
 */
#pragma once
// The tabsmith command's tests: the command run as a program, and the tables they damage.

#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tablelib/tablelib_test_support.h"

namespace tabsmith_test {

namespace fs = std::filesystem;

inline std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes. A file that cannot be opened gives an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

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
        // The child gets the fixture's configuration folder. Any TABSMITH_PASSWORD from the test's
        // own environment is removed, so a password reaches the child only through envPassword.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(configHome().string()));
        env.remove(QStringLiteral("TABSMITH_PASSWORD"));
        if (!envPassword.isEmpty()) env.insert(QStringLiteral("TABSMITH_PASSWORD"), envPassword);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TABSMITH_BIN), args);
        // Waits at most 60 seconds. A timeout is recorded as a failure, but whatever output was
        // read is still returned.
        EXPECT_TRUE(p.waitForFinished(60000));
        // A crash or kill gives -1 instead of an exit code, so it can never pass for 0, 1 or 2.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
    }
    QString db() const { return QString::fromStdString(dir().string()); }
    QString file(const char* name) const { return QString::fromStdString(path(name)); }

    static QJsonDocument json(const Outcome& r) {
        QJsonParseError error{};
        QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
        // A parse error is recorded together with the raw output. The document, possibly empty, is
        // still returned so the caller can carry on.
        EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out;
        return doc;
    }
    // A failure is one line on standard error and nothing on standard output; a command line
    // that does not fit exits with 2, any other failure with 1.
    static void expectFailure(const Outcome& r, const char* what, int exitCode = 1) {
        EXPECT_EQ(r.exitCode, exitCode) << what;
        ASSERT_FALSE(r.err.empty()) << what;
        // The first newline must be the last character, which means exactly one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << what << ": " << r.err;
        // rfind starting at position 0 can only match at the start, so this checks the prefix.
        EXPECT_EQ(r.err.rfind("tabsmith: ", 0), 0u) << r.err;
    }
    static void expectUsageError(const Outcome& r, const char* what) { expectFailure(r, what, 2); }
    // The file of the table whose name ends in 'ext', whatever its case.
    std::string fileOf(const std::string& ext) const {
        for (const auto& e : fs::directory_iterator(dir())) {
            std::string name = e.path().filename().string();
            std::string upper = name;
            // The name is upper-cased and compared at its end with ext, which callers pass in
            // upper case. Names starting with a dot are skipped, and the first match in directory
            // order wins.
            std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
            if (upper.size() > ext.size() && upper.compare(upper.size() - ext.size(), ext.size(), ext) == 0 &&
                name[0] != '.')
                return e.path().string();
        }
        ADD_FAILURE() << "no file *" << ext;
        return {};
    }
};

// A keyed table of many records in 2 KB blocks with a memo and two secondary indexes (one in
// .X02/.Y02, one in .XG0/.YG0), for the commands that look into a table's files.
class DamagedTableTest : public TabsmithCommandTest {
protected:
    static constexpr int kRecords = 400;

    void SetUp() override {
        TabsmithCommandTest::SetUp();
        using enum talvik::TFieldType;
        using enum talvik::TIndexOption;
        auto t = component("kunden.db");
        t->FieldDefs().Add("Nr", ftInteger, 0, true);
        t->FieldDefs().Add("Name", ftString, 30);
        t->FieldDefs().Add("Notiz", ftMemo, 10);
        t->IndexDefs().Add("", "Nr", {ixPrimary});
        t->IndexDefs().Add("Name", "Name", {});
        t->IndexDefs().Add("Namen", "Name;Nr", {ixCaseInsensitive});
        t->CreateTable();
        t->Open();
        for (int i = 0; i < kRecords; ++i) {
            // 7 and 400 share no factor, so nr takes every value from 0 to 399 exactly once, out
            // of key order: i = 1 gives 7, i = 2 gives 14. Names repeat, since nr 0 and nr 97 both
            // give Kunde 0. Every fifth nr gets a memo, 80 records in all.
            const int nr = (i * 7) % kRecords;
            t->Append();
            t->FieldByName("Nr").SetAsInteger(nr);
            t->FieldByName("Name").SetAsString("Kunde " + std::to_string((nr * 13) % 97));
            if (nr % 5 == 0) t->FieldByName("Notiz").SetAsString("Notiz " + std::to_string(nr));
            t->Post();
        }
        t->Close();
    }
    static size_t headerSize(const std::string& bytes) {
        // The header size is the little-endian short at bytes 2 and 3: bytes 0x00 and 0x08 give
        // 2048.
        return static_cast<uint8_t>(bytes[2]) | static_cast<size_t>(static_cast<uint8_t>(bytes[3])) << 8;
    }
    std::vector<std::string> numbers() {
        auto t = open("kunden.db");
        std::vector<std::string> v;
        // Each record becomes Nr|Name|Notiz in the order the engine walks the table, so two calls
        // can compare whole tables as vectors.
        for (t->First(); !t->Eof(); t->Next())
            v.push_back(t->FieldByName("Nr").AsString() + "|" + t->FieldByName("Name").AsString() + "|" +
                        t->FieldByName("Notiz").AsString());
        return v;
    }
};

}  // namespace tabsmith_test
