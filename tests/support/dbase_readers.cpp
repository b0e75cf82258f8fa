/*
 * Reads a dBase table with two outside programs and turns their tab-separated text into a
 * DbfTable: a Free Pascal reader that tdbfProgram builds on demand, and a Python script. Each read
 * builds a shell command line with every argument passed through quoted. It runs the command
 * through popen with standard error folded into standard output, and gives that text to parse only
 * when the exit status is zero. The compiled program is found or built once per process and kept
 * in function-local statics, so tdbfMissing and readWithTDbf share one build and one reason.
 */
#include "tests/support/dbase_readers.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "platform/dbengine/core/codec.h"

namespace talvik::test {

namespace {

// Wraps a string in single quotes for the shell; each embedded quote becomes '\'' (close, escaped
// quote, reopen), so O'Neil turns into 'O'\''Neil'.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Exit status from pclose, left at -1 when popen failed, and all that the command printed.
struct Run {
    int status = -1;
    std::string out;
};

// Runs a shell command line; standard error goes to 'errFile'.
Run run(const std::string& command) {
    Run r;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return r;
    // Reads the whole output in 64 KiB chunks until end of file before calling pclose, so the
    // child never waits on a full pipe.
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    r.status = ::pclose(p);
    return r;
}

bool executable(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

// Modification time in seconds, or 0 when stat fails, so a missing file counts as older than any
// existing one.
time_t modified(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// The compiled TDbf reader; built once per source change. Compiled under a name of its own and
// renamed, so that test programs running side by side never see half a program.
const std::string& tdbfProgram(std::string* why) {
    // Kept across calls: the first call decides, and later calls return the same program path or,
    // when it is empty, the same reason.
    static std::string program, reason;
    static bool done = false;
    if (!done) {
        done = true;
        const std::string dir = TALVIK_TDBF_BUILD_DIR;
        const std::string target = dir + "/read_with_tdbf";
        // Reuses the built reader when it is no older than its source; equal times count as fresh.
        if (executable(target) && modified(target) >= modified(TALVIK_TDBF_SOURCE)) {
            program = target;
        } else if (!executable("/usr/bin/fpc")) {
            reason = "Free Pascal (fpc, fp-units-db) is not installed";
        } else {
            // A work directory named after the process id keeps programs built side by side from
            // writing the same files; rename then puts the finished binary in place in one step.
            const std::string work = dir + "/build-" + std::to_string(::getpid());
            ::mkdir(dir.c_str(), 0755);
            ::mkdir(work.c_str(), 0755);
            // -FE puts the compiler's output files in the work directory and -o names the binary;
            // compiler messages land in r.out to explain a failure.
            Run r = run("/usr/bin/fpc -O2 -v0 -FE" + quoted(work) + " -o" + quoted(work + "/read_with_tdbf") +
                        " " + quoted(TALVIK_TDBF_SOURCE) + " 2>&1");
            if (r.status != 0 || std::rename((work + "/read_with_tdbf").c_str(), target.c_str()) != 0)
                throw std::runtime_error("cannot compile the TDbf reader: " + r.out);
            std::system(("rm -rf " + quoted(work)).c_str());
            program = target;
        }
    }
    // Hands back the reason on every call; it stays empty when a program was found or built.
    if (why) *why = reason;
    return program;
}

// Undoes the reader's escapes: \t, \n, \r, and \x with two hex digits (\x41 gives 'A' and skips
// both digits). Any other escaped character stands for itself, and a backslash at the very end is
// kept.
std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 't')
            out += '\t';
        else if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else if (c == 'x' && i + 2 < s.size() + 0) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

// The first word of each line names its kind, and lines of any other kind are skipped. A field
// line gives name, type, length and decimals. An index line keeps its text after the six
// characters "index ".
DbfTable parse(const std::string& text) {
    DbfTable t;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string what;
        words >> what;
        if (what == "level")
            words >> t.level;
        else if (what == "language")
            words >> t.language;
        else if (what == "records")
            words >> t.recordCount;
        else if (what == "field") {
            DbfField f;
            words >> f.name >> f.type >> f.length >> f.decimals;
            t.fields.push_back(f);
        } else if (what == "index") {
            t.indexes.push_back(line.substr(6));
        } else if (what == "record") {
            // Each tab starts a cell, so the leading word is dropped: "record\tA\t\N" gives {"A",
            // nullopt}. \N marks a null; other cells are unescaped and then decoded from code page
            // 1252.
            std::vector<std::optional<std::string>> values;
            size_t at = line.find('\t');
            while (at != std::string::npos) {
                const size_t next = line.find('\t', at + 1);
                const std::string cell =
                    line.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
                if (cell == "\\N")
                    values.emplace_back();
                else
                    values.emplace_back(fromCodePage(unescape(cell), 1252));
                at = next;
            }
            t.records.push_back(std::move(values));
        }
    }
    return t;
}

// Standard error is merged in, so a refusal puts the reader's own message into the exception.
DbfTable read(const std::string& command, const char* reader) {
    Run r = run(command + " 2>&1");
    if (r.status != 0) throw std::runtime_error(std::string(reader) + " refused the table: " + r.out);
    return parse(r.out);
}

}  // namespace

// Takes the first field with exactly this name; a record shorter than the field list gives nullopt
// for that column.
std::vector<std::optional<std::string>> DbfTable::column(const std::string& field) const {
    size_t k = 0;
    while (k < fields.size() && fields[k].name != field) ++k;
    if (k == fields.size()) throw std::runtime_error("no field " + field);
    std::vector<std::optional<std::string>> out;
    for (const auto& r : records) out.push_back(k < r.size() ? r[k] : std::nullopt);
    return out;
}

// Runs the one-time lookup or build so that the reason is known; this may throw when compiling
// fails.
std::string tdbfMissing() {
    std::string why;
    tdbfProgram(&why);
    return why;
}

// Checks the interpreter first and then that the module imports, so the message names whichever
// piece is absent.
std::string dbfreadMissing() {
    if (!executable("/usr/bin/python3")) return "python3 is not installed";
    if (run("/usr/bin/python3 -c 'import dbfread' 2>&1").status != 0)
        return "python3-dbfread is not installed";
    return {};
}

// The tag argument is passed only when given.
DbfTable readWithTDbf(const std::string& path, const std::string& tag) {
    const std::string& program = tdbfProgram(nullptr);
    if (program.empty()) throw std::runtime_error("TDbf reader missing: " + tdbfMissing());
    return read(quoted(program) + " " + quoted(path) + (tag.empty() ? "" : " " + quoted(tag)), "TDbf");
}

DbfTable readWithDbfread(const std::string& path, const std::string& encoding) {
    return read("/usr/bin/python3 " + quoted(TALVIK_DBFREAD_SCRIPT) + " " + quoted(path) +
                    (encoding.empty() ? "" : " " + quoted(encoding)),
                "dbfread");
}

}  // namespace talvik::test
