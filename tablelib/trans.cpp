// The share-transaction table: purchases and sales of company shares. The key spans all seven
// fields, so only an exact repeat is refused; Verkauf is the date of sale.

#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name          type         size  required
    {"Firma",         ftInteger,     0,   true},
    {"Datum",         ftDate,        0,   true},
    {"Anteile",       ftFloat,       0,   true},
    {"Ankauf",        ftCurrency,    0,   true},
    {"Verkauf",       ftDate,        0,   false},
    {"Erloes",        ftCurrency,    0,   false},
    {"FirmenName",    ftString,     30,   false},
};

constexpr IndexSpec kIndexes[] = {
    // name             fields                                                  options
    {"Transaktionen",    "Firma;Datum;Anteile;Ankauf;Verkauf;Erloes;FirmenName",    ixPrimary},
    {"Angekauft",        "Datum",                                                   ixDescending},
    {"Datum",            "Datum",                                                   {}},
};
// clang-format on

}  // namespace

constinit const TableSchema kTrans{kFields, kIndexes, {.level7 = true, .password = true}};

}  // namespace talvik::tabsmith

extern "C" bool TransDatenbank(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kTrans);
}
