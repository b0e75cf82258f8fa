// The bank-code table: the bank name of each bank code, which is a number here.

#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name        type         size  required
    {"BLZ",         ftInteger,     0,   true},
    {"Bankname",    ftString,     40,   false},
};

constexpr IndexSpec kIndexes[] = {
    // name   fields options
    {"BLZ",    "BLZ",    ixPrimary | ixUnique},
};
// clang-format on

}  // namespace

constinit const TableSchema kBLZ{kFields, kIndexes, {}};

}  // namespace talvik::tabsmith

extern "C" bool DatenbankBLZAnlegen(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kBLZ);
}
