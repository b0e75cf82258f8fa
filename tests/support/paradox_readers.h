#pragma once
// Independent readers of the Paradox tables the engine writes, for the tests: pxlib (libpx, C)
// and paradox.js (node). Both give the same shape: the fields as the reader sees them in the
// file, and the records in file order with one value per field.
//
// What each reader can be trusted with:
// - pxlib 0.6.8 reads every field type, protected tables included, but crashes on tables with
//   blob files on 64-bit machines: hand it only tables without blobs. It reports blank number and
//   currency values as 0. It reads an index file (.PX, .Xnn, .XGn) like a table, so an index's
//   records can be checked in its order.
// - paradox.js 0.2.0 decodes alpha, short, long, currency, number and autoincrement fields only;
//   it cannot decode negative numbers and misplaces every field after a BCD field.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvik::test {

struct ReadField {
    std::string name;
    int type = 0;         // the field type code of the file format (pxlib's pxf* constants)
    int length = 0;       // as the reader reports it: the alpha length, the stored size otherwise
    bool decoded = true;  // false: the reader hands out no values of this field
};

bool operator==(const ReadField& a, const ReadField& b);

// A value as text: integers in decimal, floating numbers as the reader prints them, alpha as the
// stored bytes with trailing zeros cut; nullopt for a blank value.
using ReadValue = std::optional<std::string>;

class ReadRecord {
public:
    ReadRecord(std::shared_ptr<const std::vector<ReadField>> fields, std::vector<ReadValue> values);

    // By position in the file's field order.
    const ReadValue& operator[](std::size_t field) const;
    // By exact field name. A name the table does not have throws std::out_of_range and a field the
    // reader does not decode throws std::logic_error, so that no check passes on a missing value.
    const ReadValue& operator[](std::string_view name) const { return at(name); }
    const ReadValue& at(std::string_view name) const;

    // Every value in field order, those of fields the reader does not decode as nullopt.
    const std::vector<ReadValue>& values() const { return values_; }

private:
    std::shared_ptr<const std::vector<ReadField>> fields_;
    std::vector<ReadValue> values_;
};

struct ReadTable {
    std::vector<ReadField> fields;
    std::vector<ReadRecord> records;

    std::size_t size() const { return records.size(); }
    bool empty() const { return records.empty(); }
    const ReadRecord& operator[](std::size_t i) const { return records.at(i); }
    std::vector<ReadRecord>::const_iterator begin() const { return records.begin(); }
    std::vector<ReadRecord>::const_iterator end() const { return records.end(); }
};

// Reads the fields and every record with pxlib; integers in decimal, doubles with %.17g, dates
// as days (0001-01-01 is day 1), times in milliseconds. Throws std::runtime_error when pxlib
// refuses the file or a record.
ReadTable readWithPxlib(const std::string& path);

// pxlib reads the primary index and attaches it to its table; throws std::runtime_error when it
// refuses either step.
void checkPrimaryIndexWithPxlib(const std::string& dbPath, const std::string& pxPath);

// Reads the fields and records with paradox.js; numbers as JavaScript prints them, alpha decoded
// as 7-bit text. nullopt when node or the package is not installed (scripts/npm-deps); throws
// std::runtime_error when paradox.js fails on the file.
std::optional<ReadTable> readWithParadoxJs(const std::string& path);

// The lines paradox.js's script prints, turned into a table; throws std::runtime_error on a line
// it cannot read. Apart for its own tests.
ReadTable parseParadoxJsOutput(std::string_view output);

}  // namespace talvik::test
