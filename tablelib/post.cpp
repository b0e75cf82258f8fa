// The correspondence table: the letters and notes kept for an address, numbered per address.

#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name             type         size  required
    {"LftNr",           ftInteger,    0,   true},
    {"Nummer",          ftSmallint,   0,   true},
    {"Datum",           ftDate,       0,   false},
    {"Betreff",         ftString,   120,   false},
    {"Art",             ftString,     3,   false},
    {"AktDatum",        ftDateTime,   0,   false},
    {"Wiedervorlage",   ftBoolean,    0,   false},
    {"WiederDatum",     ftDate,       0,   false},
};

constexpr IndexSpec kIndexes[] = {
    // name         fields              options
    {"Post",        "LftNr;Nummer",     ixPrimary},
    {"Datumsort",   "LftNr;AktDatum",   ixDescending},
    {"IWieder",     "Wiederdatum",      ixCaseInsensitive},
};
// clang-format on

}  // namespace

constinit const TableSchema kPost{kFields, kIndexes, {.makeDirectory = true}};

}  // namespace talvik::tabsmith

extern "C" bool DatenbankPostAnlegen(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kPost);
}
