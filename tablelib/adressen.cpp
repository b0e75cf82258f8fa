// The address table: one record per client or other party, keyed by the running number LftNr.
// A new table starts with one record that bears the creating user's name, and is protected.

#include "platform/dbengine/table.h"
#include "tablelib/firstrecord.h"
#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name           type         size  required
    {"LftNr",         ftInteger,    0,   true},
    {"KundenNr",      ftInteger,    0,   false},
    {"Name",          ftString,    80,   false},
    {"Vorname",       ftString,    20,   false},
    {"Mitarbeiter",   ftSmallint,   0,   false},
    {"Gebtag",        ftDate,       0,   false},
    {"Anschrift1",    ftString,    80,   false},
    {"Anschrift2",    ftString,    80,   false},
    {"Land",          ftString,     3,   false},
    {"PLZ",           ftString,     5,   false},
    {"Stadt",         ftString,    40,   false},
    {"StrassePost",   ftString,    80,   false},
    {"LandPost",      ftString,     3,   false},
    {"PLZPost",       ftString,     5,   false},
    {"StadtPost",     ftString,    40,   false},
    {"Vorwahl1",      ftString,     8,   false},
    {"Telefon1",      ftString,    25,   false},
    {"Vorwahl2",      ftString,     8,   false},
    {"Telefon2",      ftString,    25,   false},
    {"Mobil",         ftString,    30,   false},
    {"Vorwahl3",      ftString,     8,   false},
    {"Fax",           ftString,    30,   false},
    {"Fax2",          ftString,    30,   false},
    {"Gewerbe",       ftBoolean,    0,   false},
    {"BLZ",           ftString,    11,   false},
    {"Konto",         ftString,    34,   false},
    {"IBAN_1",        ftString,    34,   false},
    {"BIC_1",         ftString,    11,   false},
    {"IBAN_2",        ftString,    34,   false},
    {"BIC_2",         ftString,    11,   false},
    {"Merkmal",       ftString,     5,   false},
    {"Bemerkung",     ftString,   160,   false},
    {"Anrede",        ftString,    15,   false},
    {"Kontaktname",   ftString,    80,   false},
    {"Funktion",      ftString,    80,   false},
    {"Aktiv",         ftBoolean,    0,   false},
    {"Aktdatum",      ftDateTime,   0,   false},
    {"Email",         ftString,   255,   false},
    {"Email2",        ftString,   255,   false},
    {"Internet",      ftString,   255,   false},
    {"Datenfeld1",    ftString,    30,   false},
    {"Datenfeld2",    ftString,    30,   false},
    {"Datenfeld3",    ftString,    30,   false},
    {"Datenfeld4",    ftString,    30,   false},
    {"Datenfeld5",    ftInteger,    0,   false},
    {"Datenfeld6",    ftInteger,    0,   false},
    {"Memo",          ftMemo,       1,   false},
    {"Image",         ftGraphic,    1,   false},
    {"Kapital",       ftCurrency,   0,   false},
    {"Depotwert",     ftCurrency,   0,   false},
    {"Gebuehr",       ftCurrency,   0,   false},
    {"Aufgabe1",      ftBoolean,    0,   false},
    {"Aufgabe2",      ftBoolean,    0,   false},
    {"Aufgabe3",      ftBoolean,    0,   false},
    {"Aufgabe4",      ftBoolean,    0,   false},
    {"Aufgabe5",      ftBoolean,    0,   false},
    {"Aufgabe6",      ftBoolean,    0,   false},
    {"Aufgabe7",      ftBoolean,    0,   false},
    {"Aufgabe8",      ftBoolean,    0,   false},
    {"Aufgabe9",      ftBoolean,    0,   false},
    {"Aufgabe10",     ftBoolean,    0,   false},
    {"Lieferant",     ftBoolean,    0,   false},
    {"Titel",         ftString,    20,   false},
};

// Index fields are separated by ';'. LftNr is both the unique primary key and, as ILftNr, a
// case-insensitive secondary index.
constexpr IndexSpec kIndexes[] = {
    // name        fields                   options
    {"LftNr",      "LftNr",                 ixPrimary | ixUnique},
    {"IKundenNr",  "KundenNr",              ixCaseInsensitive},
    {"ILftNr",     "LftNr",                 ixCaseInsensitive},
    {"IName",      "Name;Vorname;Gebtag",   ixCaseInsensitive},
    {"Telefon",    "Vorwahl1;Telefon1",     ixCaseInsensitive},
    {"IGebtag",    "Gebtag;Name",           ixCaseInsensitive},
    {"IMerkmal",   "Merkmal;Name",          ixCaseInsensitive},
    {"IMobil",     "Vorwahl2;Telefon2",     ixCaseInsensitive},
    {"IPLZ",       "Land;Plz;Anschrift2",   ixCaseInsensitive},
    {"IVorname",   "Vorname;Name",          ixCaseInsensitive},
};
// clang-format on

void fillFirstRecord(Table& table) {
    // The first record takes the account name as Name; every other field set here gets a fixed
    // starting value.
    setFittedText(table.FieldByName("Name"), accountName());
    // LftNr is required and the unique primary key, so the first record takes 1.
    table.FieldByName("LftNr").SetAsInteger(1);
    table.FieldByName("KundenNr").SetAsInteger(0);
    table.FieldByName("Mitarbeiter").SetAsInteger(0);
    table.FieldByName("aktiv").SetAsBoolean(true);
    table.FieldByName("Gewerbe").SetAsBoolean(false);
    table.FieldByName("Bemerkung").SetAsString("Ihr ganz privates Verzeichnis für Dokumente");
    // The date is the local time at which the table was created.
    table.FieldByName("AktDatum").SetAsDateTime(localNow());
}

}  // namespace

// Binds the field and index lists, the password option and the first-record filler into one
// schema, built at compile time so it is ready before createTable is first called.
constinit const TableSchema kAdressen{kFields, kIndexes, {.password = true}, fillFirstRecord};

}  // namespace talvik::tabsmith

// Exported with C linkage: the UTF-16 database and table names go to createTable unchanged, and
// its result is returned.
extern "C" bool DatenbankAdrAnlegen(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kAdressen);
}
