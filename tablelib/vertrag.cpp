// The contract table: one record per contract, keyed by the address's LftNr and the contract
// number. Three parallel groups of amounts (base, Mit, Mit2), bank details and fifteen risk fields.

#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name                type         size  required
    {"LftNr",               ftInteger,     0,   true},
    {"VertNr",              ftInteger,     0,   true},
    {"AktDatum",            ftDate,        0,   false},
    {"Gesell",              ftSmallint,    0,   false},
    {"sparte",              ftSmallint,    0,   false},
    {"ScheinNr",            ftString,     25,   false},
    {"Beginn",              ftDate,        0,   false},
    {"Ablauf",              ftDate,        0,   false},
    {"Objekt",              ftString,    120,   false},
    {"Deckung",             ftCurrency,    0,   false},
    {"Beitrag",             ftCurrency,    0,   false},
    {"VorBeitrag",          ftCurrency,    0,   false},
    {"Mitarbeiter",         ftSmallint,    0,   false},
    {"MitAnderer",          ftSmallint,    0,   false},
    {"Abfuhr",              ftCurrency,    0,   false},
    {"VorAbfuhr",           ftCurrency,    0,   false},
    {"Abfuhr1",             ftFloat,       0,   false},
    {"Abfuhr2",             ftFloat,       0,   false},
    {"Abfuhr3",             ftFloat,       0,   false},
    {"Abfuhr4",             ftFloat,       0,   false},
    {"Abfuhr5",             ftFloat,       0,   false},
    {"Abfuhr6",             ftFloat,       0,   false},
    {"Abfuhr7",             ftFloat,       0,   false},
    {"Abfuhr8",             ftFloat,       0,   false},
    {"Abfuhr9",             ftFloat,       0,   false},
    {"Abfuhr10",            ftFloat,       0,   false},
    {"Abfuhr11",            ftFloat,       0,   false},
    {"Abfuhr12",            ftFloat,       0,   false},
    {"MitAbfuhr",           ftCurrency,    0,   false},
    {"VorMitAbfuhr",        ftCurrency,    0,   false},
    {"MitAbfuhr1",          ftFloat,       0,   false},
    {"MitAbfuhr2",          ftFloat,       0,   false},
    {"MitAbfuhr3",          ftFloat,       0,   false},
    {"MitAbfuhr4",          ftFloat,       0,   false},
    {"MitAbfuhr5",          ftFloat,       0,   false},
    {"MitAbfuhr6",          ftFloat,       0,   false},
    {"MitAbfuhr7",          ftFloat,       0,   false},
    {"MitAbfuhr8",          ftFloat,       0,   false},
    {"MitAbfuhr9",          ftFloat,       0,   false},
    {"MitAbfuhr10",         ftFloat,       0,   false},
    {"MitAbfuhr11",         ftFloat,       0,   false},
    {"MitAbfuhr12",         ftFloat,       0,   false},
    {"Mit2Abfuhr",          ftCurrency,    0,   false},
    {"VorMit2Abfuhr",       ftCurrency,    0,   false},
    {"Mit2Abfuhr1",         ftFloat,       0,   false},
    {"Mit2Abfuhr2",         ftFloat,       0,   false},
    {"Mit2Abfuhr3",         ftFloat,       0,   false},
    {"Mit2Abfuhr4",         ftFloat,       0,   false},
    {"Mit2Abfuhr5",         ftFloat,       0,   false},
    {"Mit2Abfuhr6",         ftFloat,       0,   false},
    {"Mit2Abfuhr7",         ftFloat,       0,   false},
    {"Mit2Abfuhr8",         ftFloat,       0,   false},
    {"Mit2Abfuhr9",         ftFloat,       0,   false},
    {"Mit2Abfuhr10",        ftFloat,       0,   false},
    {"Mit2Abfuhr11",        ftFloat,       0,   false},
    {"Mit2Abfuhr12",        ftFloat,       0,   false},
    {"Kuendig",             ftSmallint,    0,   false},
    {"Endet",               ftBoolean,     0,   false},
    {"Fremd",               ftBoolean,     0,   false},
    {"Aktiv",               ftBoolean,     0,   false},
    {"Risiken",             ftString,    120,   false},
    {"Komplett",            ftBoolean,     0,   false},
    {"Gewerbe",             ftBoolean,     0,   false},
    {"Antrag",              ftBoolean,     0,   false},
    {"Zahlweise",           ftSmallint,    0,   false},
    {"Monat",               ftSmallint,    0,   false},
    {"AbfuhrFest",          ftBoolean,     0,   false},
    {"MitAbfuhrFest",       ftBoolean,     0,   false},
    {"VorAbfuhrFest",       ftBoolean,     0,   false},
    {"VorMitAbfuhrFest",    ftBoolean,     0,   false},
    {"Selektion",           ftSmallint,    0,   false},
    {"Wert",                ftString,     15,   false},
    {"Waehrung",            ftString,      5,   false},
    {"Inkasso",             ftBoolean,     0,   false},
    {"Bestand",             ftBoolean,     0,   false},
    {"Konto",               ftString,     34,   false},
    {"BLZ",                 ftString,     11,   false},
    {"Lastschrift",         ftBoolean,     0,   false},
    {"RisikoFeld1",         ftString,     20,   false},
    {"RisikoFeld2",         ftString,     20,   false},
    {"RisikoFeld3",         ftString,     20,   false},
    {"RisikoFeld4",         ftString,     20,   false},
    {"RisikoFeld5",         ftString,     20,   false},
    {"RisikoFeld6",         ftString,     20,   false},
    {"RisikoFeld7",         ftString,     20,   false},
    {"RisikoFeld8",         ftString,     20,   false},
    {"RisikoFeld9",         ftString,     20,   false},
    {"RisikoFeld10",        ftString,     20,   false},
    {"RisikoFeld11",        ftString,     20,   false},
    {"RisikoFeld12",        ftString,     20,   false},
    {"RisikoFeld13",        ftString,     20,   false},
    {"RisikoFeld14",        ftString,     20,   false},
    {"RisikoFeld15",        ftString,     20,   false},
    {"HaftMonat",           ftSmallint,    0,   false},
    {"Zahlbeitrag",         ftCurrency,    0,   false},
    {"GesellKurz",          ftString,      5,   false},
    {"SparteKurz",          ftString,      5,   false},
};

// The primary index makes each pair of LftNr and VertNr unique, so a second record with the same
// contract number under one address is refused, while the same VertNr under another LftNr is
// allowed. IVertrag names the same two fields with ixUnique but without ixPrimary, as a secondary
// index. ILftNr and ISelektion are not unique, so many contracts may share an address's LftNr, or
// a LftNr together with one Selektion value. Both key fields are required integers in kFields, so
// every record has a whole key.
constexpr IndexSpec kIndexes[] = {
    // name          fields             options
    {"LftNr",         "LftNr;VertNr",       ixPrimary | ixUnique},
    {"ILftNr",        "LftNr",              ixCaseInsensitive},
    {"IVertrag",      "LftNr;VertNr",       ixUnique},
    {"ISelektion",    "LftNr;Selektion",    ixCaseInsensitive},
};
// clang-format on

}  // namespace

// The schema joins the field and index arrays with two options. makeDirectory is one the day table
// also sets and the appointment table leaves out. password is one the share-transaction table also
// sets. level7, set by the transaction and currency tables, stays off here. Unlike the currency
// table, no fourth argument such as fillFirstRecord is passed. constinit forces initialisation at
// compile time, so the schema is complete before any export can run.
constinit const TableSchema kVertrag{kFields, kIndexes, {.makeDirectory = true, .password = true}};

}  // namespace talvik::tabsmith

// C linkage keeps the exported name unmangled, so callers outside C++ find it by exactly this
// name. Both zero-terminated UTF-16 arguments go on unchanged to createTable with the contract
// schema. The bool returned is createTable's own result, with no check added here. Like the other
// tables' exports, it differs from them only in its name and in the schema it passes.
extern "C" bool DatenbankVertragAnlegen(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kVertrag);
}
