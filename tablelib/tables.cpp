#include "tablelib/tables.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include "tablelib/export_table.h"

namespace talvik::tabsmith {

namespace {

// Whether a row makes a table is told by its schema's type, not its value: an address is no
// constant the compiler may compare with null in every build (not in a sanitizer's).
struct Row {
    ParadoxTable table;
    bool makesATable;
};

#define TABSMITH_TABLE_FORM(name, ordinal, form, schema, fileName)                     \
    static_assert(std::is_null_pointer_v<decltype(schema)> || form == TABSMITH_CREATE, \
                  #name ": a suite's table is made by a create export");
TABSMITH_EXPORT_TABLE(TABSMITH_TABLE_FORM)
#undef TABSMITH_TABLE_FORM

constexpr Row kEveryExport[] = {
#define TABSMITH_TABLE(name, ordinal, form, schema, fileName) \
    {{#name, asCreate(name), schema}, !std::is_null_pointer_v<decltype(schema)>},
    TABSMITH_EXPORT_TABLE(TABSMITH_TABLE)
#undef TABSMITH_TABLE
};

constexpr auto kTables = [] {
    std::array<ParadoxTable, std::ranges::count_if(kEveryExport, &Row::makesATable)> out{};
    auto next = out.begin();
    for (const Row& row : kEveryExport)
        if (row.makesATable) *next++ = row.table;
    return out;
}();

}  // namespace

std::span<const ParadoxTable> paradoxTables() {
    return kTables;
}

}  // namespace talvik::tabsmith
