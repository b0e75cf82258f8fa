// The call-in table: a log of incoming telephone calls. It has no index at all, so two identical
// calls are two records.

#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name           type         size  required
    {"Anrufer",        ftString,     30,   false},
    {"Angerufener",    ftString,     30,   false},
    {"Service",        ftString,     50,   false},
    {"Status",         ftString,     50,   false},
    {"Datum",          ftDateTime,    0,   false},
    {"AktDatum",       ftDateTime,    0,   false},
    {"LftNr",          ftInteger,     0,   false},
    {"KundenNr",       ftInteger,     0,   false},
    {"Name",           ftString,     50,   false},
    {"Mitarbeiter",    ftInteger,     0,   false},
};
// clang-format on

}  // namespace

constinit const TableSchema kCallIn{kFields, {}, {.level7 = true, .password = true}};

}  // namespace talvik::tabsmith

extern "C" bool CallInDatenbank(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kCallIn);
}
