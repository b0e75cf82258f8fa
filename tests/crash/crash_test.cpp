// Kills a program writing a table at every crash point of the engine's writes, one run per point,
// and opens the table after each: it must open (exclusively and shared), pass the check, hold
// what the last FlushBuffers made durable, be one of the states the writer went through, have no
// hidden leftovers, and read the same with pxlib (a dBase table: in its index's order).

#include <dirent.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "platform/core/error.h"
#include "platform/dbengine/paradox/check.h"
#include "platform/dbengine/paradox/pxfile.h"
#include "platform/dbengine/session.h"
#include "platform/dbengine/table.h"
#include "tests/crash/scenario.h"
#include "tests/support/paradox_readers.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

using crashtest::Rows;
using crashtest::Step;
using talvik::Error;

struct Progress {
    size_t begun = 0, durable = 0;
    long points = -1;
    std::set<std::string> kinds;
};

// Runs the writer to its n-th crash point; true when it was killed there.
bool runWriter(const std::string& scenario, const std::string& dir, const std::string& progress, long n) {
    std::vector<std::string> args{CRASH_WRITER, scenario, dir, progress, std::to_string(n)};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, CRASH_WRITER, nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start the crash writer");
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the crash writer failed at point " + std::to_string(n));
    return false;
}

Progress readProgress(const std::string& path) {
    Progress p;
    std::ifstream in(path);
    std::string word, value;
    while (in >> word >> value) {
        if (word == "begin") p.begun = std::stoul(value);
        if (word == "durable") p.durable = std::stoul(value);
        if (word == "points") p.points = std::stol(value);
        if (word == "kind") p.kinds.insert(value);
    }
    return p;
}

std::vector<std::string> hiddenFiles(const std::string& dir, const std::string& table) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name[0] == '.' && name != "." + table + ".lock") out.push_back(name);
    }
    return out;
}

std::string describe(const Rows& rows) {
    std::ostringstream out;
    out << rows.size() << " records:";
    for (const auto& [id, r] : rows) out << ' ' << id << '/' << r.city << '/' << r.note.size();
    return out.str();
}

struct Scenario {
    std::string name, file;
    bool dbase = false;
    std::vector<Step> steps;
    std::vector<Rows> states;
    std::vector<std::string> passwords;
    bool blob = false;
};

Scenario scenario(const std::string& name) {
    Scenario s;
    s.name = name;
    s.file = crashtest::tableFile(name);
    s.dbase = name == "dbase";
    s.blob = name == "table-blob";
    s.steps = name == "password" ? crashtest::passwordSteps() : crashtest::tableSteps(s.blob);
    s.states = crashtest::statesOf(s.steps);
    s.passwords = crashtest::passwordsOf(s.steps);
    return s;
}

// Opens the table and reads it in primary order, checking the secondary index's order on the way.
// nullopt with 'error' set when it does not open.
std::optional<Rows> readRows(const Scenario& sc, const std::string& dir,
                             const std::vector<std::string>& passwords, bool exclusive, std::string& error) {
    talvik::Session session;
    for (const std::string& p : passwords)
        if (!p.empty()) session.AddPassword(p);
    talvik::Table t(&session);
    t.SetDatabaseName(dir);
    t.SetTableName(sc.file);
    t.SetExclusive(exclusive);
    t.SetReadOnly(!exclusive);
    try {
        t.Open();
    } catch (const Error& e) {
        error = e.what();
        return std::nullopt;
    }
    Rows rows;
    for (t.First(); !t.Eof(); t.Next()) {
        crashtest::Row r{t.FieldByName("ID").AsInteger(), t.FieldByName("Name").AsString(),
                         t.FieldByName("City").AsString(), sc.blob ? t.FieldByName("Note").AsString() : ""};
        rows[r.id] = r;
    }
    if (sc.dbase) {
        // In the order of its index, which must hold every record.
        std::vector<std::string> keys;
        for (t.First(); !t.Eof(); t.Next()) keys.push_back(t.FieldByName("KEY").AsString());
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        EXPECT_EQ(keys.size(), rows.size());
        return rows;
    }
    t.SetIndexName("City");
    std::vector<std::pair<std::string, int>> order;
    for (t.First(); !t.Eof(); t.Next())
        order.emplace_back(t.FieldByName("City").AsString(), t.FieldByName("ID").AsInteger());
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "the City index is out of order";
    EXPECT_EQ(order.size(), rows.size()) << "the City index has another number of records";
    t.Close();
    return rows;
}

// Everything that must hold after the writer was killed at point n; false after a failure.
bool verify(const Scenario& sc, const std::string& dir, const Progress& p, long n) {
    const std::string at = sc.name + ", killed at point " + std::to_string(n) + " in step " +
                           std::to_string(p.begun) + " (last durable: step " + std::to_string(p.durable) +
                           ")";
    const std::string dbPath = dir + "/" + sc.file;
    // Opens alternate between shared and exclusive first: either must repair the table. The first
    // is offered every password the table may have now; what it carries after the repair is
    // then the one of the state it holds, and no other opens it.
    const bool sharedFirst = n % 2 == 1;
    std::vector<std::string> candidates;
    for (size_t j = p.durable; j <= p.begun; ++j) candidates.push_back(sc.passwords[j]);
    std::string error;
    std::optional<Rows> first = readRows(sc, dir, candidates, !sharedFirst, error);
    if (!first) {
        // Only a table whose creation was cut short may be missing.
        EXPECT_TRUE(p.durable == 0 && !std::filesystem::exists(dbPath)) << at << ": " << error;
        EXPECT_EQ(hiddenFiles(dir, sc.file), std::vector<std::string>{}) << at;
        return p.durable == 0;
    }
    std::string password;
    const uint32_t key = sc.dbase ? 0 : talvik::paradox::readHeaderFacts(dbPath, sc.file).key;
    for (const std::string& c : candidates)
        if (talvik::paradox::passwordChecksum(c) == key) password = c;
    std::optional<Rows> second = readRows(sc, dir, {password}, sharedFirst, error);
    EXPECT_TRUE(second) << at << ": the second open failed: " << error;
    EXPECT_EQ(hiddenFiles(dir, sc.file), std::vector<std::string>{}) << at;
    if (!sc.dbase) {
        EXPECT_EQ(talvik::paradox::checkTable(dbPath, {password}, sc.file), "") << at;
    }
    // One of the states between the last durable step and the step under way, with the password
    // of that same state.
    std::optional<size_t> state;
    for (size_t j = p.durable; j <= p.begun; ++j)
        if (sc.states[j] == *first && sc.passwords[j] == password) state = j;
    EXPECT_TRUE(state) << at << ": the table holds " << describe(*first) << "; step " << p.durable << " left "
                       << describe(sc.states[p.durable]);
    EXPECT_TRUE(second && *second == *first) << at << ": the second open reads other records";
    if (!password.empty()) {
        std::string refused;
        EXPECT_FALSE(readRows(sc, dir, {}, false, refused)) << at << ": opens without its password";
    }
    if (!sc.blob && !sc.dbase) {
        try {
            const talvik::test::ReadTable px = talvik::test::readWithPxlib(dbPath);
            std::set<int> ids;
            for (const auto& r : px) ids.insert(std::stoi(*r["ID"]));
            std::set<int> ours;
            for (const auto& [id, r] : *first) ours.insert(id);
            EXPECT_EQ(ids, ours) << at << ": pxlib reads other records";
            talvik::test::checkPrimaryIndexWithPxlib(dbPath, dir + "/Kunden.PX");
        } catch (const std::exception& e) {
            ADD_FAILURE() << at << ": pxlib: " << e.what();
        }
    }
    return !::testing::Test::HasFailure();
}

class KillTest : public ::testing::TestWithParam<const char*> {};

TEST_P(KillTest, EveryCrashPointLeavesATableThatOpensWholeWithWhatWasFlushed) {
    const Scenario sc = scenario(GetParam());
    // What a killed process leaves is in the page cache, which a folder in memory has too; there
    // the writer's flushes cost nothing, and the hundreds of runs take seconds instead of a minute.
    if (!std::getenv("TMPDIR") && ::access("/dev/shm", W_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
    talvik::test::TempDir root("talvik-kill");
    // A run to its end counts the points and the kinds it passed.
    const std::string full = root.file("full");
    std::filesystem::create_directory(full);
    ASSERT_FALSE(runWriter(sc.name, full, root.file("full.progress"), 0));
    const Progress all = readProgress(root.file("full.progress"));
    ASSERT_GT(all.points, 0);
    std::set<std::string> expected{"link", "manifest", "rename", "temporary", "unlink"};
    // dBase tables are written whole only.
    if (!sc.dbase) expected.insert({"journal", "pwrite", "done"});
    for (const std::string& k : expected) EXPECT_TRUE(all.kinds.count(k)) << "no crash point of kind " << k;
    ASSERT_TRUE(verify(sc, full, all, 0));

    const auto start = std::chrono::steady_clock::now();
    std::set<size_t> killedIn;
    for (long n = 1; n <= all.points; ++n) {
        const std::string dir = root.file("run" + std::to_string(n));
        const std::string progress = dir + ".progress";
        std::filesystem::create_directory(dir);
        ASSERT_TRUE(runWriter(sc.name, dir, progress, n)) << "the writer passed fewer points than before";
        const Progress p = readProgress(progress);
        killedIn.insert(p.begun);
        if (!verify(sc, dir, p, n)) break;
        std::filesystem::remove_all(dir);
    }
    // Every step that writes was cut short somewhere: no writer (a library with an engine of its
    // own, say) passes its points unseen.
    for (size_t k = 0; k < sc.steps.size(); ++k) {
        const Step::Kind kind = sc.steps[k].kind;
        if (kind == Step::create || kind == Step::flush || kind == Step::rewrite || kind == Step::protect) {
            EXPECT_TRUE(killedIn.count(k + 1)) << "no crash point in step " << k + 1;
        }
    }
    RecordProperty("points", static_cast<int>(all.points));
    RecordProperty("ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count()));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, KillTest, ::testing::Values("table", "table-blob", "password", "dbase"),
                         [](const auto& info) {
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

}  // namespace
