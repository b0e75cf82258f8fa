// The claims table: one claim per address, contract and claim date. VertNr is a 16-bit field
// here, unlike the contract correspondence table's.

#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name             type         size  required
    {"LftNr",           ftInteger,    0,   true},
    {"VertNr",          ftSmallint,   0,   true},
    {"SchadenDatum",    ftDate,       0,   true},
    {"Mitarbeiter",     ftString,     3,   false},
    {"Meldung",         ftString,    10,   false},
    {"Schadennummer",   ftString,    25,   false},
    {"Schaden",         ftMemo,     255,   false},
    {"Summe",           ftCurrency,   0,   false},
    {"reguliert",       ftBoolean,    0,   false},
    {"AktDatum",        ftDateTime,   0,   false},
};

constexpr IndexSpec kIndexes[] = {
    // name       fields                         options
    {"Schaden",   "LftNr;VertNr;SchadenDatum",   ixPrimary | ixUnique},
};
// clang-format on

}  // namespace

constinit const TableSchema kSchaden{kFields, kIndexes, {.makeDirectory = true}};

}  // namespace talvik::tabsmith

extern "C" bool DatenbankSchadenAnlegen(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kSchaden);
}
