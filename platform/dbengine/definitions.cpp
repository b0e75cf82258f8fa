/*
 * Maps field types to their printable names and back, compares names without regard to ASCII case,
 * and splits ";"-joined field lists. It also implements Add and IndexOf for the field and index
 * definition lists. Both lists look names up through one shared template that prefers an exact
 * match over a case-insensitive one. So a list holding both "Name" and "NAME" finds each one by
 * its exact spelling. Type names are matched ignoring case, so "FTSTRING" gives ftString.
 */
#include "platform/dbengine/definitions.h"

#include <array>
#include <utility>

namespace talvik {

namespace {
// One entry per enumerator, in enum order. Both lookups below scan it linearly, and the first
// match wins.
constexpr std::array<std::pair<TFieldType, const char*>, 20> kTypeNames{{
    {TFieldType::ftUnknown, "ftUnknown"},   {TFieldType::ftString, "ftString"},
    {TFieldType::ftSmallint, "ftSmallint"}, {TFieldType::ftInteger, "ftInteger"},
    {TFieldType::ftWord, "ftWord"},         {TFieldType::ftBoolean, "ftBoolean"},
    {TFieldType::ftFloat, "ftFloat"},       {TFieldType::ftCurrency, "ftCurrency"},
    {TFieldType::ftBCD, "ftBCD"},           {TFieldType::ftDate, "ftDate"},
    {TFieldType::ftTime, "ftTime"},         {TFieldType::ftDateTime, "ftDateTime"},
    {TFieldType::ftBytes, "ftBytes"},       {TFieldType::ftVarBytes, "ftVarBytes"},
    {TFieldType::ftAutoInc, "ftAutoInc"},   {TFieldType::ftBlob, "ftBlob"},
    {TFieldType::ftMemo, "ftMemo"},         {TFieldType::ftGraphic, "ftGraphic"},
    {TFieldType::ftFmtMemo, "ftFmtMemo"},   {TFieldType::ftParadoxOle, "ftParadoxOle"},
}};

// ASCII only: bytes outside 'A'..'Z', including any non-ASCII byte, are compared unchanged.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Makes two passes so that an exact spelling beats an earlier case-insensitive match. It returns
// the first hit of the winning pass, or -1 when neither pass matches.
template <typename List>
int indexOfName(const List& items, std::string_view name) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Name == name) return static_cast<int>(i);
    for (size_t i = 0; i < items.size(); ++i)
        if (sameName(items[i].Name, name)) return static_cast<int>(i);
    return -1;
}
}  // namespace

const char* fieldTypeName(TFieldType type) {
    for (const auto& [t, name] : kTypeNames)
        if (t == type) return name;
    return "ftUnknown";
}

TFieldType fieldTypeFromName(std::string_view name) {
    for (const auto& [t, n] : kTypeNames)
        if (sameName(n, name)) return t;
    return TFieldType::ftUnknown;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::vector<std::string> splitFieldList(std::string_view fields) {
    std::vector<std::string> out;
    size_t start = 0;
    // The test uses <= so that the text after the last ';' is still visited. For example, "A; B;;C
    // " yields A, B, C, and an empty input yields an empty list. Only spaces are trimmed, not
    // tabs.
    while (start <= fields.size()) {
        size_t end = fields.find(';', start);
        if (end == std::string_view::npos) end = fields.size();
        std::string_view part = fields.substr(start, end - start);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (!part.empty()) out.emplace_back(part);
        start = end + 1;
    }
    return out;
}

// The returned reference points into the vector, so a later Add may invalidate it. Duplicate names
// are not rejected here.
TFieldDef& TFieldDefs::Add(std::string name, TFieldType type, int size, bool required) {
    items_.push_back(TFieldDef{std::move(name), type, size, required});
    return items_.back();
}

int TFieldDefs::IndexOf(std::string_view name) const {
    return indexOfName(items_, name);
}

TIndexDef& TIndexDefs::Add(std::string name, std::string fields, TIndexOptions options) {
    items_.push_back(TIndexDef{std::move(name), std::move(fields), options});
    return items_.back();
}

int TIndexDefs::IndexOf(std::string_view name) const {
    return indexOfName(items_, name);
}

}  // namespace talvik
