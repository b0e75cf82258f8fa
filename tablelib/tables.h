#pragma once
// Every Paradox table of the suite, by the export that creates it: the schemas as data, for the
// exports themselves and for whatever needs to know what a table looks like.

#include <span>

#include "tablelib/include/tabsmith.h"
#include "tablelib/schema.h"

namespace talvik::tabsmith {

// One schema per create export, defined in the table's own source file.
extern const TableSchema kAdressen;
extern const TableSchema kVertrag;
extern const TableSchema kGesellschaft;
extern const TableSchema kMitarbeiter;
extern const TableSchema kFelder;
extern const TableSchema kSelektion;
extern const TableSchema kZone;
extern const TableSchema kCallBy;
extern const TableSchema kPLZ;
extern const TableSchema kBLZ;
extern const TableSchema kTag;
extern const TableSchema kProg;
extern const TableSchema kSteuer;
extern const TableSchema kPost;
extern const TableSchema kPostMakler;
extern const TableSchema kSchaden;
extern const TableSchema kKontakte;
extern const TableSchema kPlus;
extern const TableSchema kTermin;
extern const TableSchema kProjekt;
extern const TableSchema kProjektAdr;
extern const TableSchema kWaehrung;
extern const TableSchema kCallIn;
extern const TableSchema kTrans;

struct ParadoxTable {
    const char* exportName;
    TabsmithCreateFunction create;
    const TableSchema* schema;
};

// The Paradox create exports in the order of the suite's numbering.
std::span<const ParadoxTable> paradoxTables();

}  // namespace talvik::tabsmith
