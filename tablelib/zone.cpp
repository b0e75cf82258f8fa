// The zone table: the telephone zone of each dialling code. The primary index is named Zone but
// is built on Vorwahl.

#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name       type         size  required
    {"Vorwahl",    ftString,      8,   true},
    {"Zone",       ftSmallint,    0,   false},
};

constexpr IndexSpec kIndexes[] = {
    // name    fields     options
    {"Zone",    "Vorwahl",    ixPrimary | ixUnique},
};
// clang-format on

}  // namespace

constinit const TableSchema kZone{kFields, kIndexes, {}};

}  // namespace talvik::tabsmith

extern "C" bool DatenbankZoneAnlegen(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kZone);
}
