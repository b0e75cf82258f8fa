#pragma once
// A table of the suite as data: its fields and indexes in the order they are created, the
// switches of the create procedure, and the first record some tables start with.

#include <span>

#include "platform/dbengine/definitions.h"

namespace talvik {
class Table;
}

namespace talvik::tabsmith {

struct FieldSpec {
    const char* name;
    TFieldType type;
    int size;  // 0 where the type has no size
    bool required;
};

struct IndexSpec {
    const char* name;
    const char* fields;  // key fields in key order, joined by ";"
    TIndexOptions options;
};

struct CreateSwitches {
    bool makeDirectory = false;  // create the database directory first (one level, result ignored)
    bool level7 = false;         // create at table level 7 instead of the engine's default
    bool password = false;       // protect with the suite's master password
};

struct TableSchema {
    std::span<const FieldSpec> fields;
    std::span<const IndexSpec> indexes;  // the primary index first
    CreateSwitches switches;
    // Sets the fields of the first record on a table in Append state; null for a table that starts
    // empty. May throw: the create procedure then takes the table back.
    void (*fillFirstRecord)(Table& table) = nullptr;
};

// The common create procedure: makes the table that schema describes in database under
// tableName, with its first record and master password as the switches say. False, with the
// reason for TabsmithLastError(), when any step failed; a failure after creation removes the new
// table and puts back the one it replaced. Throws nothing.
bool createTable(const char16_t* database, const char16_t* tableName, const TableSchema& schema);

}  // namespace talvik::tabsmith
