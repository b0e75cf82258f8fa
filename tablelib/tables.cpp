#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

// clang-format off
constexpr ParadoxTable kTables[] = {
    {"WaehrungDatenbank",            WaehrungDatenbank,            &kWaehrung},
    {"CallInDatenbank",              CallInDatenbank,              &kCallIn},
    {"DatenbankGesellschaftAnlegen", DatenbankGesellschaftAnlegen, &kGesellschaft},
    {"TransDatenbank",               TransDatenbank,               &kTrans},
    {"DatenbankKontakteAnlegen",     DatenbankKontakteAnlegen,     &kKontakte},
    {"DatenbankPostMaklerAnlegen",   DatenbankPostMaklerAnlegen,   &kPostMakler},
    {"DatenbankPostAnlegen",         DatenbankPostAnlegen,         &kPost},
    {"DatenbankSchadenAnlegen",      DatenbankSchadenAnlegen,      &kSchaden},
    {"DatenbankAdrAnlegen",          DatenbankAdrAnlegen,          &kAdressen},
    {"DatenbankPLZAnlegen",          DatenbankPLZAnlegen,          &kPLZ},
    {"DatenbankBLZAnlegen",          DatenbankBLZAnlegen,          &kBLZ},
    {"DatenbankCallByAnlegen",       DatenbankCallByAnlegen,       &kCallBy},
    {"DatenbankMitarbeiterAnlegen",  DatenbankMitarbeiterAnlegen,  &kMitarbeiter},
    {"DatenbankPlusAnlegen",         DatenbankPlusAnlegen,         &kPlus},
    {"DatenbankProjektAdrAnlegen",   DatenbankProjektAdrAnlegen,   &kProjektAdr},
    {"DatenbankProjektAnlegen",      DatenbankProjektAnlegen,      &kProjekt},
    {"DatenbankTagAnlegen",          DatenbankTagAnlegen,          &kTag},
    {"DatenbankSteuerAnlegen",       DatenbankSteuerAnlegen,       &kSteuer},
    {"DatenbankTerminAnlegen",       DatenbankTerminAnlegen,       &kTermin},
    {"DatenbankProgAnlegen",         DatenbankProgAnlegen,         &kProg},
    {"DatenbankZoneAnlegen",         DatenbankZoneAnlegen,         &kZone},
    {"DatenbankSelektionAnlegen",    DatenbankSelektionAnlegen,    &kSelektion},
    {"DatenbankVertragAnlegen",      DatenbankVertragAnlegen,      &kVertrag},
    {"DatenbankFelderAnlegen",       DatenbankFelderAnlegen,       &kFelder},
};
// clang-format on

}  // namespace

std::span<const ParadoxTable> paradoxTables() {
    return kTables;
}

}  // namespace talvik::tabsmith
