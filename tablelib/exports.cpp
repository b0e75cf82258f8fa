// The suite numbers the library's exports. ELF does not, so the numbering is kept here as data,
// with the names, for callers that look exports up by number.

#include <cstring>

#include "tablelib/include/tabsmith.h"

namespace {

using PasswordFunction = bool (*)(talvik::Table&, const char16_t*);

struct Entry {
    const char* name;
    int ordinal;
    TabsmithCreateFunction create;  // null when this build does not carry the export
    PasswordFunction password;
};

// clang-format off
constexpr Entry kEntries[] = {
    // name                            ordinal  function
    {"WaehrungDatenbank",               1,      WaehrungDatenbank,            nullptr},
    {"CallInDatenbank",                 2,      CallInDatenbank,              nullptr},
    {"DatenbankGesellschaftAnlegen",    3,      DatenbankGesellschaftAnlegen, nullptr},
    {"TransDatenbank",                  4,      TransDatenbank,               nullptr},
    {"DatenbankKontakteAnlegen",        5,      DatenbankKontakteAnlegen,     nullptr},
    {"DatenbankPostMaklerAnlegen",      6,      DatenbankPostMaklerAnlegen,   nullptr},
    {"DatenbankPostAnlegen",            7,      DatenbankPostAnlegen,         nullptr},
    {"AdressenDBase",                   8,      nullptr,                      nullptr},
    {"ExportzuDbase",                   9,      nullptr,                      nullptr},
    {"ParadoxzuDbase",                 10,      nullptr,                      nullptr},
    {"MExportDBase",                   11,      nullptr,                      nullptr},
    {"ExportDBase",                    12,      nullptr,                      nullptr},
    {"DatenbankSchadenAnlegen",        13,      DatenbankSchadenAnlegen,      nullptr},
    {"DatenbankAdrAnlegen",            14,      DatenbankAdrAnlegen,          nullptr},
    {"DatenbankPLZAnlegen",            15,      DatenbankPLZAnlegen,          nullptr},
    {"DatenbankBLZAnlegen",            16,      DatenbankBLZAnlegen,          nullptr},
    {"DatenbankCallByAnlegen",         17,      DatenbankCallByAnlegen,       nullptr},
    {"DatenbankMitarbeiterAnlegen",    18,      DatenbankMitarbeiterAnlegen,  nullptr},
    {"DatenbankPlusAnlegen",           19,      DatenbankPlusAnlegen,         nullptr},
    {"DatenbankProjektAdrAnlegen",     20,      DatenbankProjektAdrAnlegen,   nullptr},
    {"DatenbankProjektAnlegen",        21,      DatenbankProjektAnlegen,      nullptr},
    {"DatenbankTagAnlegen",            22,      DatenbankTagAnlegen,          nullptr},
    {"DatenbankSteuerAnlegen",         23,      DatenbankSteuerAnlegen,       nullptr},
    {"DatenbankTerminAnlegen",         24,      DatenbankTerminAnlegen,       nullptr},
    {"DatenbankProgAnlegen",           25,      DatenbankProgAnlegen,         nullptr},
    {"DatenbankZoneAnlegen",           26,      DatenbankZoneAnlegen,         nullptr},
    {"DatenbankSelektionAnlegen",      27,      DatenbankSelektionAnlegen,    nullptr},
    {"DatenbankVertragAnlegen",        29,      DatenbankVertragAnlegen,      nullptr},
    {"DatenbankFelderAnlegen",         30,      DatenbankFelderAnlegen,       nullptr},
    {"TablePasswort",                  31,      nullptr,                      TablePasswort},
};
// clang-format on

constexpr std::size_t kCount = sizeof(kEntries) / sizeof(kEntries[0]);

// The public records, built on first use: a function pointer of another form cannot be stored
// in constant data, and loading the library is to run nothing.
const TabsmithExport* records() {
    static const auto table = [] {
        struct Records {
            TabsmithExport items[kCount];
        } r{};
        for (std::size_t i = 0; i < kCount; ++i) {
            const Entry& e = kEntries[i];
            r.items[i].name = e.name;
            r.items[i].ordinal = e.ordinal;
            if (e.create != nullptr) {
                r.items[i].kind = TABSMITH_CREATE;
                r.items[i].function = reinterpret_cast<void (*)(void)>(e.create);
            } else if (e.password != nullptr) {
                r.items[i].kind = TABSMITH_PASSWORD;
                r.items[i].function = reinterpret_cast<void (*)(void)>(e.password);
            }
        }
        return r;
    }();
    return table.items;
}

}  // namespace

extern "C" const TabsmithExport* TabsmithExportByOrdinal(int ordinal) {
    for (std::size_t i = 0; i < kCount; ++i) {
        const TabsmithExport& e = records()[i];
        if (e.ordinal == ordinal) return e.function != nullptr ? &e : nullptr;
    }
    return nullptr;
}

extern "C" const TabsmithExport* TabsmithExports(std::size_t* count) {
    if (count != nullptr) *count = kCount;
    return records();
}

extern "C" const TabsmithExport* TabsmithExportByName(const char* name) {
    if (name == nullptr) return nullptr;
    for (std::size_t i = 0; i < kCount; ++i) {
        const TabsmithExport& e = records()[i];
        if (std::strcmp(e.name, name) == 0) return e.function != nullptr ? &e : nullptr;
    }
    return nullptr;
}
