// The project membership table: one row per project and client address.

#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name         type         size  required
    {"Projektnr",    ftInteger,     0,   true},
    {"LftNr",        ftInteger,     0,   true},
};

constexpr IndexSpec kIndexes[] = {
    // name          fields             options
    {"ProjektAdr",    "ProjektNr;LftNr",    ixPrimary | ixUnique},
};
// clang-format on

}  // namespace

constinit const TableSchema kProjektAdr{kFields, kIndexes, {.makeDirectory = true}};

}  // namespace talvik::tabsmith

extern "C" bool DatenbankProjektAdrAnlegen(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kProjektAdr);
}
