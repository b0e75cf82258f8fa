// The contact log of an address: date, start and end time, comment, distance. RDatum walks the
// primary key backwards, newest contact first.

#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name           type         size  required
    {"LftNr",         ftInteger,    0,   true},
    {"Datum",         ftDate,       0,   false},
    {"Von",           ftTime,       0,   false},
    {"Bis",           ftTime,       0,   false},
    {"Kommentar",     ftString,    60,   false},
    {"AktDatum",      ftDateTime,   0,   false},
    {"KM",            ftSmallint,   0,   false},
    {"KontaktMemo",   ftMemo,       1,   false},
};

constexpr IndexSpec kIndexes[] = {
    // name        fields              options
    {"Kontakte",   "LftNr;Datum;Von",  ixPrimary},
    {"RDatum",     "LftNr;Datum;Von",  ixDescending},
};
// clang-format on

}  // namespace

constinit const TableSchema kKontakte{kFields, kIndexes, {.makeDirectory = true}};

}  // namespace talvik::tabsmith

extern "C" bool DatenbankKontakteAnlegen(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kKontakte);
}
