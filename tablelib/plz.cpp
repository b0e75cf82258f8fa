// The postcode table: place, dialling code and country of each postcode. The postcode alone is
// the key, so a postcode occurs once whatever its country.

#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name       type         size  required
    {"PLZ",        ftString,      5,   true},
    {"Ort",        ftString,     40,   false},
    {"Vorwahl",    ftString,      8,   false},
    {"Land",       ftString,      3,   false},
};

constexpr IndexSpec kIndexes[] = {
    // name     fields      options
    {"PLZ",      "PLZ",         ixPrimary | ixUnique},
    {"ILand",    "Land;PLZ",    ixUnique},
};
// clang-format on

}  // namespace

constinit const TableSchema kPLZ{kFields, kIndexes, {}};

}  // namespace talvik::tabsmith

extern "C" bool DatenbankPLZAnlegen(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kPLZ);
}
