#pragma once
// Independent readers of the dBase tables the engine writes, for the tests: Free Pascal's TDbf
// (a small reader program, compiled on first use into the build tree) for levels 3, 4, 5 and 7
// and the production index, and Python's dbfread for levels 3 to 5 (it reads no index and no
// level-7 table). Both give the same shape.
//
// Values are text in UTF-8 (the stored Windows-1252 bytes decoded), nullopt for an empty value;
// dates "YYYY-MM-DD", logicals "T"/"F", numbers as the reader prints them ("1234.5", "-3").
// TDbf prints timestamps of level 7 as "YYYY-MM-DD hh:mm:ss.zzz". dbfread reads 8 bytes past a
// dBase IV memo; the helper cuts the padding spaces that this brings in.

#include <optional>
#include <string>
#include <vector>

namespace talvik::test {

struct DbfField {
    std::string name;
    char type = 0;
    int length = 0;
    int decimals = 0;
    bool operator==(const DbfField&) const = default;
};

struct DbfTable {
    int level = 0;     // TDbf only: the table level it sees
    int language = 0;  // TDbf only: header byte 29
    int recordCount = 0;
    std::vector<DbfField> fields;
    std::vector<std::string> indexes;  // TDbf only: "TAG EXPRESSION [unique|primary]"
    std::vector<std::vector<std::optional<std::string>>> records;

    // The values of the named field (exact name), in the order read.
    std::vector<std::optional<std::string>> column(const std::string& field) const;
};

// The reader programs, or the reason they are missing (for GTEST_SKIP); empty when present.
std::string tdbfMissing();
std::string dbfreadMissing();

// Reads with TDbf, the records in the order of index tag 'tag' when given. Throws
// std::runtime_error with the reader's message when it refuses the table.
DbfTable readWithTDbf(const std::string& path, const std::string& tag = {});
// Reads with dbfread; 'encoding' for tables whose header names no code page (level 3).
DbfTable readWithDbfread(const std::string& path, const std::string& encoding = {});

}  // namespace talvik::test
