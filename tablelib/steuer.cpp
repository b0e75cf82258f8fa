// The insurance-tax table: the tax rate of each line of business. Sparte is passed with a size of
// 3, as the suite always did; an integer field has no size, so it changes nothing.

#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name          type         size  required
    {"Sparte",        ftInteger,     3,   true},
    {"Steuersatz",    ftFloat,       0,   false},
};

constexpr IndexSpec kIndexes[] = {
    // name                   fields    options
    {"Versicherungssteuer",    "Sparte",    ixPrimary},
};
// clang-format on

}  // namespace

constinit const TableSchema kSteuer{kFields, kIndexes, {}};

}  // namespace talvik::tabsmith

extern "C" bool DatenbankSteuerAnlegen(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kSteuer);
}
