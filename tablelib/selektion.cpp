// The selection table: a number the engine assigns and a name. The contract table's 16-bit
// Selektion refers to it.

#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name           type         size  required
    {"Selektion",      ftAutoInc,     0,   true},
    {"Bezeichnung",    ftString,     30,   false},
};

constexpr IndexSpec kIndexes[] = {
    // name         fields       options
    {"Selektion",    "Selektion",    ixPrimary},
};
// clang-format on

}  // namespace

constinit const TableSchema kSelektion{kFields, kIndexes, {.level7 = true, .password = true}};

}  // namespace talvik::tabsmith

extern "C" bool DatenbankSelektionAnlegen(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kSelektion);
}
