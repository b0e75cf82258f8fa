// tabsmith create-all: a complete new database of the suite's Paradox tables, by the exports
// the suite's programs call, under the names the suite gives them.

#include <filesystem>
#include <iostream>

#include "platform/core/error.h"
#include "platform/dbengine/session.h"
#include "tabsmith.h"
#include "tools/tabsmith/commands.h"

namespace tabsmith_cli {

namespace {

using talvik::Error;

struct SuiteTable {
    const char* exportName;
    const char* tableName;
};

// The address table and its further persons carry the names the suite opens them by; the
// others are named after what they hold.
// clang-format off
constexpr SuiteTable kSuiteTables[] = {
    {"DatenbankAdrAnlegen",          "adressen.DB"},
    {"DatenbankPlusAnlegen",         "AdrPlus.db"},
    {"DatenbankVertragAnlegen",      "Vertrag.db"},
    {"DatenbankGesellschaftAnlegen", "Gesell.db"},
    {"DatenbankMitarbeiterAnlegen",  "Mitarb.db"},
    {"DatenbankFelderAnlegen",       "Felder.db"},
    {"DatenbankSelektionAnlegen",    "Selektion.db"},
    {"DatenbankZoneAnlegen",         "Zone.db"},
    {"DatenbankCallByAnlegen",       "CallBy.db"},
    {"DatenbankPLZAnlegen",          "PLZ.db"},
    {"DatenbankBLZAnlegen",          "BLZ.db"},
    {"DatenbankTagAnlegen",          "Tag.db"},
    {"DatenbankProgAnlegen",         "Prog.db"},
    {"DatenbankSteuerAnlegen",       "Steuer.db"},
    {"DatenbankPostAnlegen",         "Post.db"},
    {"DatenbankPostMaklerAnlegen",   "PostMak.db"},
    {"DatenbankSchadenAnlegen",      "Schaden.db"},
    {"DatenbankKontakteAnlegen",     "Kontakte.db"},
    {"DatenbankTerminAnlegen",       "Termin.db"},
    {"DatenbankProjektAnlegen",      "Projekt.db"},
    {"DatenbankProjektAdrAnlegen",   "ProjAdr.db"},
    {"WaehrungDatenbank",            "Waehrung.db"},
    {"CallInDatenbank",              "CallIn.db"},
    {"TransDatenbank",               "Trans.db"},
};
// clang-format on

}  // namespace

int runCreateAll(int argc, char** argv) {
    const Options o = parse(argc, argv, false, false, false);
    if (o.positional.size() != 1) throw Usage("create-all DATABASE [--replace]");
    const std::string& database = o.positional[0];
    const std::u16string database16 = utf16(database);
    // Made here, before any table: only the exports of some tables make their folder, and the
    // others would fail in a folder that is not there yet.
    const std::string folder = talvik::Session::Default().ResolveDatabase(database);
    std::error_code ec;
    if (!std::filesystem::is_directory(folder) && !std::filesystem::create_directory(folder, ec))
        throw Error(Error::Kind::Io,
                    "cannot make the folder " + folder + ": " +
                        (ec ? ec.message() : std::string("a file of that name is in the way")));
    bool allOk = true;
    for (const SuiteTable& t : kSuiteTables) {
        bool ok = false;
        std::string why;
        const TabsmithExport* e = TabsmithExportByName(t.exportName);
        if (e == nullptr) {
            why = "this build does not carry " + std::string(t.exportName);
        } else if (!o.replace && tableExists(database, t.tableName)) {
            why = "it exists; give --replace to replace it (its files are kept as backups)";
        } else {
            ok = reinterpret_cast<TabsmithCreateFunction>(e->function)(database16.c_str(),
                                                                       utf16(t.tableName).c_str());
            if (!ok) why = lastError();
        }
        std::cout << t.exportName << "\t" << t.tableName << "\t" << (ok ? "true" : "false") << std::endl;
        if (!ok) std::cerr << "tabsmith: " << t.tableName << ": " << why << std::endl;
        allOk = allOk && ok;
    }
    return allOk ? 0 : 1;
}

}  // namespace tabsmith_cli
