// The currency table: the currencies with their conversion factors. A new table holds the
// neutral entry "keine Währung", whose key is the empty symbol and whose factor and unit are one.

#include "platform/dbengine/table.h"
#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name             type         size  required
    {"Symbol",           ftString,      5,   false},
    {"Name",             ftString,     40,   true},
    {"Faktor",           ftFloat,       0,   true},
    {"Multiplikator",    ftBoolean,     0,   true},
    {"Einheit",          ftFloat,       0,   true},
};

constexpr IndexSpec kIndexes[] = {
    // name       fields    options
    {"Wahrung",    "Symbol",    ixPrimary},
};
// clang-format on

void fillFirstRecord(Table& table) {
    table.FieldByName("Symbol").SetAsString("");
    table.FieldByName("Name").SetAsString("keine Währung");
    table.FieldByName("Faktor").SetAsFloat(1.0);
    table.FieldByName("Multiplikator").SetAsBoolean(true);
    table.FieldByName("Einheit").SetAsFloat(1.0);
}

}  // namespace

constinit const TableSchema kWaehrung{kFields, kIndexes, {.level7 = true}, fillFirstRecord};

}  // namespace talvik::tabsmith

extern "C" bool WaehrungDatenbank(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kWaehrung);
}
