// The day table: appointments by date, time, employee and client, with trip data. Employee and
// client belong to the key without being required.

#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name           type         size  required
    {"Datum",          ftDate,        0,   true},
    {"Zeit",           ftTime,        0,   true},
    {"Mitarbeiter",    ftInteger,     0,   false},
    {"Kunde",          ftInteger,     0,   false},
    {"MitName",        ftString,     40,   false},
    {"Name",           ftString,     40,   false},
    {"Termin",         ftString,     80,   false},
    {"Vorwarnung",     ftSmallint,    0,   false},
    {"Aktdatum",       ftDateTime,    0,   false},
    {"Fahrt",          ftBoolean,     0,   false},
    {"Kilometer",      ftSmallint,    0,   false},
    {"Tachostand",     ftInteger,     0,   false},
};

constexpr IndexSpec kIndexes[] = {
    // name      fields                          options
    {"Termin",    "Datum;Zeit;Mitarbeiter;Kunde",    ixPrimary | ixUnique},
};
// clang-format on

}  // namespace

constinit const TableSchema kTag{kFields, kIndexes, {.makeDirectory = true}};

}  // namespace talvik::tabsmith

extern "C" bool DatenbankTagAnlegen(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kTag);
}
