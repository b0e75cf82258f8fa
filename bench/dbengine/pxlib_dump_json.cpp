// The yardstick for tabsmith dump --json: pxlib reading a table and writing each record as a JSON
// object in the same layout (fields by name, four-space indent), straight to standard output.
// Blob fields are left out: pxlib cannot follow blob references on 64-bit machines.
extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void putString(const char* s, int len) {
    std::string out = "\"";
    for (int i = 0; i < len && s[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20) {
                    char u[8];
                    std::snprintf(u, sizeof u, "\\u%04x", c);
                    out += u;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// These types count as blobs both when picking the fields to print and when freeing a record's
// string buffers.
bool isBlob(int type) {
    return type == pxfMemoBLOb || type == pxfBLOb || type == pxfFmtMemoBLOb || type == pxfOLE || type == pxfGraphic;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pxlib_dump_json TABLE\n");
        return 1;
    }
    pxdoc_t* doc = PX_new();
    if (!doc || PX_open_file(doc, argv[1]) < 0) {
        std::fprintf(stderr, "pxlib cannot open %s\n", argv[1]);
        return 1;
    }
    PX_set_targetencoding(doc, "UTF-8");
    const int fieldCount = PX_get_num_fields(doc);
    pxfield_t* fields = PX_get_fields(doc);
    // Holds the positions of the printed fields, sorted by name with a byte-wise comparison, so
    // "Aktiv" comes before "Name". The entries stay positions in the record's value array, so the
    // values are read in name order without being copied.
    std::vector<int> byName;
    for (int k = 0; k < fieldCount; ++k)
        if (!isBlob(fields[k].px_ftype)) byName.push_back(k);
    std::sort(byName.begin(), byName.end(),
              [&](int a, int b) { return std::string(fields[a].px_fname) < fields[b].px_fname; });
    const int recordCount = PX_get_num_records(doc);
    std::fputs("[\n", stdout);
    for (int i = 0; i < recordCount; ++i) {
        // A failed read ends the program with status 1, leaving the JSON already written
        // incomplete.
        pxval_t** values = PX_retrieve_record(doc, i);
        if (!values) {
            std::fprintf(stderr, "pxlib cannot read record %d\n", i);
            return 1;
        }
        // Every record after the first is preceded by a comma, so the array stays valid JSON.
        std::fputs(i ? ",\n    {\n" : "    {\n", stdout);
        bool firstField = true;
        for (int k : byName) {
            const pxval_t& v = *values[k];
            // The field name is printed without escaping, unlike string values.
            std::printf("%s        \"%s\": ", firstField ? "" : ",\n", fields[k].px_fname);
            firstField = false;
            if (v.isnull) {
                std::fputs("null", stdout);
                continue;
            }
            switch (fields[k].px_ftype) {
                case pxfShort:
                case pxfLong:
                case pxfAutoInc:
                    std::printf("%ld", v.value.lval);
                    break;
                case pxfLogical:
                    std::fputs(v.value.lval ? "true" : "false", stdout);
                    break;
                case pxfNumber:
                case pxfCurrency:
                    std::printf("%.17g", v.value.dval);
                    break;
                case pxfDate: {
                    int y = 0, m = 0, d = 0;
                    PX_SdnToGregorian(v.value.lval + 1721425, &y, &m, &d);
                    std::printf("\"%04d-%02d-%02d\"", y, m, d);
                    break;
                }
                case pxfTime:
                    // The value is milliseconds since midnight; for example, 45,296,000 gives
                    // hours 12, minutes 754 % 60 = 34 and seconds 45,296 % 60 = 56, so it prints
                    // "12:34:56".
                    std::printf("\"%02ld:%02ld:%02ld\"", v.value.lval / 3600000, v.value.lval / 60000 % 60,
                                v.value.lval / 1000 % 60);
                    break;
                case pxfTimestamp: {
                    char* text = PX_timestamp2string(doc, v.value.dval, "Y-m-d H:i:s");
                    // A length of 64 only caps the read, because putString stops at the text's
                    // terminating NUL.
                    putString(text, 64);
                    doc->free(doc, text);
                    break;
                }
                default:
                    putString(v.value.str.val ? v.value.str.val : "", v.value.str.len);
            }
        }
        std::fputs("\n    }", stdout);
        // Frees every value of the record, including the blob fields that were not printed. The
        // separate payload buffer is freed only for string-like types.
        for (int k = 0; k < fieldCount; ++k) {
            pxval_t* v = values[k];
            const int t = v->type;
            if ((t == pxfAlpha || t == pxfBCD || t == pxfBytes || isBlob(t)) && v->value.str.val)
                doc->free(doc, v->value.str.val);
            doc->free(doc, v);
        }
        doc->free(doc, values);
    }
    // An empty table prints "[" and "]" on their own lines. Otherwise the last record's closing
    // brace still needs its newline before the bracket.
    std::fputs(recordCount ? "\n]\n" : "]\n", stdout);
    PX_close(doc);
    PX_delete(doc);
    return 0;
}
