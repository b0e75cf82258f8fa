// The field-text table: per form, field and language, the field's label and help text. Its key
// of 260 bytes takes a larger index block than the usual 2 KB.

#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name           type         size  required
    {"Formular",       ftString,    128,   true},
    {"Feldname",       ftString,    128,   true},
    {"Sprache",        ftInteger,     0,   true},
    {"Bezeichnung",    ftString,    128,   false},
    {"Hilfe",          ftString,    255,   false},
};

constexpr IndexSpec kIndexes[] = {
    // name        fields                       options
    {"Feldname",    "Formular;Feldname;Sprache",    ixPrimary | ixUnique},
};
// clang-format on

}  // namespace

constinit const TableSchema kFelder{kFields, kIndexes, {.level7 = true, .password = true}};

}  // namespace talvik::tabsmith

extern "C" bool DatenbankFelderAnlegen(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kFelder);
}
