// The insurer table: per insurer and line of business, their names and the commission terms.
// Percentages are text fields of 7 characters, as the suite has always kept them.

#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name              type         size  required
    {"Gesell",            ftSmallint,    0,   true},
    {"Sparte",            ftSmallint,    0,   true},
    {"GesellName",        ftString,     40,   false},
    {"SparteName",        ftString,     40,   false},
    {"Prozent",           ftString,      7,   false},
    {"MitProz",           ftString,      7,   false},
    {"Mit2Proz",          ftString,      7,   false},
    {"ProvFest",          ftBoolean,     0,   false},
    {"ProvMitFest",       ftBoolean,     0,   false},
    {"ProvMit2Fest",      ftBoolean,     0,   false},
    {"MaxProv",           ftString,      7,   false},
    {"Kalender",          ftBoolean,     0,   false},
    {"Periodenende",      ftBoolean,     0,   false},
    {"ProvMonat",         ftSmallint,    0,   false},
    {"StProzent",         ftString,      7,   false},
    {"MitStProz",         ftString,      7,   false},
    {"Mit2StProz",        ftString,      7,   false},
    {"StProvFest",        ftBoolean,     0,   false},
    {"StProvMitFest",     ftBoolean,     0,   false},
    {"StProvMit2Fest",    ftBoolean,     0,   false},
    {"Bezug",             ftBoolean,     0,   false},
    {"StKalender",        ftBoolean,     0,   false},
    {"StPeriodenende",    ftBoolean,     0,   false},
    {"AbsMonat",          ftSmallint,    0,   false},
    {"MaxProz",           ftString,      7,   false},
    {"Raten",             ftSmallint,    0,   false},
    {"RatenMonate",       ftSmallint,    0,   false},
    {"Storno",            ftBoolean,     0,   false},
    {"HaftMonat",         ftSmallint,    0,   false},
    {"RisikoFeld1",       ftString,     25,   false},
    {"RisikoFeld2",       ftString,     25,   false},
    {"RisikoFeld3",       ftString,     25,   false},
    {"RisikoFeld4",       ftString,     25,   false},
    {"RisikoFeld5",       ftString,     25,   false},
    {"RisikoFeld6",       ftString,     25,   false},
    {"RisikoFeld7",       ftString,     25,   false},
    {"RisikoFeld8",       ftString,     25,   false},
    {"RisikoFeld9",       ftString,     25,   false},
    {"RisikoFeld10",      ftString,     25,   false},
    {"RisikoFeld11",      ftString,     25,   false},
    {"RisikoFeld12",      ftString,     25,   false},
    {"RisikoFeld13",      ftString,     25,   false},
    {"RisikoFeld14",      ftString,     25,   false},
    {"RisikoFeld15",      ftString,     25,   false},
    {"GesellKurz",        ftString,      5,   false},
    {"SparteKurz",        ftString,      5,   false},
    {"LftNr",             ftInteger,     0,   false},
};

// The primary key is the pair Gesell;Sparte, so an insurer may have many lines of business but
// each line only once. ISparte indexes Sparte alone and is not unique, so many insurers can share
// a line and still be found by it.
constexpr IndexSpec kIndexes[] = {
    // name       fields           options
    {"Gesell",     "Gesell;Sparte",    ixPrimary | ixUnique},
    {"ISparte",    "Sparte",           ixCaseInsensitive},
};
// clang-format on

}  // namespace

// No first record and no level switch, so the table is made at the engine's default level. With
// makeDirectory, create first tries to make the database directory one level deep. With password,
// the master password is checked before anything is written and put on the table after creation.
// If protecting fails, the new table is taken back and any replaced one is restored.
constinit const TableSchema kGesellschaft{kFields, kIndexes, {.makeDirectory = true, .password = true}};

}  // namespace talvik::tabsmith

// The insurer table is created from kGesellschaft. Following the header's contract, a failure
// returns false with its reason in TabsmithLastError rather than throwing, and an existing table
// of that name is kept beside the new one under a backup name.
extern "C" bool DatenbankGesellschaftAnlegen(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kGesellschaft);
}
