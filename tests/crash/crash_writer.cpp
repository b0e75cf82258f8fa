// Runs one of the crash scenarios on a table and ends itself with SIGKILL at the N-th crash point
// of the engine's writes (0: never). It appends to a progress file, before each step "begin K"
// and after each step that made the table durable "durable K"; a run that was not killed ends
// with "points TOTAL" and a "kind NAME" line for every kind of point it passed.
//   crash_writer table|table-blob|password|dbase DIR PROGRESS N

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>

#include "platform/core/error.h"
#include "platform/dbengine/crashpoint.h"
#include "platform/dbengine/session.h"
#include "platform/dbengine/table.h"
#include "tablelib/include/tabsmith.h"
#include "tests/crash/scenario.h"

namespace {

// The crash point at which the process kills itself, taken from the command line. A target of 0
// never matches, because reached is already at least 1 when it is compared.
long target = 0;
// Counts every crash point the engine passes. A run that is not killed reports this count as its
// total.
long reached = 0;
// Holds each kind of crash point once, since a set drops repeats. The test checks this list for
// the kinds it expects.
std::set<std::string> kinds;
int progress = -1;

// Installed as the engine's crash point hook. The kind is recorded before the count is checked,
// and at the target the process dies by SIGKILL with no destructors or flushes of its own, so its
// files stay as the engine left them at that point.
void atPoint(const char* what) {
    kinds.insert(what);
    if (++reached == target) std::raise(SIGKILL);
}

// Writes straight to the O_APPEND descriptor, so each line is in the kernel before the step it
// announces runs and survives the kill. A buffered stream would lose its unwritten lines. A short
// write ends the process with code 3, which the test treats as a failed writer.
void say(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(progress, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

// Global because setRow reads it. It is set once in main, before any step runs.
bool dbase = false;

void setRow(talvik::Table& t, const crashtest::Row& r, bool blob) {
    if (dbase) t.FieldByName("KEY").SetAsString(crashtest::dbaseKey(r.id));
    t.FieldByName("ID").SetAsInteger(r.id);
    t.FieldByName("Name").SetAsString(r.name);
    t.FieldByName("City").SetAsString(r.city);
    if (blob) t.FieldByName("Note").SetAsString(r.note);
}

// Scans from the first record and leaves the cursor on the match, so Edit and Delete act on it. A
// missing id throws an Error, which main turns into exit code 1.
void find(talvik::Table& t, int id) {
    for (t.First(); !t.Eof(); t.Next())
        if (t.FieldByName("ID").AsInteger() == id) return;
    throw talvik::Error(talvik::Error::Kind::NotFound, "no record " + std::to_string(id));
}

// Each byte becomes one char16_t, so the result equals the text's UTF-16 form only for ASCII
// input.
std::u16string utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace

int main(int argc, char** argv) {
    using namespace talvik;
    using crashtest::Step;
    if (argc != 5) {
        std::cerr << "usage: crash_writer table|table-blob|password|dbase DIR PROGRESS N\n";
        return 2;
    }
    const std::string scenario = argv[1], dir = argv[2];
    const bool blob = scenario == "table-blob";
    dbase = scenario == "dbase";
    // The test reads this file after the kill. The order of lines matters: "begin K" is written
    // before step K runs, so a kill inside step K leaves it as the last begin line.
    progress = ::open(argv[3], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (progress < 0) return 2;
    // std::atol yields 0 for text that is not a number, which means a run that is never killed.
    target = std::atol(argv[4]);
    // Installed before the first table call, so the count covers every crash point from the
    // creation on.
    dbfiles::setCrashPointHook(atPoint);

    const std::vector<Step> steps =
        scenario == "password" ? crashtest::passwordSteps() : crashtest::tableSteps(blob);
    Session session;
    Table t(&session);
    try {
        for (size_t k = 0; k < steps.size(); ++k) {
            const Step& s = steps[k];
            const std::string n = std::to_string(k + 1);
            say("begin " + n);
            // Every step except create and protect needs an open table, and after a close the next
            // such step reopens it. The password scenario opens shared, and its protect steps run
            // on the closed table.
            if (s.kind != Step::create && s.kind != Step::protect && !t.Active()) {
                t.SetExclusive(scenario != "password");
                t.Open();
            }
            switch (s.kind) {
                case Step::create:
                    t.SetDatabaseName(dir);
                    t.SetTableName(crashtest::tableFile(scenario));
                    // A dBase table's one index is on its first field, which must be text.
                    if (dbase) t.FieldDefs().Add("KEY", TFieldType::ftString, 8, true);
                    t.FieldDefs().Add("ID", TFieldType::ftInteger, 0, true);
                    t.FieldDefs().Add("Name", TFieldType::ftString, 24, false);
                    t.FieldDefs().Add("City", TFieldType::ftString, 12, false);
                    if (blob) t.FieldDefs().Add("Note", TFieldType::ftMemo, 10, false);
                    if (dbase) {
                        t.IndexDefs().Add("KEY", "KEY", {TIndexOption::ixPrimary, TIndexOption::ixUnique});
                    } else {
                        t.IndexDefs().Add("", "ID", {TIndexOption::ixPrimary, TIndexOption::ixUnique});
                        t.IndexDefs().Add("City", "City", {});
                    }
                    t.CreateTable();
                    break;
                case Step::post:
                    t.Append();
                    setRow(t, s.row, blob);
                    t.Post();
                    break;
                case Step::edit:
                    find(t, s.row.id);
                    t.Edit();
                    setRow(t, s.row, blob);
                    t.Post();
                    break;
                case Step::erase:
                    find(t, s.row.id);
                    t.Delete();
                    break;
                case Step::flush:
                    t.FlushBuffers();
                    break;
                case Step::rewrite:
                    t.Rewrite();
                    break;
                case Step::close:
                    t.Close();
                    break;
                case Step::protect:
                    if (!TablePasswort(t, utf16(s.password).c_str())) {
                        std::cerr << "crash_writer: TablePasswort failed\n";
                        return 1;
                    }
                    session.AddPassword(s.password);
                    break;
            }
            // Posts, edits and erases change only what the next flush writes, so they never report
            // "durable". Every other kind of step leaves the table durable once it returns.
            if (s.kind != Step::post && s.kind != Step::edit && s.kind != Step::erase) say("durable " + n);
        }
    } catch (const Error& e) {
        std::cerr << "crash_writer: " << e.what() << "\n";
        return 1;
    }
    // Reached only when no kill happened. The test reads this total as the number of runs to make,
    // one killed at each point.
    say("points " + std::to_string(reached));
    for (const std::string& k : kinds) say("kind " + k);
    return 0;
}
