#pragma once
// Field and index definitions, the vocabulary a table is created from, and the value types the
// typed field accessors use. Names follow the class library the suite was written against.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace talvik {

enum class TFieldType {
    ftUnknown,
    ftString,      // Alpha
    ftSmallint,    // Short
    ftInteger,     // Long integer
    ftWord,        // unsigned 16 bit (dBase only)
    ftBoolean,     // Logical
    ftFloat,       // Number
    ftCurrency,    // Money
    ftBCD,         // BCD; Size = decimals
    ftDate,        // Date
    ftTime,        // Time of day
    ftDateTime,    // Timestamp
    ftBytes,       // Bytes; Size = length
    ftVarBytes,    // not created by the Paradox driver
    ftAutoInc,     // Autoincrement
    ftBlob,        // Binary blob; Size = leader length
    ftMemo,        // Memo; Size = leader length
    ftGraphic,     // Graphic; Size = leader length
    ftFmtMemo,     // Formatted memo; Size = leader length
    ftParadoxOle,  // OLE; Size = leader length
};

// Printable name of a field type ("ftString"), for messages and descriptions.
const char* fieldTypeName(TFieldType type);
// The inverse; ftUnknown for a name it does not know.
TFieldType fieldTypeFromName(std::string_view name);

enum class TIndexOption {
    ixPrimary,
    ixUnique,
    ixDescending,
    ixCaseInsensitive,
    ixExpression,
    ixNonMaintained,
};

// A set of index options, small enough to pass by value, and usable in constant data
// (ixPrimary | ixUnique).
class TIndexOptions {
public:
    constexpr TIndexOptions() = default;
    constexpr TIndexOptions(TIndexOption option) : bits_(bit(option)) {}
    constexpr TIndexOptions(std::initializer_list<TIndexOption> options) {
        for (TIndexOption o : options) insert(o);
    }
    constexpr void insert(TIndexOption o) { bits_ |= bit(o); }
    constexpr void erase(TIndexOption o) { bits_ &= ~bit(o); }
    constexpr bool contains(TIndexOption o) const { return (bits_ & bit(o)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr bool operator==(const TIndexOptions&) const = default;
    constexpr TIndexOptions operator|(TIndexOptions other) const {
        TIndexOptions out = *this;
        out.bits_ |= other.bits_;
        return out;
    }

private:
    static constexpr unsigned bit(TIndexOption o) { return 1u << static_cast<unsigned>(o); }
    unsigned bits_ = 0;
};

constexpr TIndexOptions operator|(TIndexOption a, TIndexOption b) {
    return TIndexOptions(a) | b;
}

struct TFieldDef {
    std::string Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;
    bool Required = false;
};

// Ordered list of field definitions; the order is the physical field order.
class TFieldDefs {
public:
    void Clear() { items_.clear(); }
    TFieldDef& Add(std::string name, TFieldType type, int size = 0, bool required = false);
    int Count() const { return static_cast<int>(items_.size()); }
    TFieldDef& operator[](int i) { return items_.at(static_cast<size_t>(i)); }
    const TFieldDef& operator[](int i) const { return items_.at(static_cast<size_t>(i)); }
    // Index of the named field, exact match first, then without regard to case; -1 when absent.
    int IndexOf(std::string_view name) const;
    std::vector<TFieldDef>::const_iterator begin() const { return items_.begin(); }
    std::vector<TFieldDef>::const_iterator end() const { return items_.end(); }

private:
    std::vector<TFieldDef> items_;
};

struct TIndexDef {
    std::string Name;
    std::string Fields;  // field names in key order, joined by ";"
    TIndexOptions Options;
};

class TIndexDefs {
public:
    void Clear() { items_.clear(); }
    TIndexDef& Add(std::string name, std::string fields, TIndexOptions options);
    int Count() const { return static_cast<int>(items_.size()); }
    TIndexDef& operator[](int i) { return items_.at(static_cast<size_t>(i)); }
    const TIndexDef& operator[](int i) const { return items_.at(static_cast<size_t>(i)); }
    // Index of the named index, exact match first, then without regard to case; -1 when absent.
    int IndexOf(std::string_view name) const;
    std::vector<TIndexDef>::const_iterator begin() const { return items_.begin(); }
    std::vector<TIndexDef>::const_iterator end() const { return items_.end(); }

private:
    std::vector<TIndexDef> items_;
};

// Calendar values as the tables store them: no time zone, a date and a time of day.
using Date = std::chrono::year_month_day;
using TimeOfDay = std::chrono::milliseconds;  // since midnight, 0 .. 86'399'999
struct DateTime {
    Date date;
    TimeOfDay time{0};
    bool operator==(const DateTime&) const = default;
};

// Splits a ";"-joined field list; blanks around names are dropped.
std::vector<std::string> splitFieldList(std::string_view fields);
// ASCII case-insensitive equality, the rule for field, index and alias names.
bool sameName(std::string_view a, std::string_view b);

}  // namespace talvik
