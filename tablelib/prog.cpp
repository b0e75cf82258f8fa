// The program table: per kind, a program call and a template.

#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name       type         size  required
    {"Art",        ftString,      3,   true},
    {"Aufruf",     ftString,    255,   false},
    {"Vorlage",    ftString,    255,   false},
};

constexpr IndexSpec kIndexes[] = {
    // name   fields options
    {"Art",    "Art",    ixPrimary},
};
// clang-format on

}  // namespace

constinit const TableSchema kProg{kFields, kIndexes, {}};

}  // namespace talvik::tabsmith

extern "C" bool DatenbankProgAnlegen(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kProg);
}
