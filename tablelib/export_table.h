#pragma once
// The library's exports, written once: name, the suite's number for it (its ordinal), calling
// form, the schema of the table it makes, and the file name the suite gives that table. The rest
// is made from this list: the records TabsmithExports() hands out (exports.cpp, which also checks
// at compile time that each function has the form its row names), the suite's Paradox tables with
// their schemas (tables.cpp), the tables `tabsmith create-all` makes, and what the tests expect.
// The linker's version script tabsmith.map names the same exports; a test holds the library's
// dynamic symbols to this list.
//
// TABSMITH_EXPORT_TABLE(X) expands X(name, ordinal, form, schema, fileName) once per export, in the
// suite's numbering:
//   name      the exported function itself (declared in tabsmith.h);
//   ordinal   its number in the suite (the numbering has no 28);
//   form      the TabsmithExportKind of its calling form;
//   schema    &k... , the talvik::tabsmith::TableSchema of a suite's Paradox table (declared in
//             tables.h), or nullptr for the exports that make no such table: the dBase exports
//             build their structures themselves, TablePasswort makes none;
//   fileName  the name the suite gives that table's file, nullptr where schema is: the address
//             table and its further persons under the names the suite opens them by, the others
//             named after what they hold.
// The schema is named in namespace talvik::tabsmith, and only code inside the library may use it:
// the schemas are not exported.

#include "tablelib/include/tabsmith.h"

// clang-format off
#define TABSMITH_EXPORT_TABLE(X)                                                                       \
    /* name                        ordinal form                      schema          file name      */ \
    X(WaehrungDatenbank,               1,  TABSMITH_CREATE,          &kWaehrung,     "Waehrung.db")    \
    X(CallInDatenbank,                 2,  TABSMITH_CREATE,          &kCallIn,       "CallIn.db")      \
    X(DatenbankGesellschaftAnlegen,    3,  TABSMITH_CREATE,          &kGesellschaft, "Gesell.db")      \
    X(TransDatenbank,                  4,  TABSMITH_CREATE,          &kTrans,        "Trans.db")       \
    X(DatenbankKontakteAnlegen,        5,  TABSMITH_CREATE,          &kKontakte,     "Kontakte.db")    \
    X(DatenbankPostMaklerAnlegen,      6,  TABSMITH_CREATE,          &kPostMakler,   "PostMak.db")     \
    X(DatenbankPostAnlegen,            7,  TABSMITH_CREATE,          &kPost,         "Post.db")        \
    X(AdressenDBase,                   8,  TABSMITH_CREATE_LEVEL,    nullptr,        nullptr)          \
    X(ExportzuDbase,                   9,  TABSMITH_MAPPED_EXPORT,   nullptr,        nullptr)          \
    X(ParadoxzuDbase,                 10,  TABSMITH_STRUCTURE_COPY,  nullptr,        nullptr)          \
    X(MExportDBase,                   11,  TABSMITH_CREATE,          nullptr,        nullptr)          \
    X(ExportDBase,                    12,  TABSMITH_CREATE,          nullptr,        nullptr)          \
    X(DatenbankSchadenAnlegen,        13,  TABSMITH_CREATE,          &kSchaden,      "Schaden.db")     \
    X(DatenbankAdrAnlegen,            14,  TABSMITH_CREATE,          &kAdressen,     "adressen.DB")    \
    X(DatenbankPLZAnlegen,            15,  TABSMITH_CREATE,          &kPLZ,          "PLZ.db")         \
    X(DatenbankBLZAnlegen,            16,  TABSMITH_CREATE,          &kBLZ,          "BLZ.db")         \
    X(DatenbankCallByAnlegen,         17,  TABSMITH_CREATE,          &kCallBy,       "CallBy.db")      \
    X(DatenbankMitarbeiterAnlegen,    18,  TABSMITH_CREATE,          &kMitarbeiter,  "Mitarb.db")      \
    X(DatenbankPlusAnlegen,           19,  TABSMITH_CREATE,          &kPlus,         "AdrPlus.db")     \
    X(DatenbankProjektAdrAnlegen,     20,  TABSMITH_CREATE,          &kProjektAdr,   "ProjAdr.db")     \
    X(DatenbankProjektAnlegen,        21,  TABSMITH_CREATE,          &kProjekt,      "Projekt.db")     \
    X(DatenbankTagAnlegen,            22,  TABSMITH_CREATE,          &kTag,          "Tag.db")         \
    X(DatenbankSteuerAnlegen,         23,  TABSMITH_CREATE,          &kSteuer,       "Steuer.db")      \
    X(DatenbankTerminAnlegen,         24,  TABSMITH_CREATE,          &kTermin,       "Termin.db")      \
    X(DatenbankProgAnlegen,           25,  TABSMITH_CREATE,          &kProg,         "Prog.db")        \
    X(DatenbankZoneAnlegen,           26,  TABSMITH_CREATE,          &kZone,         "Zone.db")        \
    X(DatenbankSelektionAnlegen,      27,  TABSMITH_CREATE,          &kSelektion,    "Selektion.db")   \
    X(DatenbankVertragAnlegen,        29,  TABSMITH_CREATE,          &kVertrag,      "Vertrag.db")     \
    X(DatenbankFelderAnlegen,         30,  TABSMITH_CREATE,          &kFelder,       "Felder.db")      \
    X(TablePasswort,                  31,  TABSMITH_PASSWORD,        nullptr,        nullptr)
// clang-format on

namespace talvik::tabsmith {

// An export as a create function, for the rows of a suite's table; null for the other forms.
constexpr TabsmithCreateFunction asCreate(TabsmithCreateFunction f) {
    return f;
}
template <typename OtherForm>
constexpr TabsmithCreateFunction asCreate(OtherForm) {
    return nullptr;
}

}  // namespace talvik::tabsmith
