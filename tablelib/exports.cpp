// The suite numbers the library's exports. ELF does not, so the numbering is kept as data, with
// the names, for callers that look exports up by number; the rows are those of export_table.h.

#include <cstring>
#include <iterator>

#include "tablelib/export_table.h"
#include "tablelib/include/tabsmith.h"

namespace {

template <typename Function>
constexpr TabsmithExportKind kFormOf = TabsmithExportKind(0);
template <>
constexpr TabsmithExportKind kFormOf<TabsmithCreateFunction> = TABSMITH_CREATE;
template <>
constexpr TabsmithExportKind kFormOf<bool (*)(talvik::Table&, const char16_t*)> = TABSMITH_PASSWORD;
template <>
constexpr TabsmithExportKind kFormOf<TabsmithCreateLevelFunction> = TABSMITH_CREATE_LEVEL;
template <>
constexpr TabsmithExportKind kFormOf<bool (*)(talvik::Table&, const char16_t*, const char16_t*, int32_t)> =
    TABSMITH_STRUCTURE_COPY;
template <>
constexpr TabsmithExportKind
    kFormOf<bool (*)(talvik::Table&, talvik::Table&, const char16_t*, const char16_t*, int32_t)> =
        TABSMITH_MAPPED_EXPORT;

// A caller casts the function to the form the record names: a row that names another form than
// the function has would have it called with the wrong arguments.
#define TABSMITH_CHECK_FORM(name, ordinal, form, schema, fileName) \
    static_assert(kFormOf<decltype(&name)> == form, #name " has another calling form than its row names");
TABSMITH_EXPORT_TABLE(TABSMITH_CHECK_FORM)
#undef TABSMITH_CHECK_FORM

constexpr int kOrdinals[] = {
#define TABSMITH_ORDINAL(name, ordinal, form, schema, fileName) ordinal,
    TABSMITH_EXPORT_TABLE(TABSMITH_ORDINAL)
#undef TABSMITH_ORDINAL
};
constexpr std::size_t kCount = std::size(kOrdinals);

constexpr bool inAscendingOrder() {
    for (std::size_t i = 1; i < kCount; ++i)
        if (kOrdinals[i] <= kOrdinals[i - 1]) return false;
    return true;
}
static_assert(inAscendingOrder(), "the export table is in the suite's numbering, each number once");

// The public records, built on first use: a function pointer of another form cannot be stored
// in constant data, and loading the library is to run nothing.
const TabsmithExport* records() {
    static const TabsmithExport table[] = {
#define TABSMITH_RECORD(name, ordinal, form, schema, fileName) \
    {#name, ordinal, form, reinterpret_cast<void (*)(void)>(&name)},
        TABSMITH_EXPORT_TABLE(TABSMITH_RECORD)
#undef TABSMITH_RECORD
    };
    return table;
}

}  // namespace

extern "C" const TabsmithExport* TabsmithExportByOrdinal(int ordinal) {
    for (std::size_t i = 0; i < kCount; ++i)
        if (records()[i].ordinal == ordinal) return &records()[i];
    return nullptr;
}

extern "C" const TabsmithExport* TabsmithExports(std::size_t* count) {
    if (count != nullptr) *count = kCount;
    return records();
}

extern "C" const TabsmithExport* TabsmithExportByName(const char* name) {
    if (name == nullptr) return nullptr;
    for (std::size_t i = 0; i < kCount; ++i)
        if (std::strcmp(records()[i].name, name) == 0) return &records()[i];
    return nullptr;
}
