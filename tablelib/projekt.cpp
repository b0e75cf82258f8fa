// The project table: number, name, time of the last access and a required comment memo.

#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name              type         size  required
    {"Projektnr",         ftInteger,     0,   true},
    {"Projektname",       ftString,    100,   true},
    {"Letzterzugriff",    ftDateTime,    0,   false},
    {"Kommentar",         ftMemo,       20,   true},
};

constexpr IndexSpec kIndexes[] = {
    // name              fields            options
    {"Projekt",           "ProjektNr",         ixPrimary | ixUnique},
    {"ProjektZugriff",    "LetzterZugriff",    ixDescending},
};
// clang-format on

}  // namespace

constinit const TableSchema kProjekt{kFields, kIndexes, {.makeDirectory = true}};

}  // namespace talvik::tabsmith

extern "C" bool DatenbankProjektAnlegen(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kProjekt);
}
