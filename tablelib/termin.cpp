// The appointment table: date, times, employee, client, the text as a memo, alarm and trip data
// and ten task flags. Without a directory step: the database must exist.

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
    {"KundenNr",       ftInteger,     0,   false},
    {"Zeitbis",        ftTime,        0,   false},
    {"Termin",         ftMemo,        4,   false},
    {"Alarm",          ftBoolean,     0,   false},
    {"Vorwarnung",     ftSmallint,    0,   false},
    {"Aktdatum",       ftDateTime,    0,   false},
    {"Fahrt",          ftBoolean,     0,   false},
    {"Kilometer",      ftSmallint,    0,   false},
    {"Tachostand",     ftInteger,     0,   false},
    {"Aufgabe1",       ftBoolean,     0,   false},
    {"Aufgabe2",       ftBoolean,     0,   false},
    {"Aufgabe3",       ftBoolean,     0,   false},
    {"Aufgabe4",       ftBoolean,     0,   false},
    {"Aufgabe5",       ftBoolean,     0,   false},
    {"Aufgabe6",       ftBoolean,     0,   false},
    {"Aufgabe7",       ftBoolean,     0,   false},
    {"Aufgabe8",       ftBoolean,     0,   false},
    {"Aufgabe9",       ftBoolean,     0,   false},
    {"Aufgabe10",      ftBoolean,     0,   false},
    {"Bemerkung",      ftString,     80,   false},
};

constexpr IndexSpec kIndexes[] = {
    // name      fields                             options
    {"Termin",    "Datum;Zeit;Mitarbeiter;KundenNr",    ixPrimary | ixUnique},
    {"Termit",    "Datum;Mitarbeiter",                  ixCaseInsensitive},
};
// clang-format on

}  // namespace

constinit const TableSchema kTermin{kFields, kIndexes, {}};

}  // namespace talvik::tabsmith

extern "C" bool DatenbankTerminAnlegen(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kTermin);
}
