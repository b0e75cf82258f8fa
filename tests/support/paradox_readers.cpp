/*
 * Reads a Paradox table into a ReadTable in one of three ways: pxlib linked in, a pxlib check of
 * the primary index, or a node script running paradox.js whose tab-separated output is parsed
 * here. Records share one immutable field list through a shared_ptr. ReadRecord refuses access to
 * values of fields that the reader marked as not decoded. PxDoc wraps each pxlib document so every
 * way out closes and deletes it. The node path forks and execs node directly, collects its
 * standard output through a pipe, then parses it line by line.
 */
#include "tests/support/paradox_readers.h"

extern "C" {
#include <paradox.h>
}
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace talvik::test {

// All four members count, decoded included, so the same field from a reader that cannot decode it
// compares unequal.
bool operator==(const ReadField& a, const ReadField& b) {
    return a.name == b.name && a.type == b.type && a.length == b.length && a.decoded == b.decoded;
}

// Values line up with the shared field list by position.
ReadRecord::ReadRecord(std::shared_ptr<const std::vector<ReadField>> fields, std::vector<ReadValue> values)
    : fields_(std::move(fields)), values_(std::move(values)) {}

// Checks the position first, then whether the reader decoded that field; a value of an undecoded
// field is never handed out.
const ReadValue& ReadRecord::operator[](std::size_t field) const {
    if (field >= values_.size()) throw std::out_of_range("the record has no field " + std::to_string(field));
    if (!(*fields_)[field].decoded)
        throw std::logic_error("the reader does not decode field " + (*fields_)[field].name);
    return values_[field];
}

// Takes the first field with this exact name and goes through operator[], so the decoded check
// applies here too.
const ReadValue& ReadRecord::at(std::string_view name) const {
    for (std::size_t k = 0; k < fields_->size(); ++k)
        if ((*fields_)[k].name == name) return (*this)[k];
    throw std::out_of_range("the table has no field " + std::string(name));
}

namespace {

// Frees pxlib's document on every way out.
struct PxDoc {
    // PX_new runs when the member is built; a null result is reported only once openFile is
    // called.
    pxdoc_t* doc = PX_new();
    bool open = false;
    // Closes only after a successful open, then deletes.
    ~PxDoc() {
        if (!doc) return;
        if (open) PX_close(doc);
        PX_delete(doc);
    }
    void openFile(const std::string& path) {
        if (!doc) throw std::runtime_error("PX_new failed");
        if (PX_open_file(doc, path.c_str()) < 0) throw std::runtime_error("pxlib cannot open " + path);
        open = true;
    }
};

// Turns one pxlib value into text. Whole numbers go through to_string. Floating types use %.17g,
// enough digits to round-trip a double. Byte types are copied with their stated length, so
// embedded zero bytes stay.
ReadValue pxlibValue(const pxfield_t& field, const pxval_t& v) {
    if (v.isnull) return std::nullopt;
    switch (field.px_ftype) {
        case pxfShort:
        case pxfLogical:
            return std::to_string(v.value.lval);
        case pxfLong:
        case pxfAutoInc:
        case pxfDate:
        case pxfTime:
            // pxlib 0.6.8 on amd64 reports blank 4-byte values as INT_MIN instead of null.
            if (v.value.lval == INT_MIN) return std::nullopt;
            return std::to_string(v.value.lval);
        case pxfNumber:
        case pxfCurrency:
        case pxfTimestamp: {
            std::array<char, 64> text{};
            std::snprintf(text.data(), text.size(), "%.17g", v.value.dval);
            return std::string(text.data());
        }
        default:  // alpha, BCD, bytes and blobs come as bytes
            if (!v.value.str.val) return std::nullopt;
            return std::string(v.value.str.val, static_cast<std::size_t>(v.value.str.len));
    }
}

// Types whose value carries a byte buffer that the caller frees apart from the value itself.
bool pxlibOwnsBytes(int type) {
    switch (type) {
        case pxfAlpha:
        case pxfBCD:
        case pxfBytes:
        case pxfMemoBLOb:
        case pxfBLOb:
        case pxfFmtMemoBLOb:
        case pxfOLE:
        case pxfGraphic:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Every pxlib field is marked decoded, and the field list is copied once into a shared list for
// all records.
ReadTable readWithPxlib(const std::string& path) {
    PxDoc px;
    px.openFile(path);
    pxdoc_t* doc = px.doc;
    ReadTable table;
    const int fieldCount = PX_get_num_fields(doc);
    pxfield_t* fields = PX_get_fields(doc);
    for (int k = 0; k < fieldCount; ++k)
        table.fields.push_back({fields[k].px_fname, fields[k].px_ftype, fields[k].px_flen, true});
    const auto shared = std::make_shared<const std::vector<ReadField>>(table.fields);
    const int recordCount = PX_get_num_records(doc);
    for (int i = 0; i < recordCount; ++i) {
        // Each record comes as an array of value pointers. After conversion, each value, its byte
        // buffer for byte types, and then the array are released through the document's own free
        // function; pxlibValue has already copied what it needs.
        pxval_t** values = PX_retrieve_record(doc, i);
        if (!values)
            throw std::runtime_error("pxlib cannot read record " + std::to_string(i) + " of " + path);
        std::vector<ReadValue> record;
        for (int k = 0; k < fieldCount; ++k) {
            pxval_t* v = values[k];
            record.push_back(pxlibValue(fields[k], *v));
            if (pxlibOwnsBytes(v->type) && v->value.str.val) doc->free(doc, v->value.str.val);
            doc->free(doc, v);
        }
        doc->free(doc, values);
        table.records.emplace_back(shared, std::move(record));
    }
    return table;
}

// The index must be read first and then attached to the table; pxlib rejects a mismatch at that
// second step. Returning normally means both steps succeeded.
void checkPrimaryIndexWithPxlib(const std::string& dbPath, const std::string& pxPath) {
    PxDoc db;
    PxDoc px;
    db.openFile(dbPath);
    px.openFile(pxPath);
    if (PX_read_primary_index(px.doc) < 0)
        throw std::runtime_error("pxlib cannot read the primary index " + pxPath);
    if (PX_add_primary_index(db.doc, px.doc) < 0)
        throw std::runtime_error("pxlib finds the primary index " + pxPath + " does not fit its table");
}

namespace {

// Every parse error ends here, quoting the offending line.
[[noreturn]] void badOutput(std::string_view what, std::string_view line) {
    throw std::runtime_error("paradox.js output: " + std::string(what) + " in \"" + std::string(line) + "\"");
}

// Parses exactly four hex digits from 'at'. The end is clamped to the string, so too few
// characters or a non-hex digit leaves stop short of at+4.
unsigned hex4(std::string_view s, std::size_t at, std::string_view line) {
    unsigned v = 0;
    const char* end = s.data() + std::min(at + 4, s.size());
    const auto [stop, error] = std::from_chars(s.data() + at, end, v, 16);
    if (error != std::errc() || stop != s.data() + at + 4) badOutput("bad \\u escape", line);
    return v;
}

// One JSON value as the script prints it: null, a number, or a string.
ReadValue jsonValue(std::string_view cell, std::string_view line) {
    // A bare token of digits, signs, dots and exponent letters keeps its text as is, so 1.5e3
    // stays "1.5e3".
    if (cell == "null") return std::nullopt;
    if (cell.empty()) badOutput("empty value", line);
    if (cell.front() != '"') {
        if (cell.find_first_not_of("0123456789+-.eE") != std::string_view::npos)
            badOutput("unknown value", line);
        return std::string(cell);
    }
    // The loop stops before the closing quote, so an unescaped quote inside means a malformed
    // cell.
    if (cell.size() < 2 || cell.back() != '"') badOutput("unterminated string", line);
    std::string out;
    for (std::size_t i = 1; i + 1 < cell.size(); ++i) {
        const char c = cell[i];
        if (c == '"') badOutput("stray quote", line);
        if (c != '\\') {
            out += c;
            continue;
        }
        // In the cell "ab\" the character after the backslash is the closing quote itself, so it
        // is refused.
        if (++i + 1 >= cell.size()) badOutput("escape at the end", line);
        switch (cell[i]) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                // paradox.js decodes text as 7-bit, so an escape stands for an ASCII control
                // character; anything above would be a fault of the script.
                const unsigned c = hex4(cell, i + 1, line);
                if (c >= 0x80) badOutput("escape outside ASCII", line);
                out += static_cast<char>(c);
                // Steps onto the last hex digit; the loop's ++i then moves past it.
                i += 4;
                break;
            }
            default:
                badOutput("unknown escape", line);
        }
    }
    return out;
}

// Splits on every tab and keeps empty cells: "a\t\tb" gives three cells and an empty line gives
// one, so cells[0] always exists.
std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> cells;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        cells.push_back(
            line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return cells;
        start = tab + 1;
    }
}

// Accepts only plain digits, at most nine, so the value fits an int and stoi cannot throw; a sign
// is refused.
int number(std::string_view cell, std::string_view line) {
    if (cell.empty() || cell.size() > 9 || cell.find_first_not_of("0123456789") != std::string_view::npos)
        badOutput("bad number", line);
    return std::stoi(std::string(cell));
}

}  // namespace

// F lines give type, length, a decoded flag ("1") and the name as JSON; R lines give one JSON
// value per field. All F lines must come before the first R line, which freezes the field list
// that the records point to.
ReadTable parseParadoxJsOutput(std::string_view output) {
    ReadTable table;
    std::shared_ptr<const std::vector<ReadField>> shared;
    for (std::size_t start = 0; start < output.size();) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        const std::string_view line = output.substr(start, end - start);
        // Text after the last newline is still read as a line; a trailing newline ends the loop
        // because start then passes the size.
        start = end + 1;
        const std::vector<std::string_view> cells = splitTabs(line);
        // An F line with any count of cells other than five falls through to the unknown-line
        // error.
        if (cells[0] == "F" && cells.size() == 5) {
            if (shared) badOutput("field after the records", line);
            const ReadValue name = jsonValue(cells[4], line);
            if (!name) badOutput("field without a name", line);
            table.fields.push_back({*name, number(cells[1], line), number(cells[2], line), cells[3] == "1"});
        } else if (cells[0] == "R") {
            if (!shared) shared = std::make_shared<const std::vector<ReadField>>(table.fields);
            // One value per field plus the leading R.
            if (cells.size() != table.fields.size() + 1) badOutput("wrong number of values", line);
            std::vector<ReadValue> values;
            for (std::size_t k = 1; k < cells.size(); ++k) values.push_back(jsonValue(cells[k], line));
            table.records.emplace_back(shared, std::move(values));
        } else {
            badOutput("unknown line", line);
        }
    }
    return table;
}

namespace {

// An empty PATH entry, as from a leading or trailing colon, is taken as the current directory. An
// unset PATH is taken as empty, so only ./node is tried.
bool nodeOnPath() {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t colon = dirs.find(':', start);
        if (colon == std::string_view::npos) colon = dirs.size();
        std::string dir(dirs.substr(start, colon - start));
        if (dir.empty()) dir = ".";
        if (::access((dir + "/node").c_str(), X_OK) == 0) return true;
        start = colon + 1;
    }
    return false;
}

// Runs node with these arguments (no shell between, so no path needs quoting) and returns what it
// prints; its error output goes to the test's.
std::string runNode(const std::vector<std::string>& args) {
    // O_CLOEXEC keeps the pipe ends out of other children; the copy that dup2 makes on standard
    // output lacks that flag, so node can still write there.
    std::array<int, 2> pipeFds{};
    if (::pipe2(pipeFds.data(), O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for node");
    // execvp needs mutable strings, so the arguments are copied into strings that outlive the
    // fork; the list ends with a null pointer.
    std::vector<char*> argv;
    std::string program = "node";
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        throw std::runtime_error("cannot start node");
    }
    // Exit code 127 in the child marks a failed exec, which the parent sees as a non-zero exit.
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::execvp("node", argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // Reading to end of file works because the parent's write end is already closed; reads
    // interrupted by a signal are retried.
    std::string out;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(pipeFds[0], buffer.data(), buffer.size());
        if (got > 0) {
            out.append(buffer.data(), static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    // Waits again after interruptions; a signal death or any non-zero exit becomes an error that
    // carries the raw wait status.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("node ended with status " + std::to_string(status));
    return out;
}

}  // namespace

// Returns nullopt when paradox.js is not installed or node is not on PATH, so a test can skip.
// Once node runs, a failure becomes an exception that names the table.
std::optional<ReadTable> readWithParadoxJs(const std::string& path) {
    const std::string modules = TALVIK_NODE_MODULES;
    struct stat st {};
    if (::stat((modules + "/paradox.js/index.js").c_str(), &st) != 0) return std::nullopt;
    if (!nodeOnPath()) return std::nullopt;
    std::string output;
    try {
        output = runNode({TALVIK_PARADOXJS_SCRIPT, modules, path});
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("paradox.js failed on " + path + ": " + e.what());
    }
    return parseParadoxJsOutput(output);
}

}  // namespace talvik::test
