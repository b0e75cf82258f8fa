// The call-by-call table: a carrier prefix per zone, week value and time of day; every field
// is required, the prefix too.

#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name          type         size  required
    {"Zone",          ftSmallint,    0,   true},
    {"Woche",         ftSmallint,    0,   true},
    {"Zeit",          ftTime,        0,   true},
    {"CallByCall",    ftString,      6,   true},
};

constexpr IndexSpec kIndexes[] = {
    // name      fields             options
    {"CallBy",    "Zone;Woche;Zeit",    ixPrimary | ixUnique},
};
// clang-format on

}  // namespace

constinit const TableSchema kCallBy{kFields, kIndexes, {}};

}  // namespace talvik::tabsmith

extern "C" bool DatenbankCallByAnlegen(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kCallBy);
}
