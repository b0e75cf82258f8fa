// The suite numbers the library's exports. ELF does not, so the numbering is kept here as data,
// with the names, for callers that look exports up by number.

#include <cstring>

#include "tablelib/include/tabsmith.h"

namespace {

using PasswordFunction = bool (*)(talvik::Table&, const char16_t*);
using StructureCopyFunction = bool (*)(talvik::Table&, const char16_t*, const char16_t*, int32_t);
using MappedExportFunction = bool (*)(talvik::Table&, talvik::Table&, const char16_t*, const char16_t*,
                                      int32_t);

// The function of an export and its form; a null function when this build does not carry it.
struct Function {
    constexpr Function() = default;
    constexpr Function(TabsmithCreateFunction f) : kind(TABSMITH_CREATE), create(f) {}
    constexpr Function(PasswordFunction f) : kind(TABSMITH_PASSWORD), password(f) {}
    constexpr Function(TabsmithCreateLevelFunction f) : kind(TABSMITH_CREATE_LEVEL), createLevel(f) {}
    constexpr Function(StructureCopyFunction f) : kind(TABSMITH_STRUCTURE_COPY), structureCopy(f) {}
    constexpr Function(MappedExportFunction f) : kind(TABSMITH_MAPPED_EXPORT), mappedExport(f) {}
    TabsmithExportKind kind = TABSMITH_CREATE;
    TabsmithCreateFunction create = nullptr;
    PasswordFunction password = nullptr;
    TabsmithCreateLevelFunction createLevel = nullptr;
    StructureCopyFunction structureCopy = nullptr;
    MappedExportFunction mappedExport = nullptr;

    void (*address() const)(void) {
        if (create) return reinterpret_cast<void (*)(void)>(create);
        if (password) return reinterpret_cast<void (*)(void)>(password);
        if (createLevel) return reinterpret_cast<void (*)(void)>(createLevel);
        if (structureCopy) return reinterpret_cast<void (*)(void)>(structureCopy);
        if (mappedExport) return reinterpret_cast<void (*)(void)>(mappedExport);
        return nullptr;
    }
};

struct Entry {
    const char* name;
    int ordinal;
    Function function;
};

// clang-format off
constexpr Entry kEntries[] = {
    // name                         ordinal  function
    {"WaehrungDatenbank",              1,      WaehrungDatenbank},
    {"CallInDatenbank",                2,      CallInDatenbank},
    {"DatenbankGesellschaftAnlegen",   3,      DatenbankGesellschaftAnlegen},
    {"TransDatenbank",                 4,      TransDatenbank},
    {"DatenbankKontakteAnlegen",       5,      DatenbankKontakteAnlegen},
    {"DatenbankPostMaklerAnlegen",     6,      DatenbankPostMaklerAnlegen},
    {"DatenbankPostAnlegen",           7,      DatenbankPostAnlegen},
    {"AdressenDBase",                  8,      AdressenDBase},
    {"ExportzuDbase",                  9,      ExportzuDbase},
    {"ParadoxzuDbase",                10,      ParadoxzuDbase},
    {"MExportDBase",                  11,      MExportDBase},
    {"ExportDBase",                   12,      ExportDBase},
    {"DatenbankSchadenAnlegen",       13,      DatenbankSchadenAnlegen},
    {"DatenbankAdrAnlegen",           14,      DatenbankAdrAnlegen},
    {"DatenbankPLZAnlegen",           15,      DatenbankPLZAnlegen},
    {"DatenbankBLZAnlegen",           16,      DatenbankBLZAnlegen},
    {"DatenbankCallByAnlegen",        17,      DatenbankCallByAnlegen},
    {"DatenbankMitarbeiterAnlegen",   18,      DatenbankMitarbeiterAnlegen},
    {"DatenbankPlusAnlegen",          19,      DatenbankPlusAnlegen},
    {"DatenbankProjektAdrAnlegen",    20,      DatenbankProjektAdrAnlegen},
    {"DatenbankProjektAnlegen",       21,      DatenbankProjektAnlegen},
    {"DatenbankTagAnlegen",           22,      DatenbankTagAnlegen},
    {"DatenbankSteuerAnlegen",        23,      DatenbankSteuerAnlegen},
    {"DatenbankTerminAnlegen",        24,      DatenbankTerminAnlegen},
    {"DatenbankProgAnlegen",          25,      DatenbankProgAnlegen},
    {"DatenbankZoneAnlegen",          26,      DatenbankZoneAnlegen},
    {"DatenbankSelektionAnlegen",     27,      DatenbankSelektionAnlegen},
    {"DatenbankVertragAnlegen",       29,      DatenbankVertragAnlegen},
    {"DatenbankFelderAnlegen",        30,      DatenbankFelderAnlegen},
    {"TablePasswort",                 31,      TablePasswort},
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
            r.items[i].kind = e.function.kind;
            r.items[i].function = e.function.address();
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
