// The tables Tabsmith makes are Paradox tables that other readers open: pxlib and paradox.js
// read the blob-free ones and agree with the engine field for field.

extern "C" {
#include <paradox.h>
}

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tablelib/include/tabsmith.h"
#include "tests/tablelib/tablelib_test_support.h"

namespace {

using tabsmith_test::TableTest;
using tabsmith_test::u16;

struct PxField {
    std::string name;
    int type;
    int length;
};

struct PxTable {
    std::vector<PxField> fields;
    std::vector<std::vector<std::string>> records;  // alpha as text, numbers in decimal, "" for blank
};

PxTable readWithPxlib(const std::string& path) {
    PxTable out;
    std::unique_ptr<pxdoc_t, void (*)(pxdoc_t*)> doc(PX_new(), PX_delete);
    if (!doc || PX_open_file(doc.get(), path.c_str()) < 0) {
        ADD_FAILURE() << "pxlib cannot open " << path;
        return out;
    }
    pxfield_t* fields = PX_get_fields(doc.get());
    const int fieldCount = PX_get_num_fields(doc.get());
    for (int k = 0; k < fieldCount; ++k)
        out.fields.push_back({fields[k].px_fname, fields[k].px_ftype, fields[k].px_flen});
    for (int i = 0; i < PX_get_num_records(doc.get()); ++i) {
        pxval_t** values = PX_retrieve_record(doc.get(), i);
        if (values == nullptr) {
            ADD_FAILURE() << "pxlib cannot read record " << i;
            break;
        }
        std::vector<std::string> record;
        for (int k = 0; k < fieldCount; ++k) {
            pxval_t* v = values[k];
            std::string text;
            if (!v->isnull) {
                if (fields[k].px_ftype == pxfAlpha) {
                    text.assign(v->value.str.val, static_cast<std::size_t>(v->value.str.len));
                    doc->free(doc.get(), v->value.str.val);
                } else if (fields[k].px_ftype == pxfShort || fields[k].px_ftype == pxfLong) {
                    text = std::to_string(v->value.lval);
                }
            }
            record.push_back(text);
            doc->free(doc.get(), v);
        }
        doc->free(doc.get(), values);
        out.records.push_back(record);
    }
    PX_close(doc.get());
    return out;
}

// paradox.js's view of the table: one line per record, "name=value" cells of alpha, short and
// long fields joined by tabs. Nothing when node or the package is missing.
std::optional<std::vector<std::string>> readWithParadoxJs(const std::string& path) {
    const std::string modules = std::string(TALVIK_TESTS_DIR) + "/node_modules/paradox.js";
    if (!std::filesystem::exists(modules + "/index.js")) return std::nullopt;
    if (std::system("node --version > /dev/null 2>&1") != 0) return std::nullopt;
    const std::string script =
        "const T=require(process.argv[1]);const t=new T(require('fs').readFileSync(process.argv[2]));"
        "for(const r of t.findRecords({disableWarning:true})){const c=[];"
        "for(const n of Object.keys(r)){const f=r[n];if(![1,3,4].includes(f.type))continue;"
        "let v=f.value;if(typeof v==='string')v=v.replace(/\\0+$/,'');"
        "c.push(n+'='+(v===undefined||v===null||v===false?'':v));}console.log(c.join('\\t'));}";
    const std::string command = "node -e \"" + script + "\" '" + modules + "' '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return std::nullopt;
    std::string text;
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;)
        text.append(buffer.data(), n);
    EXPECT_EQ(::pclose(pipe.release()), 0) << "paradox.js failed on " << path;
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

class OtherReadersTest : public TableTest {};

TEST_F(OtherReadersTest, ContractCorrespondenceReadsTheSameEverywhere) {
    ASSERT_TRUE(DatenbankPostMaklerAnlegen(u16(dir().string()).c_str(), u"postmak.db"));
    {
        auto table = open("postmak.db");
        append(*table,
               {{"LftNr", "7"}, {"VertNr", "2"}, {"Nummer", "3"}, {"Betreff", "Kündigung"}, {"Art", "B"}});
        append(*table, {{"LftNr", "1"}, {"VertNr", "100000"}, {"Nummer", "12"}, {"Betreff", "Antrag"}});
    }
    const std::string file = path("postmak.db");
    const PxTable px = readWithPxlib(file);

    const struct {
        const char* name;
        int type;
        int length;
    } expected[] = {
        {"LftNr", pxfLong, 4},         {"VertNr", pxfLong, 4},           {"Nummer", pxfShort, 2},
        {"Datum", pxfDate, 4},         {"Betreff", pxfAlpha, 120},       {"Art", pxfAlpha, 3},
        {"AktDatum", pxfTimestamp, 8}, {"Wiedervorlage", pxfLogical, 1}, {"WiederDatum", pxfDate, 4},
    };
    ASSERT_EQ(px.fields.size(), std::size(expected));
    for (std::size_t k = 0; k < px.fields.size(); ++k) {
        EXPECT_EQ(px.fields[k].name, expected[k].name);
        EXPECT_EQ(px.fields[k].type, expected[k].type) << expected[k].name;
        EXPECT_EQ(px.fields[k].length, expected[k].length) << expected[k].name;
    }

    // Keyed by LftNr;VertNr;Nummer, so the record of address 1 comes first in the file.
    ASSERT_EQ(px.records.size(), 2u);
    EXPECT_EQ(px.records[0][0], "1");
    EXPECT_EQ(px.records[0][1], "100000");
    EXPECT_EQ(px.records[0][2], "12");
    EXPECT_EQ(px.records[0][4], "Antrag");
    EXPECT_EQ(px.records[1][0], "7");
    EXPECT_EQ(px.records[1][4],
              "K\xFC"
              "ndigung");  // Windows-1252 in the file
    EXPECT_EQ(px.records[1][5], "B");

    // The engine reads the same records in the same order.
    auto table = open("postmak.db");
    int i = 0;
    for (table->First(); !table->Eof(); table->Next(), ++i) {
        ASSERT_LT(i, 2);
        EXPECT_EQ(std::to_string(table->FieldByName("LftNr").AsInteger()), px.records[i][0]);
        EXPECT_EQ(std::to_string(table->FieldByName("Nummer").AsInteger()), px.records[i][2]);
    }

    const auto js = readWithParadoxJs(file);
    if (!js) GTEST_SKIP() << "paradox.js is not installed (scripts/npm-deps)";
    ASSERT_EQ(js->size(), 2u);
    EXPECT_NE((*js)[0].find("LftNr=1\tVertNr=100000\tNummer=12\tBetreff=Antrag"), std::string::npos)
        << (*js)[0];
    EXPECT_NE((*js)[1].find("LftNr=7\tVertNr=2\tNummer=3"), std::string::npos) << (*js)[1];
}

TEST_F(OtherReadersTest, EmptyCorrespondenceTableOpensInPxlib) {
    ASSERT_TRUE(DatenbankPostAnlegen(u16(dir().string()).c_str(), u"post.db"));
    const PxTable px = readWithPxlib(path("post.db"));
    ASSERT_EQ(px.fields.size(), 8u);
    EXPECT_EQ(px.fields[1].name, "Nummer");
    EXPECT_EQ(px.fields[1].type, pxfShort);
    EXPECT_TRUE(px.records.empty());
}

}  // namespace
