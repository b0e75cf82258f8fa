#include "readers.h"

#include "platform/core/error.h"

extern "C" {
#include <paradox.h>
}
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace dbtest {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/dbengine-test-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return le16(b, at) | (static_cast<uint32_t>(le16(b, at + 2)) << 16);
}

std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const talvik::Error& e) {
        return e.what();
    }
    return "";
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<Row> readWithPxlib(const std::string& path) {
    pxdoc_t* doc = PX_new();
    if (!doc) throw std::runtime_error("PX_new failed");
    if (PX_open_file(doc, path.c_str()) < 0) {
        PX_delete(doc);
        throw std::runtime_error("pxlib cannot open " + path);
    }
    std::vector<Row> rows;
    const int n = PX_get_num_records(doc);
    const int nf = PX_get_num_fields(doc);
    pxfield_t* fields = PX_get_fields(doc);
    for (int i = 0; i < n; ++i) {
        pxval_t** vals = PX_retrieve_record(doc, i);
        if (!vals) {
            PX_close(doc);
            PX_delete(doc);
            throw std::runtime_error("pxlib cannot read record " + std::to_string(i));
        }
        Row row;
        for (int k = 0; k < nf; ++k) {
            pxval_t* v = vals[k];
            const std::string name = fields[k].px_fname;
            std::optional<std::string> text;
            if (!v->isnull) {
                switch (fields[k].px_ftype) {
                    case pxfAlpha:
                        text = std::string(v->value.str.val, static_cast<size_t>(v->value.str.len));
                        break;
                    case pxfShort:
                    case pxfLogical:
                        text = std::to_string(v->value.lval);
                        break;
                    case pxfLong:
                    case pxfAutoInc:
                    case pxfDate:
                    case pxfTime:
                        // pxlib 0.6.8 on amd64 reports blank 4-byte values as INT_MIN instead of null.
                        if (v->value.lval != INT_MIN) text = std::to_string(v->value.lval);
                        break;
                    case pxfNumber:
                    case pxfCurrency:
                    case pxfTimestamp: {
                        char buf[64];
                        std::snprintf(buf, sizeof buf, "%.17g", v->value.dval);
                        text = buf;
                        break;
                    }
                    default:
                        if (v->value.str.val)
                            text = std::string(v->value.str.val, static_cast<size_t>(v->value.str.len));
                        break;
                }
            }
            row[name] = text;
            if (v->type == pxfAlpha || v->type == pxfBCD || v->type == pxfBytes || v->type == pxfMemoBLOb ||
                v->type == pxfBLOb || v->type == pxfFmtMemoBLOb || v->type == pxfOLE ||
                v->type == pxfGraphic) {
                if (v->value.str.val) doc->free(doc, v->value.str.val);
            }
            doc->free(doc, v);
        }
        doc->free(doc, vals);
        rows.push_back(std::move(row));
    }
    PX_close(doc);
    PX_delete(doc);
    return rows;
}

void checkPrimaryIndexWithPxlib(const std::string& dbPath, const std::string& pxPath) {
    pxdoc_t* db = PX_new();
    pxdoc_t* px = PX_new();
    std::string problem;
    if (PX_open_file(db, dbPath.c_str()) < 0)
        problem = "pxlib cannot open " + dbPath;
    else if (PX_open_file(px, pxPath.c_str()) < 0)
        problem = "pxlib cannot open " + pxPath;
    else if (PX_read_primary_index(px) < 0)
        problem = "pxlib cannot read the primary index " + pxPath;
    else if (PX_add_primary_index(db, px) < 0)
        problem = "pxlib finds the primary index " + pxPath + " does not fit its table";
    PX_close(px);
    PX_delete(px);
    PX_close(db);
    PX_delete(db);
    if (!problem.empty()) throw std::runtime_error(problem);
}

std::optional<std::vector<Row>> readWithParadoxJs(const std::string& path) {
    const std::string modules = std::string(TALVIK_TESTS_DIR) + "/node_modules";
    struct stat st {};
    if (::stat((modules + "/paradox.js/index.js").c_str(), &st) != 0) return std::nullopt;
    if (std::system("node --version > /dev/null 2>&1") != 0) return std::nullopt;
    const std::string cmd = "node '" + std::string(TALVIK_DBENGINE_TEST_DIR) + "/read_with_paradoxjs.js' '" +
                            modules + "' '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(cmd.c_str(), "r"), ::pclose);
    if (!pipe) throw std::runtime_error("cannot run node");
    std::string out;
    std::array<char, 4096> buf{};
    size_t got;
    while ((got = std::fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), got);
    int status = ::pclose(pipe.release());
    if (status != 0) throw std::runtime_error("paradox.js failed on " + path);
    std::vector<Row> rows;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t eol = out.find('\n', pos);
        if (eol == std::string::npos) eol = out.size();
        std::string line = out.substr(pos, eol - pos);
        pos = eol + 1;
        Row row;
        size_t start = 0;
        while (start <= line.size() && !line.empty()) {
            size_t tab = line.find('\t', start);
            if (tab == std::string::npos) tab = line.size();
            std::string cell = line.substr(start, tab - start);
            size_t eq = cell.find('=');
            std::string name = cell.substr(0, eq), value = cell.substr(eq + 1);
            if (value == "null")
                row[name] = std::nullopt;
            else if (!value.empty() && value.front() == '"')
                row[name] = value.substr(1, value.size() - 2);  // tests use plain ASCII text
            else
                row[name] = value;
            start = tab + 1;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace dbtest
