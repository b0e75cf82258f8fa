// The cursor's fields: reading and setting a record's values and converting them between
// the field types and text.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "platform/dbengine/core/codec.h"
#include "platform/dbengine/filenames.h"
#include "platform/dbengine/tableimpl.h"

namespace talvik {

using dbfiles::upperAscii;

namespace {

// std::to_chars gives the shortest text that reads back to the same double, so 0.1 prints as "0.1"
// rather than "0.100000". std::to_string is only the fallback when to_chars reports an error.
std::string formatDouble(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::to_string(v);
}

// Zero-pads to two digits, so 7 becomes "07". It is used for each part of a time of day.
std::string two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// Writes the YYYY-MM-DD form that parseDate reads back. Date text produced by AsString can
// therefore be passed to SetAsString again.
std::string formatDate(Date d) {
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return b;
}

// Splits milliseconds since midnight into hours, minutes and seconds, and appends ".mmm" only when
// the milliseconds are nonzero. For example, 45'296'789 becomes "12:34:56.789" and 3'600'000
// becomes "01:00:00".
std::string formatTime(TimeOfDay t) {
    int64_t ms = t.count();
    std::string s = two(static_cast<int>(ms / 3'600'000)) + ":" + two(static_cast<int>(ms / 60'000 % 60)) +
                    ":" + two(static_cast<int>(ms / 1000 % 60));
    if (ms % 1000) {
        char b[8];
        std::snprintf(b, sizeof b, ".%03d", static_cast<int>(ms % 1000));
        s += b;
    }
    return s;
}

// Every text-conversion failure ends here as Kind::Invalid, with the field name and the offending
// text quoted.
[[noreturn]] void badValue(const std::string& field, std::string_view text, const char* what) {
    throw Error(Kind::Invalid, "Field " + field + ": \"" + std::string(text) + "\" is not a valid " + what);
}

// Trims spaces and one leading '+', then requires from_chars to consume everything left. " 42 "
// gives 42, while "42x", "" and values beyond int64 all return false.
bool parseInt(std::string_view s, int64_t& out) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

bool parseDouble(std::string_view s, double& out) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // Beyond the checks parseInt makes, this rejects infinities and NaN, which from_chars can
    // produce from text such as "inf".
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

bool parseDate(std::string_view s, Date& out) {
    int y, m, d;
    char tail;
    std::string str(s);
    // The extra %c catches trailing text: "2024-01-05x" fills four fields and is refused. Unpadded
    // parts such as "2024-1-5" are accepted.
    if (std::sscanf(str.c_str(), "%d-%d-%d%c", &y, &m, &d, &tail) != 3) return false;
    out = Date(std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
               std::chrono::day(static_cast<unsigned>(d)));
    // ok() rejects impossible calendar days such as a 30th of February. Years below 1 are refused
    // as well.
    return out.ok() && y >= 1;
}

bool parseTime(std::string_view s, TimeOfDay& out) {
    int h, mi, sec = 0, ms = 0;
    std::string str(s);
    // Hours and minutes are required, while seconds and milliseconds default to 0. So "08:15"
    // gives (8*60+15)*60*1000 = 29'700'000 ms, and "12" alone is refused.
    int n = std::sscanf(str.c_str(), "%d:%d:%d.%d", &h, &mi, &sec, &ms);
    if (n < 2 || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59 || ms < 0 || ms > 999)
        return false;
    out = TimeOfDay(((h * 60 + mi) * 60 + sec) * 1000LL + ms);
    return true;
}

}  // namespace

namespace {
struct Cell {
    const Field& fd;
    const Record* rec;
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(rec->raw.data()) + fd.offset; }
};
}  // namespace

// The name and type come from the table data's field list, but Size and Required come from
// fieldDefs and required. index_ must be valid in all three.
const std::string& TField::FieldName() const {
    return table_->d_->data.fields[static_cast<size_t>(index_)].name;
}
TFieldType TField::DataType() const {
    return fieldTypeOfCode(table_->d_->data.fields[static_cast<size_t>(index_)].code);
}
int TField::Size() const {
    return table_->d_->fieldDefs[index_].Size;
}
bool TField::Required() const {
    return table_->d_->required[static_cast<size_t>(index_)];
}

// With no current record, every field reads as null. A blob field is null when its slot holds no
// bytes, and any other field is null when its inline cell is blank.
bool TField::IsNull() const {
    const auto& d = *table_->d_;
    const Record* r = d.readRecord();
    if (!r) return true;
    const Field& fd = d.data.fields[static_cast<size_t>(index_)];
    if (fd.blobSlot >= 0) return r->blobs[static_cast<size_t>(fd.blobSlot)].empty();
    return isBlank(reinterpret_cast<const uint8_t*>(r->raw.data()) + fd.offset, fd.width);
}

namespace {
// Every setter passes through this guard. It throws unless the table is in dsEdit or dsInsert, and
// it returns the pending edit buffer, so writes never touch the stored record.
Record* writable(Table::Impl& d, const std::string& field) {
    if (d.state != TDataSetState::dsEdit && d.state != TDataSetState::dsInsert)
        throw Error(Kind::Invalid,
                    "Table " + d.name() + " is not in edit or insert mode (setting field " + field + ")");
    return d.edit.get();
}
uint8_t* cellOf(Record* r, const Field& fd) {
    return reinterpret_cast<uint8_t*>(r->raw.data()) + fd.offset;
}
}  // namespace

// Zeroes the inline cell as well as emptying the blob slot, so a blob field is cleared in both
// places.
void TField::Clear() {
    auto& d = *table_->d_;
    const Field& fd = d.data.fields[static_cast<size_t>(index_)];
    Record* r = writable(d, fd.name);
    if (fd.blobSlot >= 0) r->blobs[static_cast<size_t>(fd.blobSlot)].clear();
    std::memset(cellOf(r, fd), 0, static_cast<size_t>(fd.width));
}

// Dispatches on the physical field code. Alpha text stops at the first NUL within the width and is
// converted from the table's code page. Numeric and calendar codes go through the typed getters,
// and memo text is converted from the code page. The default branch returns blob bytes unchanged.
std::string TField::AsString() const {
    if (IsNull()) return {};
    const auto& d = *table_->d_;
    const Field& fd = d.data.fields[static_cast<size_t>(index_)];
    const Record* r = d.readRecord();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(r->raw.data()) + fd.offset;
    switch (fd.code) {
        case pxAlpha: {
            size_t len = strnlen(reinterpret_cast<const char*>(p), static_cast<size_t>(fd.width));
            return fromCodePage(std::string_view(reinterpret_cast<const char*>(p), len), d.data.codePage);
        }
        case pxShort:
        case pxLong:
        case pxAutoInc:
            return std::to_string(AsInteger());
        case pxNumber:
        case pxMoney:
            return formatDouble(AsFloat());
        case pxLogical:
            return AsBoolean() ? "true" : "false";
        case pxDate:
            return formatDate(AsDate());
        case pxTime:
            return formatTime(AsTime());
        case pxTimestamp: {
            DateTime dt = AsDateTime();
            return formatDate(dt.date) + " " + formatTime(dt.time);
        }
        case pxBCD:
            return decodeBCD(p);
        case pxMemo:
        case pxFmtMemo:
            return fromCodePage(r->blobs[static_cast<size_t>(fd.blobSlot)], d.data.codePage);
        case pxBytes:
            // Returns the full width, trailing zero bytes included.
            return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(fd.width));
        default:
            return r->blobs[static_cast<size_t>(fd.blobSlot)];
    }
}

void TField::SetAsString(std::string_view value) {
    auto& d = *table_->d_;
    const Field& fd = d.data.fields[static_cast<size_t>(index_)];
    Record* r = writable(d, fd.name);
    // Empty text clears the field, except for Bytes fields. Those reach SetAsBlob through the
    // default branch and become an all-zero cell of full width.
    if (value.empty() && fd.code != pxBytes) {
        Clear();
        return;
    }
    switch (fd.code) {
        case pxAlpha: {
            // The length check runs after code-page conversion, so the limit counts the bytes
            // stored, not the characters given.
            std::string bytes = toCodePage(value, d.data.codePage, "Field " + fd.name);
            if (bytes.size() > static_cast<size_t>(fd.width))
                throw Error(Kind::Invalid, "Field " + fd.name + " of table " + d.name() + " holds at most " +
                                               std::to_string(fd.width) + " characters");
            uint8_t* c = cellOf(r, fd);
            std::memset(c, 0, static_cast<size_t>(fd.width));
            std::memcpy(c, bytes.data(), bytes.size());
            return;
        }
        case pxShort:
        case pxLong:
        case pxAutoInc: {
            int64_t v;
            // The value is checked against the int32 range before it is narrowed. SetAsInteger
            // then enforces each type's own, narrower limits.
            if (!parseInt(value, v) || v < std::numeric_limits<int32_t>::min() ||
                v > std::numeric_limits<int32_t>::max())
                badValue(fd.name, value, "integer");
            SetAsInteger(static_cast<int32_t>(v));
            return;
        }
        case pxNumber:
        case pxMoney: {
            double v;
            if (!parseDouble(value, v)) badValue(fd.name, value, "number");
            SetAsFloat(v);
            return;
        }
        case pxLogical: {
            std::string v = upperAscii(std::string(value));
            // Accepts these words in any letter case, since the text is upper-cased first. Any
            // other text is an error, not false.
            if (v == "TRUE" || v == "1" || v == "T" || v == "YES")
                SetAsBoolean(true);
            else if (v == "FALSE" || v == "0" || v == "F" || v == "NO")
                SetAsBoolean(false);
            else
                badValue(fd.name, value, "logical value");
            return;
        }
        case pxDate: {
            Date dt;
            if (!parseDate(value, dt)) badValue(fd.name, value, "date (YYYY-MM-DD)");
            SetAsDate(dt);
            return;
        }
        case pxTime: {
            TimeOfDay t;
            if (!parseTime(value, t)) badValue(fd.name, value, "time (HH:MM:SS)");
            SetAsTime(t);
            return;
        }
        case pxTimestamp: {
            std::string s(value);
            // The date and time may be split by a space or a 'T'. With no separator, the date
            // alone is accepted and the time is midnight.
            size_t sp = s.find_first_of(" T");
            Date dt;
            TimeOfDay t{0};
            if (!parseDate(s.substr(0, sp), dt) ||
                (sp != std::string::npos && !parseTime(s.substr(sp + 1), t)))
                badValue(fd.name, value, "timestamp (YYYY-MM-DD HH:MM:SS)");
            SetAsDateTime(DateTime{dt, t});
            return;
        }
        case pxBCD: {
            try {
                // fd.size gives the decimals. Any Error from the encoder is replaced by the
                // uniform "decimal number" message.
                encodeBCD(cellOf(r, fd), fd.size, value);
            } catch (const Error&) {
                badValue(fd.name, value, "decimal number");
            }
            return;
        }
        case pxMemo:
        case pxFmtMemo:
            // Memo text is converted to the table's code page. Other blob types reach the default
            // branch and are stored byte for byte through SetAsBlob.
            r->blobs[static_cast<size_t>(fd.blobSlot)] =
                toCodePage(value, d.data.codePage, "Field " + fd.name);
            return;
        default:
            SetAsBlob(value);
            return;
    }
}

// A null field reads as 0. Date and Time fields return their raw stored integers, the day number
// and the milliseconds. A Logical field gives 1 only for the byte 0x81.
int32_t TField::AsInteger() const {
    if (IsNull()) return 0;
    const auto& d = *table_->d_;
    const Field& fd = d.data.fields[static_cast<size_t>(index_)];
    const uint8_t* p = reinterpret_cast<const uint8_t*>(d.readRecord()->raw.data()) + fd.offset;
    switch (fd.code) {
        case pxShort:
            return decodeInt16(p);
        case pxLong:
        case pxAutoInc:
        case pxDate:
        case pxTime:
            return decodeInt32(p);
        case pxLogical:
            return p[0] == 0x81 ? 1 : 0;
        case pxNumber:
        case pxMoney: {
            double v = decodeDouble(p);
            // The negated range test also throws for NaN, since every comparison with NaN is
            // false. llround rounds halves away from zero, so 2.5 gives 3.
            if (!(v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()))
                throw Error(Kind::Invalid, "Field " + fd.name + ": value out of integer range");
            return static_cast<int32_t>(std::llround(v));
        }
        default: {
            int64_t v;
            if (!parseInt(AsString(), v))
                throw Error(Kind::Invalid, "Field " + fd.name + " is not an integer");
            return static_cast<int32_t>(v);
        }
    }
}

void TField::SetAsInteger(int32_t value) {
    auto& d = *table_->d_;
    const Field& fd = d.data.fields[static_cast<size_t>(index_)];
    Record* r = writable(d, fd.name);
    uint8_t* p = cellOf(r, fd);
    switch (fd.code) {
        case pxShort:
            // The accepted range is -32767 .. 32767; -32768 is refused along with anything above
            // 32767.
            if (value <= -32768 || value > 32767)
                throw Error(Kind::Invalid,
                            "Field " + fd.name + ": " + std::to_string(value) + " is out of range");
            encodeInt16(p, static_cast<int16_t>(value));
            return;
        case pxLong:
        case pxAutoInc:
            // Long and AutoInc accept every int32 except its minimum, -2147483648.
            if (value == std::numeric_limits<int32_t>::min())
                throw Error(Kind::Invalid,
                            "Field " + fd.name + ": " + std::to_string(value) + " is out of range");
            encodeInt32(p, value);
            return;
        case pxNumber:
        case pxMoney:
            encodeDouble(p, value);
            return;
        case pxLogical:
            // 0x81 means true and 0x80 means false. These are the same bytes that AsInteger and
            // AsBoolean test.
            p[0] = value ? 0x81 : 0x80;
            return;
        default:
            // Other types go through text, so a BCD field given 42 is set from "42".
            SetAsString(std::to_string(value));
            return;
    }
}

bool TField::AsBoolean() const {
    if (IsNull()) return false;
    const auto& d = *table_->d_;
    const Field& fd = d.data.fields[static_cast<size_t>(index_)];
    if (fd.code == pxLogical)
        return reinterpret_cast<const uint8_t*>(d.readRecord()->raw.data())[fd.offset] == 0x81;
    // Text fields count "TRUE", "T", "1" and "YES" as true, ignoring case. Any other text,
    // including text SetAsString would refuse, reads as false.
    if (fd.code == pxAlpha) {
        std::string s = upperAscii(AsString());
        return s == "TRUE" || s == "T" || s == "1" || s == "YES";
    }
    return AsInteger() != 0;
}

void TField::SetAsBoolean(bool value) {
    auto& d = *table_->d_;
    const Field& fd = d.data.fields[static_cast<size_t>(index_)];
    if (fd.code == pxLogical) {
        cellOf(writable(d, fd.name), fd)[0] = value ? 0x81 : 0x80;
        return;
    }
    if (fd.code == pxAlpha) {
        SetAsString(value ? "true" : "false");
        return;
    }
    SetAsInteger(value ? 1 : 0);
}

// A Timestamp field returns its raw stored millisecond count. Integer-like and calendar codes
// widen the result of AsInteger, and everything else must parse as a number.
double TField::AsFloat() const {
    if (IsNull()) return 0;
    const auto& d = *table_->d_;
    const Field& fd = d.data.fields[static_cast<size_t>(index_)];
    const uint8_t* p = reinterpret_cast<const uint8_t*>(d.readRecord()->raw.data()) + fd.offset;
    switch (fd.code) {
        case pxNumber:
        case pxMoney:
        case pxTimestamp:
            return decodeDouble(p);
        case pxShort:
        case pxLong:
        case pxAutoInc:
        case pxLogical:
        case pxDate:
        case pxTime:
            return AsInteger();
        default: {
            double v;
            if (!parseDouble(AsString(), v))
                throw Error(Kind::Invalid, "Field " + fd.name + " is not a number");
            return v;
        }
    }
}

void TField::SetAsFloat(double value) {
    auto& d = *table_->d_;
    const Field& fd = d.data.fields[static_cast<size_t>(index_)];
    Record* r = writable(d, fd.name);
    // The check runs before the switch, so NaN and infinities are refused for every field type.
    if (!std::isfinite(value)) throw Error(Kind::Invalid, "Field " + fd.name + ": not a finite number");
    switch (fd.code) {
        case pxNumber:
        case pxMoney:
            encodeDouble(cellOf(r, fd), value);
            return;
        case pxShort:
        case pxLong:
        case pxAutoInc:
            // The value must be whole and within ±2147483647, the same range SetAsInteger allows.
            // Short fields get their narrower limit applied by SetAsInteger.
            if (value != std::floor(value) || value < -2147483647.0 || value > 2147483647.0)
                throw Error(Kind::Invalid,
                            "Field " + fd.name + ": " + formatDouble(value) + " is not a valid integer");
            SetAsInteger(static_cast<int32_t>(value));
            return;
        case pxBCD: {
            char buf[80];
            // Rounds to fd.size decimals before parsing, so with 2 decimals 3.14159 is stored from
            // "3.14".
            std::snprintf(buf, sizeof buf, "%.*f", fd.size, value);
            SetAsString(buf);
            return;
        }
        default:
            SetAsString(formatDouble(value));
            return;
    }
}

Date TField::AsDate() const {
    const auto& d = *table_->d_;
    const Field& fd = d.data.fields[static_cast<size_t>(index_)];
    // A null field returns a default Date, which is not ok(). Callers should test IsNull first
    // rather than relying on the value.
    if (IsNull()) return Date{};
    if (fd.code == pxDate) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(d.readRecord()->raw.data()) + fd.offset;
        // The field stores a day number, which dateFromDayNumber turns into a calendar date. It is
        // the inverse of dayNumber in SetAsDate.
        return dateFromDayNumber(decodeInt32(p));
    }
    if (fd.code == pxTimestamp) return AsDateTime().date;
    Date out;
    if (!parseDate(AsString(), out)) throw Error(Kind::Invalid, "Field " + fd.name + " is not a date");
    return out;
}

void TField::SetAsDate(Date value) {
    auto& d = *table_->d_;
    const Field& fd = d.data.fields[static_cast<size_t>(index_)];
    Record* r = writable(d, fd.name);
    // An invalid date is refused before any branch runs, so no field type is left half written.
    if (!value.ok() || static_cast<int>(value.year()) < 1)
        throw Error(Kind::Invalid, "Field " + fd.name + ": invalid date");
    if (fd.code == pxDate)
        encodeInt32(cellOf(r, fd), dayNumber(value));
    else if (fd.code == pxTimestamp)
        SetAsDateTime(DateTime{value, TimeOfDay{0}});
    else
        SetAsString(formatDate(value));
}

TimeOfDay TField::AsTime() const {
    const auto& d = *table_->d_;
    const Field& fd = d.data.fields[static_cast<size_t>(index_)];
    if (IsNull()) return TimeOfDay{0};
    if (fd.code == pxTime) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(d.readRecord()->raw.data()) + fd.offset;
        return TimeOfDay(decodeInt32(p));
    }
    if (fd.code == pxTimestamp) return AsDateTime().time;
    TimeOfDay t;
    if (!parseTime(AsString(), t)) throw Error(Kind::Invalid, "Field " + fd.name + " is not a time");
    return t;
}

void TField::SetAsTime(TimeOfDay value) {
    auto& d = *table_->d_;
    const Field& fd = d.data.fields[static_cast<size_t>(index_)];
    Record* r = writable(d, fd.name);
    // Only 0 through kMsPerDay - 1 ms is valid. Midnight of the next day is refused.
    if (value.count() < 0 || value.count() >= kMsPerDay)
        throw Error(Kind::Invalid, "Field " + fd.name + ": invalid time of day");
    if (fd.code == pxTime)
        encodeInt32(cellOf(r, fd), static_cast<int32_t>(value.count()));
    else
        SetAsString(formatTime(value));
}

DateTime TField::AsDateTime() const {
    const auto& d = *table_->d_;
    const Field& fd = d.data.fields[static_cast<size_t>(index_)];
    if (IsNull()) return DateTime{};
    if (fd.code == pxTimestamp) {
        // The stored double counts milliseconds from the day-number origin. For example,
        // 5*kMsPerDay + 3'600'000 splits into day 5 and time 01:00:00.
        double ms = AsFloat();
        auto total = static_cast<int64_t>(std::llround(ms));
        int64_t day = total / kMsPerDay;
        int64_t rest = total % kMsPerDay;
        // Day numbers outside 1 .. 3'652'059 are treated as damaged data (Kind::Corrupt), not as
        // bad input.
        if (day < 1 || day > 3'652'059)
            throw Error(Kind::Corrupt, "Field " + fd.name + " holds an impossible timestamp");
        return DateTime{dateFromDayNumber(static_cast<int32_t>(day)), TimeOfDay(rest)};
    }
    if (fd.code == pxDate) return DateTime{AsDate(), TimeOfDay{0}};
    // A Time field has no date part, so the default Date is returned with it.
    if (fd.code == pxTime) return DateTime{Date{}, AsTime()};
    // Text fields hold timestamps where the table format has none (dBase below level 7).
    std::string text = AsString();
    size_t sp = text.find_first_of(" T");
    Date date;
    TimeOfDay time{0};
    if (!parseDate(text.substr(0, sp), date) ||
        (sp != std::string::npos && !parseTime(text.substr(sp + 1), time)))
        throw Error(Kind::Invalid, "Field " + fd.name + " is not a timestamp");
    return DateTime{date, time};
}

void TField::SetAsDateTime(const DateTime& value) {
    auto& d = *table_->d_;
    const Field& fd = d.data.fields[static_cast<size_t>(index_)];
    Record* r = writable(d, fd.name);
    if (fd.code == pxTimestamp) {
        if (!value.date.ok() || static_cast<int>(value.date.year()) < 1 || value.time.count() < 0 ||
            value.time.count() >= kMsPerDay)
            throw Error(Kind::Invalid, "Field " + fd.name + ": invalid timestamp");
        // Builds the same milliseconds-since-origin double that AsDateTime splits back into a day
        // and a time.
        double ms = static_cast<double>(dayNumber(value.date)) * static_cast<double>(kMsPerDay) +
                    static_cast<double>(value.time.count());
        encodeDouble(cellOf(r, fd), ms);
    } else if (fd.code == pxDate) {
        SetAsDate(value.date);
    } else if (fd.code == pxTime) {
        SetAsTime(value.time);
    } else {
        SetAsString(formatDate(value.date) + " " + formatTime(value.time));
    }
}

// Unlike AsString, blob slots are returned without code-page conversion. Bytes fields return their
// full width.
std::string TField::AsBlob() const {
    if (IsNull()) return {};
    const auto& d = *table_->d_;
    const Field& fd = d.data.fields[static_cast<size_t>(index_)];
    const Record* r = d.readRecord();
    if (fd.blobSlot >= 0) return r->blobs[static_cast<size_t>(fd.blobSlot)];
    if (fd.code == pxBytes)
        return r->raw.substr(static_cast<size_t>(fd.offset), static_cast<size_t>(fd.width));
    return AsString();
}

void TField::SetAsBlob(std::string_view bytes) {
    auto& d = *table_->d_;
    const Field& fd = d.data.fields[static_cast<size_t>(index_)];
    Record* r = writable(d, fd.name);
    if (fd.blobSlot >= 0) {
        r->blobs[static_cast<size_t>(fd.blobSlot)] = std::string(bytes);
        return;
    }
    // Bytes fields are zero-padded to the field width, and anything longer than the width is
    // refused.
    if (fd.code == pxBytes) {
        if (bytes.size() > static_cast<size_t>(fd.width))
            throw Error(Kind::Invalid,
                        "Field " + fd.name + " holds at most " + std::to_string(fd.width) + " bytes");
        uint8_t* c = cellOf(r, fd);
        std::memset(c, 0, static_cast<size_t>(fd.width));
        std::memcpy(c, bytes.data(), bytes.size());
        return;
    }
    SetAsString(bytes);
}

int Table::FieldCount() const {
    return static_cast<int>(d_->fields.size());
}

// The index is zero-based, but the error message shows the 1-based field number.
TField& Table::Fields(int index) {
    d_->requireActive();
    if (index < 0 || index >= FieldCount())
        throw Error(Kind::NotFound,
                    "Table " + d_->name() + " has no field number " + std::to_string(index + 1));
    return *d_->fields[static_cast<size_t>(index)];
}

// Returns nullptr on an inactive table instead of throwing. Like indexOfName, it tries an exact
// name first and then one ignoring case. It relies on data.fields and fields being parallel lists.
TField* Table::FindField(std::string_view name) {
    if (!d_->active) return nullptr;
    const auto& f = d_->data.fields;
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i].name == name) return d_->fields[i].get();
    for (size_t i = 0; i < f.size(); ++i)
        if (sameName(f[i].name, name)) return d_->fields[i].get();
    return nullptr;
}

TField& Table::FieldByName(std::string_view name) {
    d_->requireActive();
    if (TField* f = FindField(name)) return *f;
    throw Error(Kind::NotFound, "Table " + d_->name() + " has no field " + std::string(name));
}

}  // namespace talvik
