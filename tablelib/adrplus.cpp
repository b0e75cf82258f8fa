// The further persons of an address. The birthday monitor reads it as AdrPlus.db, linked to the
// address table over the leading LftNr of the primary key.

#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name        type         size  required
    {"LftNr",      ftInteger,    0,   true},
    {"Name",       ftString,    40,   true},
    {"Telefon1",   ftString,    20,   false},
    {"Funk",       ftString,    20,   false},
    {"Fax",        ftString,    20,   false},
    {"GebTag",     ftDate,       0,   false},
    {"Mann",       ftBoolean,    0,   false},
    {"Memo",       ftMemo,     240,   false},
    {"Aktdatum",   ftDateTime,   0,   false},
};

constexpr IndexSpec kIndexes[] = {
    // name       fields         options
    {"AdrPlus",   "LftNr;Name",  ixPrimary | ixUnique},
};
// clang-format on

}  // namespace

constinit const TableSchema kPlus{kFields, kIndexes, {.makeDirectory = true}};

}  // namespace talvik::tabsmith

extern "C" bool DatenbankPlusAnlegen(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kPlus);
}
