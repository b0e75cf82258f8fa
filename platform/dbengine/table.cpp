#include "platform/dbengine/table.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/core/error.h"
#include "platform/core/stream.h"
#include "platform/dbengine/dbase/dbffile.h"
#include "platform/dbengine/filenames.h"
#include "platform/dbengine/paradox/codec.h"
#include "platform/dbengine/paradox/image.h"
#include "platform/dbengine/paradox/pxfile.h"

namespace talvik {

using paradox::Record;
using paradox::TableData;
using Kind = Error::Kind;
using dbfiles::extensionOf;
using dbfiles::upperAscii;

namespace {

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file in 'dir' named 'name': the exact name first, then the first match without regard to case.
std::string findFile(const std::string& dir, const std::string& name) {
    if (fileExists(dir + "/" + name)) return name;
    const std::string wanted = upperAscii(name);
    std::string found;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (upperAscii(e->d_name) == wanted) {
                found = e->d_name;
                break;
            }
        }
        ::closedir(d);
    }
    return found;
}

// Lock of a table: shared for normal opens, exclusive for Exclusive and restructures. It is held
// on a hidden file beside the table that no save replaces: every save renames a new table file
// into place, and a lock on the table file itself would stay behind on the old one, so that a
// later exclusive open would no longer see the opens made before the save.
std::string lockFileName(const std::string& tableFileName) {
    return "." + tableFileName + ".lock";
}

class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { release(); }
    // False when another open holds a conflicting lock; throws when the lock cannot be taken.
    // A reader in a folder it may not write to (a read-only share of the suite's data) goes
    // without a lock when asked to: nobody who shares its rights can change the table there.
    bool acquire(const std::string& dir, const std::string& tableFileName, bool exclusive,
                 bool readerMayGoWithout = false) {
        const std::string path = dir + "/" + lockFileName(tableFileName);
        int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            const int err = errno;
            if (readerMayGoWithout && (err == EACCES || err == EROFS || err == EPERM)) {
                release();
                return true;
            }
            throw Error(Kind::Io,
                        "Table " + tableFileName + " cannot be locked: " + path + ": " + std::strerror(err));
        }
        int rc;
        while ((rc = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) return false;
            throw Error(Kind::Io,
                        "Table " + tableFileName + " cannot be locked: " + path + ": " + std::strerror(err));
        }
        release();
        fd_ = fd;
        return true;
    }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Field and index facts that Paradox keeps in its validity-check file (which we do not write):
// required fields and the primary index's name, kept beside the table as plain text.
std::string sidecarName(const std::string& dbFileName) {
    return dbfiles::baseName(dbFileName) + ".tvc";
}

struct Sidecar {
    std::vector<std::string> required;
    std::string primaryName;
};

Sidecar readSidecar(const std::string& dir, const std::string& dbFileName) {
    Sidecar s;
    std::string name = findFile(dir, sidecarName(dbFileName));
    if (name.empty()) return s;
    std::ifstream in(dir + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("required ", 0) == 0) s.required.push_back(line.substr(9));
        if (line.rfind("primary ", 0) == 0) s.primaryName = line.substr(8);
    }
    return s;
}

// The side file as one more file of the table's batch, so that it is written with the table or
// not at all; none when there is nothing to keep.
paradox::FileList sidecarFiles(const std::string& dbFileName, const Sidecar& s) {
    if (s.required.empty() && s.primaryName.empty()) return {};
    std::string text = "# validity checks of " + dbFileName + "\n";
    if (!s.primaryName.empty()) text += "primary " + s.primaryName + "\n";
    for (const std::string& r : s.required) text += "required " + r + "\n";
    return {{sidecarName(dbFileName), std::vector<uint8_t>(text.begin(), text.end())}};
}

// A table created without validity checks must not inherit those of the one it replaced.
void removeStaleSidecar(const std::string& dir, const std::string& dbFileName, const Sidecar& s) {
    if (s.required.empty() && s.primaryName.empty()) ::unlink((dir + "/" + sidecarName(dbFileName)).c_str());
}

// The most bytes of a blob field that Paradox keeps in the record itself.
constexpr int kMaxBlobLeader = 240;

struct TypeInfo {
    uint8_t code;
    int minLevel;
};

TypeInfo paradoxTypeOf(const TFieldDef& def, const std::string& display) {
    using enum TFieldType;
    switch (def.DataType) {
        case ftString:
            return {paradox::pxAlpha, 3};
        case ftSmallint:
            return {paradox::pxShort, 3};
        case ftInteger:
            return {paradox::pxLong, 5};
        case ftBoolean:
            return {paradox::pxLogical, 5};
        case ftFloat:
            return {paradox::pxNumber, 3};
        case ftCurrency:
            return {paradox::pxMoney, 3};
        case ftBCD:
            return {paradox::pxBCD, 5};
        case ftDate:
            return {paradox::pxDate, 3};
        case ftTime:
            return {paradox::pxTime, 5};
        case ftDateTime:
            return {paradox::pxTimestamp, 5};
        case ftBytes:
            return {paradox::pxBytes, 5};
        case ftAutoInc:
            return {paradox::pxAutoInc, 5};
        case ftBlob:
            return {paradox::pxBlob, 4};
        case ftMemo:
            return {paradox::pxMemo, 4};
        case ftGraphic:
            return {paradox::pxGraphic, 4};
        case ftFmtMemo:
            return {paradox::pxFmtMemo, 4};
        case ftParadoxOle:
            return {paradox::pxOle, 4};
        default:
            throw Error(Kind::Unsupported, "Table " + display + ": field " + def.Name + " has type " +
                                               fieldTypeName(def.DataType) +
                                               ", which Paradox tables cannot hold");
    }
}

std::string formatDouble(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::to_string(v);
}

std::string two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

std::string formatDate(Date d) {
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return b;
}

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

[[noreturn]] void badValue(const std::string& field, std::string_view text, const char* what) {
    throw Error(Kind::Invalid, "Field " + field + ": \"" + std::string(text) + "\" is not a valid " + what);
}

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
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

bool parseDate(std::string_view s, Date& out) {
    int y, m, d;
    char tail;
    std::string str(s);
    if (std::sscanf(str.c_str(), "%d-%d-%d%c", &y, &m, &d, &tail) != 3) return false;
    out = Date(std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
               std::chrono::day(static_cast<unsigned>(d)));
    return out.ok() && y >= 1;
}

bool parseTime(std::string_view s, TimeOfDay& out) {
    int h, mi, sec = 0, ms = 0;
    std::string str(s);
    int n = std::sscanf(str.c_str(), "%d:%d:%d.%d", &h, &mi, &sec, &ms);
    if (n < 2 || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59 || ms < 0 || ms > 999)
        return false;
    out = TimeOfDay(((h * 60 + mi) * 60 + sec) * 1000LL + ms);
    return true;
}

}  // namespace

struct Table::Impl {
    // Definitions and settings.
    std::string databaseName, tableName, indexName, masterFields;
    TTableType type = TTableType::ttDefault;
    int level = 0;
    bool readOnly = false, exclusive = false, filtered = false;
    TFieldDefs fieldDefs;
    TIndexDefs indexDefs;
    Table* master = nullptr;
    std::vector<Table*> details;
    FilterRecordEvent filter;

    bool uniDirectional = false;

    // Open state.
    bool active = false;
    // A uni-directional open: where the records come from; data.records holds a few blocks of them.
    std::unique_ptr<paradox::RecordStream> stream;
    std::string streamLastKey;
    bool dbase = false;
    // The table file as this open last saw it; a save refuses to overwrite another writer's work.
    struct stat seen {};
    std::string dir, fileName, display;
    FileLock lock;
    TableData data;
    std::vector<bool> required;
    std::string primaryName;
    std::vector<std::unique_ptr<TField>> fields;
    // The files' block layout once this open has written them; each change then writes only the
    // blocks it touches. Until the first change the files stay as another program may have laid
    // them out.
    std::unique_ptr<paradox::TableImage> image;
    // The files may not match the records (a write failed and could not be undone).
    bool dirty = false;
    std::chrono::steady_clock::time_point lastWrite{};
    TDataSetState state = TDataSetState::dsInactive;
    int activeIndex = -1;  // -1: primary order

    // Cursor over 'view'; 'current' survives changes that rebuild the view.
    std::vector<Record*> view;
    bool viewValid = false;
    std::vector<Record*> secondaryOrder;
    bool secondaryValid = false;
    Record* current = nullptr;
    long pos = -1;  // where 'current' was last seen in 'view'
    bool eof = true, bof = true;
    std::unique_ptr<Record> edit;
    Record* editing = nullptr;
    const Record* filterRecord = nullptr;
    // Per secondary index (empty for those that are not unique), the records in that index's key
    // order, so that Post finds a clash by binary search instead of comparing every record. Kept
    // up to date by Post; anything else that changes the records marks it stale.
    std::vector<std::vector<Record*>> uniqueOrder;
    std::vector<paradox::SortOrder> uniqueUnder;  // per index: its fields' order, no primary key
    bool uniqueValid = false;

    std::string name() const { return display.empty() ? tableName : display; }

    const Record* readRecord() const {
        if (filterRecord) return filterRecord;
        if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert) return edit.get();
        return current;
    }

    void requireActive() const {
        if (!active) throw Error(Kind::Invalid, "Table " + name() + " is not open");
    }

    static bool hasRecord(const Table& t) { return t.d_->current != nullptr; }
    static Impl& of(Table& t) { return *t.d_; }

    void changed() {
        viewValid = false;
        secondaryValid = false;
    }
    void dataReplaced() {
        uniqueValid = false;
        uniqueOrder.clear();
    }
};

// ---- TField ------------------------------------------------------------------------------------

namespace {
struct Cell {
    const paradox::Field& fd;
    const Record* rec;
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(rec->raw.data()) + fd.offset; }
};
}  // namespace

const std::string& TField::FieldName() const {
    return table_->d_->data.fields[static_cast<size_t>(index_)].name;
}
TFieldType TField::DataType() const {
    return paradox::fieldTypeOfCode(table_->d_->data.fields[static_cast<size_t>(index_)].code);
}
int TField::Size() const {
    return table_->d_->fieldDefs[index_].Size;
}
bool TField::Required() const {
    return table_->d_->required[static_cast<size_t>(index_)];
}

bool TField::IsNull() const {
    const auto& d = *table_->d_;
    const Record* r = d.readRecord();
    if (!r) return true;
    const paradox::Field& fd = d.data.fields[static_cast<size_t>(index_)];
    if (fd.blobSlot >= 0) return r->blobs[static_cast<size_t>(fd.blobSlot)].empty();
    return paradox::isBlank(reinterpret_cast<const uint8_t*>(r->raw.data()) + fd.offset, fd.width);
}

namespace {
Record* writable(Table::Impl& d, const std::string& field) {
    if (d.state != TDataSetState::dsEdit && d.state != TDataSetState::dsInsert)
        throw Error(Kind::Invalid,
                    "Table " + d.name() + " is not in edit or insert mode (setting field " + field + ")");
    return d.edit.get();
}
uint8_t* cellOf(Record* r, const paradox::Field& fd) {
    return reinterpret_cast<uint8_t*>(r->raw.data()) + fd.offset;
}
}  // namespace

void TField::Clear() {
    auto& d = *table_->d_;
    const paradox::Field& fd = d.data.fields[static_cast<size_t>(index_)];
    Record* r = writable(d, fd.name);
    if (fd.blobSlot >= 0) r->blobs[static_cast<size_t>(fd.blobSlot)].clear();
    std::memset(cellOf(r, fd), 0, static_cast<size_t>(fd.width));
}

std::string TField::AsString() const {
    if (IsNull()) return {};
    const auto& d = *table_->d_;
    const paradox::Field& fd = d.data.fields[static_cast<size_t>(index_)];
    const Record* r = d.readRecord();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(r->raw.data()) + fd.offset;
    using namespace paradox;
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
            return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(fd.width));
        default:
            return r->blobs[static_cast<size_t>(fd.blobSlot)];
    }
}

void TField::SetAsString(std::string_view value) {
    auto& d = *table_->d_;
    const paradox::Field& fd = d.data.fields[static_cast<size_t>(index_)];
    Record* r = writable(d, fd.name);
    using namespace paradox;
    if (value.empty() && fd.code != pxBytes) {
        Clear();
        return;
    }
    switch (fd.code) {
        case pxAlpha: {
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
                encodeBCD(cellOf(r, fd), fd.size, value);
            } catch (const Error&) {
                badValue(fd.name, value, "decimal number");
            }
            return;
        }
        case pxMemo:
        case pxFmtMemo:
            r->blobs[static_cast<size_t>(fd.blobSlot)] =
                toCodePage(value, d.data.codePage, "Field " + fd.name);
            return;
        default:
            SetAsBlob(value);
            return;
    }
}

int32_t TField::AsInteger() const {
    if (IsNull()) return 0;
    const auto& d = *table_->d_;
    const paradox::Field& fd = d.data.fields[static_cast<size_t>(index_)];
    const uint8_t* p = reinterpret_cast<const uint8_t*>(d.readRecord()->raw.data()) + fd.offset;
    using namespace paradox;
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
    const paradox::Field& fd = d.data.fields[static_cast<size_t>(index_)];
    Record* r = writable(d, fd.name);
    uint8_t* p = cellOf(r, fd);
    using namespace paradox;
    switch (fd.code) {
        case pxShort:
            if (value <= -32768 || value > 32767)
                throw Error(Kind::Invalid,
                            "Field " + fd.name + ": " + std::to_string(value) + " is out of range");
            encodeInt16(p, static_cast<int16_t>(value));
            return;
        case pxLong:
        case pxAutoInc:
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
            p[0] = value ? 0x81 : 0x80;
            return;
        default:
            SetAsString(std::to_string(value));
            return;
    }
}

bool TField::AsBoolean() const {
    if (IsNull()) return false;
    const auto& d = *table_->d_;
    const paradox::Field& fd = d.data.fields[static_cast<size_t>(index_)];
    if (fd.code == paradox::pxLogical)
        return reinterpret_cast<const uint8_t*>(d.readRecord()->raw.data())[fd.offset] == 0x81;
    if (fd.code == paradox::pxAlpha) {
        std::string s = upperAscii(AsString());
        return s == "TRUE" || s == "T" || s == "1" || s == "YES";
    }
    return AsInteger() != 0;
}

void TField::SetAsBoolean(bool value) {
    auto& d = *table_->d_;
    const paradox::Field& fd = d.data.fields[static_cast<size_t>(index_)];
    if (fd.code == paradox::pxLogical) {
        cellOf(writable(d, fd.name), fd)[0] = value ? 0x81 : 0x80;
        return;
    }
    if (fd.code == paradox::pxAlpha) {
        SetAsString(value ? "true" : "false");
        return;
    }
    SetAsInteger(value ? 1 : 0);
}

double TField::AsFloat() const {
    if (IsNull()) return 0;
    const auto& d = *table_->d_;
    const paradox::Field& fd = d.data.fields[static_cast<size_t>(index_)];
    const uint8_t* p = reinterpret_cast<const uint8_t*>(d.readRecord()->raw.data()) + fd.offset;
    using namespace paradox;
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
    const paradox::Field& fd = d.data.fields[static_cast<size_t>(index_)];
    Record* r = writable(d, fd.name);
    using namespace paradox;
    if (!std::isfinite(value)) throw Error(Kind::Invalid, "Field " + fd.name + ": not a finite number");
    switch (fd.code) {
        case pxNumber:
        case pxMoney:
            encodeDouble(cellOf(r, fd), value);
            return;
        case pxShort:
        case pxLong:
        case pxAutoInc:
            if (value != std::floor(value) || value < -2147483647.0 || value > 2147483647.0)
                throw Error(Kind::Invalid,
                            "Field " + fd.name + ": " + formatDouble(value) + " is not a valid integer");
            SetAsInteger(static_cast<int32_t>(value));
            return;
        case pxBCD: {
            char buf[80];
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
    const paradox::Field& fd = d.data.fields[static_cast<size_t>(index_)];
    if (IsNull()) return Date{};
    if (fd.code == paradox::pxDate) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(d.readRecord()->raw.data()) + fd.offset;
        return paradox::dateFromDayNumber(paradox::decodeInt32(p));
    }
    if (fd.code == paradox::pxTimestamp) return AsDateTime().date;
    Date out;
    if (!parseDate(AsString(), out)) throw Error(Kind::Invalid, "Field " + fd.name + " is not a date");
    return out;
}

void TField::SetAsDate(Date value) {
    auto& d = *table_->d_;
    const paradox::Field& fd = d.data.fields[static_cast<size_t>(index_)];
    Record* r = writable(d, fd.name);
    if (!value.ok() || static_cast<int>(value.year()) < 1)
        throw Error(Kind::Invalid, "Field " + fd.name + ": invalid date");
    if (fd.code == paradox::pxDate)
        paradox::encodeInt32(cellOf(r, fd), paradox::dayNumber(value));
    else if (fd.code == paradox::pxTimestamp)
        SetAsDateTime(DateTime{value, TimeOfDay{0}});
    else
        SetAsString(formatDate(value));
}

TimeOfDay TField::AsTime() const {
    const auto& d = *table_->d_;
    const paradox::Field& fd = d.data.fields[static_cast<size_t>(index_)];
    if (IsNull()) return TimeOfDay{0};
    if (fd.code == paradox::pxTime) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(d.readRecord()->raw.data()) + fd.offset;
        return TimeOfDay(paradox::decodeInt32(p));
    }
    if (fd.code == paradox::pxTimestamp) return AsDateTime().time;
    TimeOfDay t;
    if (!parseTime(AsString(), t)) throw Error(Kind::Invalid, "Field " + fd.name + " is not a time");
    return t;
}

void TField::SetAsTime(TimeOfDay value) {
    auto& d = *table_->d_;
    const paradox::Field& fd = d.data.fields[static_cast<size_t>(index_)];
    Record* r = writable(d, fd.name);
    if (value.count() < 0 || value.count() >= paradox::kMsPerDay)
        throw Error(Kind::Invalid, "Field " + fd.name + ": invalid time of day");
    if (fd.code == paradox::pxTime)
        paradox::encodeInt32(cellOf(r, fd), static_cast<int32_t>(value.count()));
    else
        SetAsString(formatTime(value));
}

DateTime TField::AsDateTime() const {
    const auto& d = *table_->d_;
    const paradox::Field& fd = d.data.fields[static_cast<size_t>(index_)];
    if (IsNull()) return DateTime{};
    if (fd.code == paradox::pxTimestamp) {
        double ms = AsFloat();
        auto total = static_cast<int64_t>(std::llround(ms));
        int64_t day = total / paradox::kMsPerDay;
        int64_t rest = total % paradox::kMsPerDay;
        if (day < 1 || day > 3'652'059)
            throw Error(Kind::Corrupt, "Field " + fd.name + " holds an impossible timestamp");
        return DateTime{paradox::dateFromDayNumber(static_cast<int32_t>(day)), TimeOfDay(rest)};
    }
    if (fd.code == paradox::pxDate) return DateTime{AsDate(), TimeOfDay{0}};
    if (fd.code == paradox::pxTime) return DateTime{Date{}, AsTime()};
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
    const paradox::Field& fd = d.data.fields[static_cast<size_t>(index_)];
    Record* r = writable(d, fd.name);
    if (fd.code == paradox::pxTimestamp) {
        if (!value.date.ok() || static_cast<int>(value.date.year()) < 1 || value.time.count() < 0 ||
            value.time.count() >= paradox::kMsPerDay)
            throw Error(Kind::Invalid, "Field " + fd.name + ": invalid timestamp");
        double ms =
            static_cast<double>(paradox::dayNumber(value.date)) * static_cast<double>(paradox::kMsPerDay) +
            static_cast<double>(value.time.count());
        paradox::encodeDouble(cellOf(r, fd), ms);
    } else if (fd.code == paradox::pxDate) {
        SetAsDate(value.date);
    } else if (fd.code == paradox::pxTime) {
        SetAsTime(value.time);
    } else {
        SetAsString(formatDate(value.date) + " " + formatTime(value.time));
    }
}

std::string TField::AsBlob() const {
    if (IsNull()) return {};
    const auto& d = *table_->d_;
    const paradox::Field& fd = d.data.fields[static_cast<size_t>(index_)];
    const Record* r = d.readRecord();
    if (fd.blobSlot >= 0) return r->blobs[static_cast<size_t>(fd.blobSlot)];
    if (fd.code == paradox::pxBytes)
        return std::string(r->raw, static_cast<size_t>(fd.offset), static_cast<size_t>(fd.width));
    return AsString();
}

void TField::SetAsBlob(std::string_view bytes) {
    auto& d = *table_->d_;
    const paradox::Field& fd = d.data.fields[static_cast<size_t>(index_)];
    Record* r = writable(d, fd.name);
    if (fd.blobSlot >= 0) {
        r->blobs[static_cast<size_t>(fd.blobSlot)] = std::string(bytes);
        return;
    }
    if (fd.code == paradox::pxBytes) {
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

// ---- Table -------------------------------------------------------------------------------------

Table::Table(Session* session)
    : session_(session ? session : &Session::Default()), d_(std::make_unique<Impl>()) {}

Table::~Table() {
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; Close reports write failures to callers that close explicitly.
    }
    SetMasterSource(nullptr);
    for (Table* detail : d_->details) detail->d_->master = nullptr;
}

namespace {
void requireClosed(const Table::Impl& d, const char* what) {
    if (d.active)
        throw Error(Kind::Invalid,
                    std::string("Cannot change ") + what + " of table " + d.name() + " while it is open");
}
}  // namespace

void Table::SetDatabaseName(std::string name) {
    requireClosed(*d_, "the database");
    d_->databaseName = std::move(name);
}
const std::string& Table::DatabaseName() const {
    return d_->databaseName;
}
void Table::SetTableName(std::string name) {
    requireClosed(*d_, "the name");
    d_->tableName = std::move(name);
}
const std::string& Table::TableName() const {
    return d_->tableName;
}
void Table::SetTableType(TTableType type) {
    requireClosed(*d_, "the type");
    d_->type = type;
}
TTableType Table::TableType() const {
    return d_->type;
}
void Table::SetTableLevel(int level) {
    requireClosed(*d_, "the level");
    d_->level = level;
}
int Table::TableLevel() const {
    return d_->active ? d_->data.level : d_->level;
}
TFieldDefs& Table::FieldDefs() {
    return d_->fieldDefs;
}
TIndexDefs& Table::IndexDefs() {
    return d_->indexDefs;
}

namespace {
struct Location {
    std::string dir;
    std::string fileName;  // as on disk when it exists, else as asked (with extension)
    bool exists = false;
    bool dbase = false;
};

Location locate(const Session& session, const std::string& databaseName, const std::string& tableName,
                TTableType type) {
    if (tableName.empty()) throw Error(Kind::Invalid, "No table name given");
    if (tableName.find('/') != std::string::npos)
        throw Error(Kind::Invalid, "Table name " + tableName + " must not contain a directory");
    Location loc;
    loc.dir = session.ResolveDatabase(databaseName);
    while (loc.dir.size() > 1 && loc.dir.back() == '/') loc.dir.pop_back();
    std::string ext = upperAscii(extensionOf(tableName));
    loc.fileName = tableName;
    if (ext.empty()) loc.fileName += type == TTableType::ttDBase ? ".DBF" : ".DB";
    ext = upperAscii(extensionOf(loc.fileName));
    loc.dbase = type == TTableType::ttDBase || (type == TTableType::ttDefault && ext == "DBF");
    if (!isDirectory(loc.dir))
        throw Error(Kind::NotFound, "Table " + tableName + ": directory " + loc.dir + " does not exist");
    std::string found = findFile(loc.dir, loc.fileName);
    if (!found.empty()) {
        loc.fileName = found;
        loc.exists = true;
    }
    return loc;
}
}  // namespace

std::string Table::FilePath() const {
    if (d_->active) return d_->dir + "/" + d_->fileName;
    Location loc = locate(*session_, d_->databaseName, d_->tableName, d_->type);
    return loc.dir + "/" + loc.fileName;
}

std::vector<std::string> Table::TableFiles() const {
    const Location loc = locate(*session_, d_->databaseName, d_->tableName, d_->type);
    if (!loc.exists) return {};
    std::vector<std::string> names{loc.fileName};
    for (std::string& c : loc.dbase ? dbase::companionFiles(loc.dir, loc.fileName)
                                    : paradox::companionFiles(loc.dir, loc.fileName))
        names.push_back(std::move(c));
    if (std::string sidecar = findFile(loc.dir, sidecarName(loc.fileName)); !sidecar.empty())
        names.push_back(std::move(sidecar));
    for (std::string& n : names) n = loc.dir + "/" + n;
    return names;
}

void Table::ReplaceFrom(const std::string& folder) {
    requireClosed(*d_, "the files");
    const Location loc = locate(*session_, d_->databaseName, d_->tableName, d_->type);
    FileLock lock;
    if (!lock.acquire(loc.dir, loc.fileName, true))
        throw Error(Kind::Io, "Table " + loc.fileName + " is in use and cannot be replaced");
    std::vector<paradox::PreparedFile> files;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) throw Error(Kind::Io, "cannot read " + folder + ": " + std::strerror(errno));
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;  // ., .. and lock files
        files.push_back({name, folder + "/" + name});
    }
    ::closedir(dir);
    // The table file is renamed last, so that it never appears beside companions of the old one.
    std::stable_partition(files.begin(), files.end(),
                          [&](const paradox::PreparedFile& f) { return sameName(f.name, loc.fileName); });
    if (files.empty() || !sameName(files.front().name, loc.fileName))
        throw Error(Kind::NotFound, "Table " + loc.fileName + " is not in " + folder);
    std::vector<std::string> old;
    for (const std::string& path : TableFiles()) old.push_back(dbfiles::splitPath(path).name);
    paradox::replacePrepared(loc.dir, files, old);
}

namespace {
void createDbase(Table::Impl& d, const Location& loc, const std::string& display) {
    const int level = d.level == 0 ? 4 : d.level;
    if (level != 3 && level != 4 && level != 5 && level != 7)
        throw Error(Kind::Invalid, "Table " + display + ": dBase level " + std::to_string(level) +
                                       " does not exist (3, 4, 5 or 7)");
    if (d.fieldDefs.Count() > 255) throw Error(Kind::Invalid, "Table " + display + ": more than 255 fields");
    TableData data;
    data.level = level;
    Sidecar sidecar;
    std::vector<std::string> names = dbase::storedNames(d.fieldDefs, level);
    for (int i = 0; i < d.fieldDefs.Count(); ++i) {
        const TFieldDef& def = d.fieldDefs[i];
        if (def.Name.empty()) throw Error(Kind::Invalid, "Table " + display + ": a field has no name");
        data.fields.push_back(dbase::fieldFor(def, level, names[static_cast<size_t>(i)], display));
        if (def.Required) sidecar.required.push_back(names[static_cast<size_t>(i)]);
    }
    data.layout();
    for (int i = 0; i < d.indexDefs.Count(); ++i) {
        const TIndexDef& def = d.indexDefs[i];
        std::vector<std::string> fields = splitFieldList(def.Fields);
        const std::string what = "Table " + display + ": index " + def.Name;
        if (!def.Options.contains(TIndexOption::ixPrimary) || i != 0)
            throw Error(Kind::Unsupported, what + ": dBase tables get only a primary index");
        if (fields.size() != 1 || d.fieldDefs.IndexOf(fields[0]) != 0)
            throw Error(Kind::Unsupported, what + ": a dBase primary index is the first field alone");
        if (data.fields[0].dbType != 'C')
            throw Error(Kind::Unsupported, what + ": a dBase index must be on a character field");
        // dBase III has no index file; the table keeps only the name of its key.
        data.keyFields = level == 3 ? 0 : 1;
        sidecar.primaryName = def.Name;
    }
    FileLock lock;
    if (loc.exists && !lock.acquire(loc.dir, loc.fileName, true))
        throw Error(Kind::Io, "Table " + display + " is in use and cannot be replaced");
    dbase::writeTable(loc.dir, loc.fileName, data, sidecar.primaryName, display,
                      sidecarFiles(loc.fileName, sidecar));
    removeStaleSidecar(loc.dir, loc.fileName, sidecar);
}
}  // namespace

void Table::CreateTable() {
    Impl& d = *d_;
    requireClosed(d, "the structure");
    const std::string display = d.tableName;
    Location loc = locate(*session_, d.databaseName, d.tableName, d.type);
    d.display = loc.fileName;

    if (d.fieldDefs.Count() == 0) throw Error(Kind::Invalid, "Table " + display + ": no fields defined");
    if (loc.dbase) {
        createDbase(d, loc, display);
        return;
    }
    if (d.fieldDefs.Count() > 255) throw Error(Kind::Invalid, "Table " + display + ": more than 255 fields");
    TableData data;
    int needed = 3;
    std::string neededBy;
    Sidecar sidecar;
    for (int i = 0; i < d.fieldDefs.Count(); ++i) {
        const TFieldDef& def = d.fieldDefs[i];
        if (def.Name.empty() || def.Name.size() > 25)
            throw Error(Kind::Invalid, "Table " + display + ": field name \"" + def.Name +
                                           "\" must have 1 to 25 characters");
        for (int k = 0; k < i; ++k)
            if (sameName(d.fieldDefs[k].Name, def.Name))
                throw Error(Kind::Invalid, "Table " + display + ": field " + def.Name + " is defined twice");
        TypeInfo ti = paradoxTypeOf(def, display);
        paradox::Field f;
        f.name = paradox::toCodePage(def.Name, 1252, "Table " + display + ": field name " + def.Name);
        f.code = ti.code;
        auto sizeError = [&](const char* range) {
            throw Error(Kind::Invalid, "Table " + display + ": field " + def.Name + " of type " +
                                           fieldTypeName(def.DataType) + " needs a size of " + range +
                                           " (got " + std::to_string(def.Size) + ")");
        };
        switch (ti.code) {
            case paradox::pxAlpha:
                if (def.Size < 1 || def.Size > 255) sizeError("1 to 255");
                f.size = static_cast<uint8_t>(def.Size);
                break;
            case paradox::pxBytes:
                if (def.Size < 1 || def.Size > 255) sizeError("1 to 255");
                f.size = static_cast<uint8_t>(def.Size);
                break;
            case paradox::pxBCD:
                if (def.Size < 0 || def.Size > 32) sizeError("0 to 32");
                f.size = static_cast<uint8_t>(def.Size);
                break;
            // A record holds at most 240 bytes of a blob. A request of up to 255, the most any
            // field size goes to, is limited to that, so that a definition written for a larger
            // leader still gives a table every Paradox reader opens; other sizes are refused.
            case paradox::pxMemo:
            case paradox::pxFmtMemo:
            case paradox::pxGraphic:
                if (def.Size < 1 || def.Size > 255) sizeError("1 to 240 (up to 255 is taken as 240)");
                f.size = static_cast<uint8_t>(std::min(def.Size, kMaxBlobLeader) + 10);
                break;
            case paradox::pxBlob:
            case paradox::pxOle:
                if (def.Size < 0 || def.Size > 255) sizeError("0 to 240 (up to 255 is taken as 240)");
                f.size = static_cast<uint8_t>(std::min(def.Size, kMaxBlobLeader) + 10);
                break;
            default:
                f.size = static_cast<uint8_t>(paradox::storedWidth(ti.code, 0));
        }
        if (ti.minLevel > needed) {
            needed = ti.minLevel;
            neededBy = "field " + def.Name + " (" + fieldTypeName(def.DataType) + ")";
        }
        data.fields.push_back(f);
        if (def.Required) sidecar.required.push_back(def.Name);
    }
    data.layout();

    // Indexes: the primary one first, over the leading fields.
    for (int i = 0; i < d.indexDefs.Count(); ++i) {
        const TIndexDef& def = d.indexDefs[i];
        const std::string what =
            "Table " + display + ": index " + (def.Name.empty() ? std::string("(unnamed)") : def.Name);
        if (def.Options.contains(TIndexOption::ixExpression))
            throw Error(Kind::Unsupported, what + ": expression indexes are not supported");
        std::vector<std::string> names = splitFieldList(def.Fields);
        if (names.empty()) throw Error(Kind::Invalid, what + " has no fields");
        std::vector<int> fields;
        for (const std::string& n : names) {
            int idx = d.fieldDefs.IndexOf(n);
            if (idx < 0) throw Error(Kind::NotFound, what + ": field " + n + " does not exist");
            uint8_t code = data.fields[static_cast<size_t>(idx)].code;
            if (paradox::isBlobCode(code) || code == paradox::pxBytes)
                throw Error(Kind::Invalid, what + ": field " + n + " cannot be indexed");
            fields.push_back(idx);
        }
        if (def.Options.contains(TIndexOption::ixPrimary)) {
            if (i != 0) throw Error(Kind::Invalid, what + ": the primary index must come first");
            for (size_t k = 0; k < fields.size(); ++k)
                if (fields[k] != static_cast<int>(k))
                    throw Error(Kind::Invalid,
                                what + ": primary key fields must be the leading fields in table order");
            if (def.Options.contains(TIndexOption::ixDescending) ||
                def.Options.contains(TIndexOption::ixCaseInsensitive))
                throw Error(Kind::Invalid, what + ": a primary index is ascending and case-sensitive");
            data.keyFields = static_cast<int>(fields.size());
            sidecar.primaryName = def.Name;
            continue;
        }
        if (def.Name.empty()) throw Error(Kind::Invalid, what + " needs a name");
        for (const auto& other : data.indexes)
            if (sameName(other.name, def.Name)) throw Error(Kind::Invalid, what + " is defined twice");
        paradox::SecondaryIndex si;
        si.name = def.Name;
        si.fields = fields;
        si.caseInsensitive = def.Options.contains(TIndexOption::ixCaseInsensitive);
        si.unique = def.Options.contains(TIndexOption::ixUnique);
        si.descending = def.Options.contains(TIndexOption::ixDescending);
        si.named = !sameName(si.name, d.fieldDefs[fields[0]].Name);
        int idxLevel = (si.unique || si.descending) ? 7 : si.composite() ? 4 : 3;
        if (idxLevel > needed) {
            needed = idxLevel;
            neededBy = "index " + def.Name;
        }
        data.indexes.push_back(std::move(si));
    }
    if (!data.indexes.empty() && data.keyFields == 0)
        throw Error(Kind::Invalid, "Table " + display + ": secondary indexes need a primary index");

    int level = d.level;
    if (level == 0) {
        level = std::max(4, needed);
        if (level == 6) level = 7;
    } else {
        if (level != 3 && level != 4 && level != 5 && level != 7)
            throw Error(Kind::Invalid, "Table " + display + ": table level " + std::to_string(level) +
                                           " does not exist (3, 4, 5 or 7)");
        if (level < needed)
            throw Error(Kind::Invalid, "Table " + display + ": level " + std::to_string(level) +
                                           " cannot hold " + neededBy + "; it needs level " +
                                           std::to_string(needed));
    }
    data.level = level;
    // Paradox keeps a key to about a third of an index block: three entries of the primary index
    // (the key and six bytes of block number and count) must fit one block. The index's block
    // grows with the key up to the largest the level has, 4 KB at levels 3 and 4, 32 KB at 5 and 7.
    const int maxIndexBlock = level >= 5 ? 32768 : 4096;
    if (data.keyFields > 0 && 3 * (data.keyWidth() + 6) > maxIndexBlock - 6)
        throw Error(Kind::Invalid, "Table " + display + ": a primary key of " +
                                       std::to_string(data.keyWidth()) + " bytes is too long for level " +
                                       std::to_string(level) + " (at most " +
                                       std::to_string((maxIndexBlock - 6) / 3 - 6) + ")");

    // Replacing a table that someone has open would pull it from under them.
    FileLock lock;
    if (loc.exists && !lock.acquire(loc.dir, loc.fileName, true))
        throw Error(Kind::Io, "Table " + display + " is in use and cannot be replaced");
    paradox::writeTable(loc.dir, loc.fileName, data, display, sidecarFiles(loc.fileName, sidecar));
    removeStaleSidecar(loc.dir, loc.fileName, sidecar);
}

void Table::Open() {
    Impl& d = *d_;
    if (d.active) return;
    Location loc = locate(*session_, d.databaseName, d.tableName, d.type);
    if (!loc.exists) throw Error(Kind::NotFound, "Table " + d.tableName + " does not exist in " + loc.dir);
    const std::string path = loc.dir + "/" + loc.fileName;
    if (!d.lock.acquire(loc.dir, loc.fileName, d.exclusive, d.readOnly && !d.exclusive))
        throw Error(Kind::Io, d.exclusive ? "Table " + loc.fileName +
                                                " is open elsewhere and cannot be opened exclusively"
                                          : "Table " + loc.fileName + " is opened exclusively elsewhere");
    try {
        d.dataReplaced();
        if (d.uniDirectional) {
            if (loc.dbase)
                throw Error(Kind::Unsupported, "Table " + loc.fileName + ": dBase tables are read whole");
            if (!d.readOnly)
                throw Error(Kind::Invalid,
                            "Table " + loc.fileName + ": a uni-directional open must be read-only");
            d.data = TableData{};
            d.stream =
                std::make_unique<paradox::RecordStream>(path, session_->Passwords(), loc.fileName, d.data);
        } else {
            d.data = loc.dbase ? dbase::readTable(path, loc.fileName)
                               : paradox::readTable(path, session_->Passwords(), loc.fileName);
        }
    } catch (...) {
        d.lock.release();
        throw;
    }
    d.dir = loc.dir;
    d.fileName = loc.fileName;
    d.display = loc.fileName;
    d.dbase = loc.dbase;
    ::stat(path.c_str(), &d.seen);
    Sidecar sidecar = readSidecar(loc.dir, loc.fileName);
    d.primaryName = sidecar.primaryName;

    d.fieldDefs.Clear();
    d.required.assign(d.data.fields.size(), false);
    d.fields.clear();
    for (size_t i = 0; i < d.data.fields.size(); ++i) {
        paradox::Field& f = d.data.fields[i];
        if (!d.dbase) f.name = paradox::fromCodePage(f.name, d.data.codePage);
        int size = 0;
        if (f.code == paradox::pxAlpha || f.code == paradox::pxBytes || f.code == paradox::pxBCD)
            size = f.size;
        if (paradox::isBlobCode(f.code)) size = f.size - 10;
        bool req = false;
        for (const std::string& r : sidecar.required)
            if (sameName(r, f.name)) req = true;
        d.required[i] = req;
        d.fieldDefs.Add(f.name, paradox::fieldTypeOfCode(f.code), size, req);
        d.fields.push_back(std::unique_ptr<TField>(new TField(this, static_cast<int>(i))));
    }
    d.indexDefs.Clear();
    if (d.data.keyFields > 0) {
        std::string fields;
        for (int k = 0; k < d.data.keyFields; ++k)
            fields += (k ? ";" : "") + d.data.fields[static_cast<size_t>(k)].name;
        d.indexDefs.Add(d.primaryName, fields, {TIndexOption::ixPrimary, TIndexOption::ixUnique});
    }
    for (const auto& si : d.data.indexes) {
        std::string fields;
        for (size_t k = 0; k < si.fields.size(); ++k)
            fields += (k ? ";" : "") + d.data.fields[static_cast<size_t>(si.fields[k])].name;
        TIndexOptions o;
        if (si.caseInsensitive) o.insert(TIndexOption::ixCaseInsensitive);
        if (si.unique) o.insert(TIndexOption::ixUnique);
        if (si.descending) o.insert(TIndexOption::ixDescending);
        d.indexDefs.Add(si.name, fields, o);
    }
    d.active = true;
    d.dirty = false;
    d.lastWrite = {};  // the first change after opening is written at once
    d.state = TDataSetState::dsBrowse;
    d.current = nullptr;
    d.viewValid = d.secondaryValid = false;
    try {
        SetIndexName(d.indexName);
    } catch (...) {
        Close();
        throw;
    }
    First();
}

namespace {
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

void requireUnchanged(const Table::Impl& d) {
    struct stat now {};
    const std::string path = d.dir + "/" + d.fileName;
    if (::stat(path.c_str(), &now) != 0 || !sameFile(now, d.seen))
        throw Error(
            Kind::Io,
            "Table " + d.display +
                " was changed or removed by another program since it was opened; the changes made here "
                "were not written");
}

// Writes the table whole, as new files that replace the old ones.
void saveTable(Table::Impl& d) {
    requireUnchanged(d);
    d.image.reset();
    d.dirty = true;
    const std::string path = d.dir + "/" + d.fileName;
    if (d.dbase)
        dbase::writeTable(d.dir, d.fileName, d.data, d.primaryName, d.display);
    else
        d.image = paradox::writeTable(d.dir, d.fileName, d.data, d.display);
    ::stat(path.c_str(), &d.seen);
    d.dirty = false;
    if (d.image) {
        try {
            d.image->attach(d.dir);
        } catch (const Error&) {
            // The table is written; without its files open here, later changes write it whole.
            d.image.reset();
        }
    }
    d.lastWrite = std::chrono::steady_clock::now();
}

// A change that comes alone reaches the files at once. Changes that follow it closely (a program
// appending records in a loop) stay in the layout and are written together with the first change
// this long after the last write, or by FlushBuffers and Close: a run of posts into the same blocks
// then writes each block once instead of once per post.
constexpr auto kWriteBehind = std::chrono::milliseconds(250);

// Brings the files in line with a change already made to the records: in place when the layout
// can take it, else by writing the table whole. When that fails, 'undo' takes the change back and
// the files are written again from what is left, so that a failed change leaves no trace.
// 'inPlace' is bool(paradox::TableImage&), 'undo' void(): templates, so that a post builds no
// function objects on the heap.
template <typename InPlace, typename Undo>
void commitChange(Table::Impl& d, InPlace&& inPlace, Undo&& undo) {
    bool ours = false;  // from here on, changes to the files are this open's own
    try {
        requireUnchanged(d);
        ours = true;
        const auto now = std::chrono::steady_clock::now();
        const bool due = now - d.lastWrite >= kWriteBehind;
        if (d.image && !d.dirty) {
            d.dirty = true;
            if (inPlace(*d.image)) {
                if (due) {
                    d.image->flush();
                    d.lastWrite = now;
                    ::fstat(d.image->dbDescriptor(), &d.seen);
                }
                d.dirty = false;
                return;
            }
            d.dirty = false;
        }
        // Written whole (a dBase table, or a change the layout cannot take in place): at once when
        // due, else with a later change, so that a burst of such changes writes the table once.
        if (!due) {
            d.image.reset();
            d.dirty = true;
            return;
        }
        saveTable(d);
    } catch (...) {
        if (ours && d.image) ::fstat(d.image->dbDescriptor(), &d.seen);
        d.image.reset();
        undo();
        if (d.dirty) {
            try {
                saveTable(d);
            } catch (...) {
                // Close tries once more and reports it.
            }
        }
        throw;
    }
}

// Writes what has not reached the files yet and makes it durable. Should the blocks not go
// in place, the table is written whole from the records, which are all still here.
void writePending(Table::Impl& d) {
    if (d.image && !d.dirty) {
        // Blocks written over another program's changes would mix two tables.
        if (d.image->pending()) requireUnchanged(d);
        try {
            d.image->sync();
            d.lastWrite = std::chrono::steady_clock::now();
            ::fstat(d.image->dbDescriptor(), &d.seen);
            return;
        } catch (const Error&) {
            ::fstat(d.image->dbDescriptor(), &d.seen);
            d.image.reset();
            d.dirty = true;
        }
    }
    if (d.dirty) saveTable(d);
}
}  // namespace

void Table::Close() {
    Impl& d = *d_;
    if (!d.active) return;
    d.edit.reset();
    d.editing = nullptr;
    d.state = TDataSetState::dsInactive;
    struct Finish {
        Impl& d;
        ~Finish() {
            d.image.reset();
            d.active = false;
            d.lock.release();
            d.fields.clear();
            d.view.clear();
            d.secondaryOrder.clear();
            d.current = nullptr;
            d.stream.reset();
            d.data = TableData{};
            d.dataReplaced();
            d.eof = d.bof = true;
        }
    } finish{d};
    writePending(d);
}

void Table::Rewrite() {
    Impl& d = *d_;
    d.requireActive();
    if (d.readOnly || !d.exclusive)
        throw Error(Kind::Invalid, "Table " + d.name() + " must be open exclusively to be rewritten");
    if (d.state != TDataSetState::dsBrowse) Post();
    d.data.damagedIndex.clear();
    d.data.recordsLost = false;
    saveTable(d);
}

void Table::FlushBuffers() {
    Impl& d = *d_;
    d.requireActive();
    writePending(d);
}

bool Table::Active() const {
    return d_->active;
}
void Table::SetActive(bool active) {
    active ? Open() : Close();
}
void Table::SetReadOnly(bool readOnly) {
    requireClosed(*d_, "read-only mode");
    d_->readOnly = readOnly;
}
bool Table::ReadOnly() const {
    return d_->readOnly;
}
void Table::SetExclusive(bool exclusive) {
    requireClosed(*d_, "exclusive mode");
    d_->exclusive = exclusive;
}
bool Table::Exclusive() const {
    return d_->exclusive;
}
bool Table::Protected() const {
    if (d_->active) return d_->data.key != 0;
    Location loc = locate(*session_, d_->databaseName, d_->tableName, d_->type);
    if (!loc.exists || loc.dbase) return false;
    return paradox::readHeaderFacts(loc.dir + "/" + loc.fileName, loc.fileName).key != 0;
}
const std::string& Table::Warning() const {
    return d_->data.cut;
}
TDataSetState Table::State() const {
    return d_->state;
}

namespace {
void requireWritable(const Table::Impl& d) {
    d.requireActive();
    if (d.readOnly) throw Error(Kind::Invalid, "Table " + d.name() + " is open read-only");
    if (!d.data.damagedIndex.empty())
        throw Error(Kind::Corrupt, "Table " + d.name() + " cannot be changed: its index file " +
                                       d.data.damagedIndex + " is damaged");
    // Writing what could be read would make the lost records lost for good.
    if (d.data.recordsLost)
        throw Error(Kind::Corrupt, "Table " + d.name() + " can only be read: " + d.data.cut);
}
}  // namespace

void Table::Append() {
    Impl& d = *d_;
    requireWritable(d);
    if (d.state != TDataSetState::dsBrowse) Post();
    d.edit = d.data.blankRecord();
    d.editing = nullptr;
    d.state = TDataSetState::dsInsert;
}

void Table::Insert() {
    Append();
}

void Table::Edit() {
    Impl& d = *d_;
    requireWritable(d);
    if (d.state == TDataSetState::dsEdit || d.state == TDataSetState::dsInsert) return;
    if (!d.current) throw Error(Kind::Invalid, "Table " + d.name() + " has no current record to edit");
    d.edit = std::make_unique<Record>(*d.current);
    d.editing = d.current;
    d.state = TDataSetState::dsEdit;
}

void Table::Cancel() {
    Impl& d = *d_;
    if (d.state != TDataSetState::dsEdit && d.state != TDataSetState::dsInsert) return;
    d.edit.reset();
    d.editing = nullptr;
    d.state = TDataSetState::dsBrowse;
}

namespace {
int compareKey(const TableData& data, const Record& a, const Record& b) {
    return std::memcmp(a.raw.data(), b.raw.data(), static_cast<size_t>(data.keyWidth()));
}

std::vector<Record*>::iterator firstNotBelow(const paradox::SortOrder& under, std::vector<Record*>& order,
                                             const Record& key) {
    return std::lower_bound(order.begin(), order.end(), &key, [&](const Record* r, const Record* k) {
        return under.compare(r->raw, k->raw) < 0;
    });
}

}  // namespace

namespace {
// What a record gets and must have before it goes into the table: autoincrement values (counting
// on from 'autoInc') and a value in every required field.
void completeRecord(const Table::Impl& d, Record& rec, uint32_t& autoInc) {
    const TableData& data = d.data;
    for (const paradox::Field& fd : data.fields) {
        if (fd.code != paradox::pxAutoInc) continue;
        auto* p = reinterpret_cast<uint8_t*>(rec.raw.data()) + fd.offset;
        if (paradox::isBlank(p, 4)) {
            if (autoInc >= 0x7FFFFFFF)
                throw Error(Kind::Invalid,
                            "Table " + d.name() + ": field " + fd.name + " has run out of numbers");
            paradox::encodeInt32(p, static_cast<int32_t>(++autoInc));
        } else {
            int32_t v = paradox::decodeInt32(p);
            if (v > 0 && static_cast<uint32_t>(v) > autoInc) autoInc = static_cast<uint32_t>(v);
        }
    }
    for (size_t i = 0; i < data.fields.size(); ++i) {
        if (!d.required[i]) continue;
        const paradox::Field& fd = data.fields[i];
        bool blank =
            fd.blobSlot >= 0
                ? rec.blobs[static_cast<size_t>(fd.blobSlot)].empty()
                : paradox::isBlank(reinterpret_cast<const uint8_t*>(rec.raw.data()) + fd.offset, fd.width);
        if (blank)
            throw Error(Kind::Invalid, "Field " + fd.name + " of table " + d.name() + " must have a value");
    }
}
}  // namespace

void Table::Post() {
    Impl& d = *d_;
    d.requireActive();
    if (d.state != TDataSetState::dsEdit && d.state != TDataSetState::dsInsert) return;
    TableData& data = d.data;
    Record& rec = *d.edit;
    const bool inserting = d.state == TDataSetState::dsInsert;

    uint32_t autoInc = data.autoInc;
    completeRecord(d, rec, autoInc);
    auto& records = data.records;
    if (data.keyFields > 0) {
        auto it = std::lower_bound(
            records.begin(), records.end(), rec,
            [&](const std::unique_ptr<Record>& r, const Record& k) { return compareKey(data, *r, k) < 0; });
        if (it != records.end() && compareKey(data, **it, rec) == 0 && it->get() != d.editing)
            throw Error(Kind::Invalid,
                        "Key violation in table " + d.name() + ": index " +
                            (d.primaryName.empty() ? std::string("(primary)") : d.primaryName) +
                            " already holds this key");
    }
    if (!d.uniqueValid) {
        d.uniqueOrder.assign(data.indexes.size(), {});
        d.uniqueUnder.assign(data.indexes.size(), {});
        for (size_t x = 0; x < data.indexes.size(); ++x) {
            const auto& si = data.indexes[x];
            if (!si.unique) continue;
            const auto& under = d.uniqueUnder[x] = paradox::secondaryOrder(data, si, false);
            auto& order = d.uniqueOrder[x];
            order.reserve(records.size());
            for (const auto& r : records) order.push_back(r.get());
            std::stable_sort(order.begin(), order.end(), [&](const Record* a, const Record* b) {
                return under.compare(a->raw, b->raw) < 0;
            });
        }
        d.uniqueValid = true;
    }
    for (size_t x = 0; x < data.indexes.size(); ++x) {
        const auto& si = data.indexes[x];
        if (!si.unique) continue;
        auto& order = d.uniqueOrder[x];
        // Tables written elsewhere may already hold equal keys, so the whole run of them is looked at.
        const auto& under = d.uniqueUnder[x];
        for (auto it = firstNotBelow(under, order, rec);
             it != order.end() && under.compare((*it)->raw, rec.raw) == 0; ++it)
            if (*it != d.editing)
                throw Error(Kind::Invalid, "Key violation in table " + d.name() + ": index " + si.name +
                                               " already holds this key");
    }

    const uint32_t autoIncBefore = data.autoInc;
    data.autoInc = autoInc;
    // Should the bookkeeping below fail halfway, the orders are rebuilt on the next Post.
    d.uniqueValid = false;
    if (!inserting) {
        for (size_t x = 0; x < data.indexes.size(); ++x) {
            if (!data.indexes[x].unique) continue;
            auto& order = d.uniqueOrder[x];
            auto it = firstNotBelow(d.uniqueUnder[x], order, *d.editing);
            while (it != order.end() && *it != d.editing) ++it;
            if (it != order.end()) order.erase(it);
        }
    }
    auto placeByKey = [&](std::unique_ptr<Record> owned) {
        auto pos = std::upper_bound(
            records.begin(), records.end(), *owned,
            [&](const Record& k, const std::unique_ptr<Record>& r) { return compareKey(data, k, *r) < 0; });
        records.insert(pos, std::move(owned));
    };
    auto ordinalOf = [&](const Record* r) {
        return static_cast<size_t>(
            std::find_if(records.begin(), records.end(), [&](const auto& p) { return p.get() == r; }) -
            records.begin());
    };
    Record* target;
    if (inserting) {
        auto owned = std::move(d.edit);
        target = owned.get();
        if (data.keyFields > 0)
            placeByKey(std::move(owned));
        else
            records.push_back(std::move(owned));
        // A record the files did not take stays in the edit buffer, to be corrected or cancelled.
        commitChange(
            d,
            [&](paradox::TableImage& image) {
                image.inserted(*target);
                return true;
            },
            [&] {
                auto it = records.begin() + static_cast<long>(ordinalOf(target));
                d.edit = std::move(*it);
                records.erase(it);
                data.autoInc = autoIncBefore;
            });
    } else {
        target = d.editing;
        // Only a table without key finds the record in its files by its place.
        const size_t ordinal = data.keyFields > 0 ? 0 : ordinalOf(target);
        const Record before = *target;
        bool keyMoved = data.keyFields > 0 && compareKey(data, *target, rec) != 0;
        *target = std::move(rec);
        auto move = [&] {
            auto it = records.begin() + static_cast<long>(ordinalOf(target));
            auto owned = std::move(*it);
            records.erase(it);
            placeByKey(std::move(owned));
        };
        if (keyMoved) move();
        commitChange(
            d, [&](paradox::TableImage& image) { return image.replaced(ordinal, before, *target); },
            [&] {
                d.edit = std::make_unique<Record>(*target);
                *target = before;
                if (keyMoved) move();
                data.autoInc = autoIncBefore;
            });
    }
    for (size_t x = 0; x < data.indexes.size(); ++x) {
        const auto& si = data.indexes[x];
        if (!si.unique) continue;
        auto& order = d.uniqueOrder[x];
        const auto& under = d.uniqueUnder[x];
        auto it = std::upper_bound(
            order.begin(), order.end(), static_cast<const Record*>(target),
            [&](const Record* k, const Record* r) { return under.compare(k->raw, r->raw) < 0; });
        order.insert(it, target);
    }
    d.uniqueValid = true;
    d.edit.reset();
    d.editing = nullptr;
    d.state = TDataSetState::dsBrowse;
    d.current = target;
    d.eof = d.bof = false;
    d.changed();
    for (Table* detail : d.details)
        if (detail->Active()) detail->First();
}

int Table::AppendStreamed(const std::function<bool(Table&)>& next) {
    Impl& d = *d_;
    requireClosed(d, "the records");
    const bool wasExclusive = d.exclusive;
    d.exclusive = true;
    try {
        Open();
    } catch (...) {
        d.exclusive = wasExclusive;
        throw;
    }
    int count = 0;
    try {
        if (!d.dbase)
            throw Error(Kind::Unsupported, "Table " + d.name() + ": only dBase tables are written streamed");
        if (!d.data.records.empty()) throw Error(Kind::Invalid, "Table " + d.name() + " is not empty");
        dbase::DbfWriter writer(d.dir, d.fileName, d.data, d.primaryName, d.display);
        uint32_t autoInc = d.data.autoInc;
        for (;;) {
            Append();
            if (!next(*this)) break;
            completeRecord(d, *d.edit, autoInc);
            writer.add(*d.edit);
            ++count;
            Cancel();  // the record is in the writer's files; the table never holds it
        }
        d.data.autoInc = autoInc;
        writer.commit();
    } catch (...) {
        Cancel();
        Close();
        d.exclusive = wasExclusive;
        throw;
    }
    // The records are in the files only; this open never held them, so it has nothing to save.
    Cancel();
    Close();
    d.exclusive = wasExclusive;
    return count;
}

void Table::Delete() {
    Impl& d = *d_;
    requireWritable(d);
    if (d.state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    Cancel();
    if (!d.current) throw Error(Kind::Invalid, "Table " + d.name() + " has no current record to delete");
    Record* gone = d.current;
    Next();
    Record* next = d.eof && d.current == gone ? nullptr : d.current;
    auto& records = d.data.records;
    auto it = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.get() == gone; });
    if (it == records.end()) return;
    const auto ordinal = static_cast<size_t>(it - records.begin());
    std::unique_ptr<Record> owned = std::move(*it);
    records.erase(it);
    d.dataReplaced();
    d.changed();
    commitChange(
        d, [&](paradox::TableImage& image) { return image.erased(ordinal, *owned); },
        [&] {
            records.insert(records.begin() + static_cast<long>(ordinal), std::move(owned));
            d.current = gone;
        });
    d.current = next;
    if (!next) Last();
}

int Table::FieldCount() const {
    return static_cast<int>(d_->fields.size());
}

TField& Table::Fields(int index) {
    d_->requireActive();
    if (index < 0 || index >= FieldCount())
        throw Error(Kind::NotFound,
                    "Table " + d_->name() + " has no field number " + std::to_string(index + 1));
    return *d_->fields[static_cast<size_t>(index)];
}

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

// ---- navigation ------------------------------------------------------------------------------

namespace {
void buildView(Table& table, Table::Impl& d) {
    if (d.viewValid) return;
    TableData& data = d.data;
    std::vector<Record*> base;
    if (d.activeIndex < 0) {
        base.reserve(data.records.size());
        for (const auto& r : data.records) base.push_back(r.get());
    } else {
        if (!d.secondaryValid) {
            const auto& si = data.indexes[static_cast<size_t>(d.activeIndex)];
            d.secondaryOrder.clear();
            d.secondaryOrder.reserve(data.records.size());
            for (size_t i : paradox::indexOrder(data, si)) d.secondaryOrder.push_back(data.records[i].get());
            d.secondaryValid = true;
        }
        base = d.secondaryOrder;
    }
    Table* master = d.master;
    std::vector<std::string> names = splitFieldList(d.masterFields);
    if (master && master->Active() && !names.empty()) {
        // Values of the master's link fields, encoded as the detail's leading key fields.
        auto probe = data.blankRecord();
        if (static_cast<int>(names.size()) > static_cast<int>(data.fields.size()))
            throw Error(Kind::Invalid, "Table " + d.name() + ": more master fields than fields");
        bool masterEmpty = !Table::Impl::hasRecord(*master);
        std::vector<int> cols;
        if (!masterEmpty) {
            const auto savedState = d.state;
            auto savedEdit = std::move(d.edit);
            d.edit = std::move(probe);
            d.state = TDataSetState::dsInsert;
            try {
                for (size_t k = 0; k < names.size(); ++k) {
                    TField& src = master->FieldByName(names[k]);
                    int col = data.keyFields > static_cast<int>(k) ? static_cast<int>(k) : -1;
                    if (col < 0)
                        throw Error(Kind::Invalid,
                                    "Table " + d.name() + ": master fields exceed the primary key");
                    TField& dst = table.Fields(col);
                    if (src.IsNull())
                        dst.Clear();
                    else
                        dst.SetAsString(src.AsString());
                    cols.push_back(col);
                }
            } catch (...) {
                probe = std::move(d.edit);
                d.edit = std::move(savedEdit);
                d.state = savedState;
                throw;
            }
            probe = std::move(d.edit);
            d.edit = std::move(savedEdit);
            d.state = savedState;
        }
        std::vector<Record*> kept;
        if (!masterEmpty) {
            size_t width = 0;
            for (int c : cols) width += static_cast<size_t>(data.fields[static_cast<size_t>(c)].width);
            for (Record* r : base)
                if (std::memcmp(r->raw.data(), probe->raw.data(), width) == 0) kept.push_back(r);
        }
        base = std::move(kept);
    }
    d.view = std::move(base);
    d.viewValid = true;
}

bool accepts(Table& table, Table::Impl& d, Record* r) {
    if (!d.filtered || !d.filter) return true;
    d.filterRecord = r;
    struct Reset {
        Table::Impl& d;
        ~Reset() { d.filterRecord = nullptr; }
    } reset{d};
    return d.filter(table);
}

long positionOf(Table::Impl& d) {
    if (!d.current) return -1;
    if (d.pos >= 0 && static_cast<size_t>(d.pos) < d.view.size() &&
        d.view[static_cast<size_t>(d.pos)] == d.current)
        return d.pos;
    auto it = std::find(d.view.begin(), d.view.end(), d.current);
    d.pos = it == d.view.end() ? -1 : static_cast<long>(it - d.view.begin());
    return d.pos;
}

void notifyDetails(Table::Impl& d) {
    for (Table* detail : d.details)
        if (detail->Active()) detail->First();
}

void leaveEditing(Table& t, Table::Impl& d) {
    if (d.state == TDataSetState::dsEdit || d.state == TDataSetState::dsInsert) t.Post();
}
}  // namespace

namespace {
constexpr size_t kStreamChunk = 512;

void requireBothWays(const Table::Impl& d, const char* what) {
    if (d.stream)
        throw Error(Kind::Unsupported,
                    std::string(what) + " is not possible in the uni-directional open of table " + d.name());
}

// The next records of a uni-directional open in place of the ones it holds; false (and the old
// ones kept) at the end. Only records in key order can be walked this way.
bool takeChunk(Table::Impl& d) {
    std::vector<std::unique_ptr<Record>> fresh;
    if (!d.stream->next(fresh, kStreamChunk)) return false;
    const size_t kw = static_cast<size_t>(d.data.keyWidth());
    if (kw > 0) {
        for (const auto& r : fresh) {
            std::string key = r->raw.substr(0, kw);
            if (key < d.streamLastKey)
                throw Error(Kind::Unsupported, "Table " + d.name() +
                                                   ": its records are not stored in key order, so it "
                                                   "cannot be read uni-directionally");
            d.streamLastKey = std::move(key);
        }
    }
    d.data.records = std::move(fresh);
    d.current = nullptr;
    d.pos = -1;
    d.secondaryValid = false;
    d.dataReplaced();
    return true;
}

// Makes the first record from place 'from' of the view on that the filter and master range accept
// the current one; false when there is none. A uni-directional open goes on with the next blocks,
// however many of them hold no such record; the last record stays readable at the end, as in
// any open.
bool seekAccepted(Table& t, Table::Impl& d, size_t from) {
    for (;; from = 0) {
        for (size_t i = from; i < d.view.size(); ++i)
            if (accepts(t, d, d.view[i])) {
                d.current = d.view[i];
                d.pos = static_cast<long>(i);
                return true;
            }
        if (!d.stream || !takeChunk(d)) return false;
        d.viewValid = false;
        buildView(t, d);
    }
}
}  // namespace

void Table::First() {
    Impl& d = *d_;
    d.requireActive();
    leaveEditing(*this, d);
    if (d.stream) {
        d.stream->restart();
        d.streamLastKey.clear();
        d.data.records.clear();
        takeChunk(d);
    }
    d.viewValid = false;
    buildView(*this, d);
    d.current = nullptr;
    d.bof = true;
    d.eof = !seekAccepted(*this, d, 0);
    notifyDetails(d);
}

void Table::Next() {
    Impl& d = *d_;
    d.requireActive();
    leaveEditing(*this, d);
    buildView(*this, d);
    long pos = positionOf(d);
    if (pos < 0 && d.current) {
        First();
        return;
    }
    if (seekAccepted(*this, d, static_cast<size_t>(pos + 1))) {
        d.bof = false;
        notifyDetails(d);
        return;
    }
    d.eof = true;
}

void Table::Prior() {
    Impl& d = *d_;
    d.requireActive();
    requireBothWays(d, "Prior");
    leaveEditing(*this, d);
    buildView(*this, d);
    long pos = positionOf(d);
    for (long i = pos - 1; i >= 0; --i)
        if (accepts(*this, d, d.view[static_cast<size_t>(i)])) {
            d.current = d.view[static_cast<size_t>(i)];
            d.pos = i;
            d.eof = false;
            notifyDetails(d);
            return;
        }
    d.bof = true;
}

void Table::Last() {
    Impl& d = *d_;
    d.requireActive();
    requireBothWays(d, "Last");
    leaveEditing(*this, d);
    d.viewValid = false;
    buildView(*this, d);
    d.current = nullptr;
    d.bof = d.eof = true;
    for (auto it = d.view.rbegin(); it != d.view.rend(); ++it)
        if (accepts(*this, d, *it)) {
            d.current = *it;
            d.pos = static_cast<long>(d.view.rend() - it) - 1;
            d.bof = false;
            break;
        }
    notifyDetails(d);
}

bool Table::Eof() const {
    return !d_->active || d_->eof;
}
bool Table::Bof() const {
    return !d_->active || d_->bof;
}
int Table::RecordCount() const {
    if (!d_->active) return 0;
    return static_cast<int>(d_->stream ? d_->stream->recordCount() : d_->data.records.size());
}

void Table::SetUniDirectional(bool on) {
    requireClosed(*d_, "the direction");
    d_->uniDirectional = on;
}
bool Table::UniDirectional() const {
    return d_->uniDirectional;
}

void Table::SetIndexName(std::string name) {
    Impl& d = *d_;
    if (!d.active) {
        d.indexName = std::move(name);
        return;
    }
    int found = -2;
    if (name.empty() || (!d.primaryName.empty() && sameName(name, d.primaryName))) found = -1;
    for (size_t i = 0; i < d.data.indexes.size() && found == -2; ++i)
        if (d.data.indexes[i].name == name) found = static_cast<int>(i);
    for (size_t i = 0; i < d.data.indexes.size() && found == -2; ++i)
        if (sameName(d.data.indexes[i].name, name)) found = static_cast<int>(i);
    if (found == -2) throw Error(Kind::NotFound, "Table " + d.name() + " has no index " + name);
    if (found >= 0) requireBothWays(d, ("The order of index " + name).c_str());
    d.indexName = std::move(name);
    d.activeIndex = found;
    d.viewValid = d.secondaryValid = false;
    if (d.state == TDataSetState::dsBrowse) First();
}
const std::string& Table::IndexName() const {
    return d_->indexName;
}

void Table::SetOnFilterRecord(FilterRecordEvent callback) {
    d_->filter = std::move(callback);
    if (d_->active && d_->filtered) First();
}
void Table::SetFiltered(bool on) {
    d_->filtered = on;
    if (d_->active && d_->state == TDataSetState::dsBrowse) First();
}
bool Table::Filtered() const {
    return d_->filtered;
}

void Table::SetMasterSource(Table* master) {
    Impl& d = *d_;
    if (master == this) throw Error(Kind::Invalid, "A table cannot be its own master");
    if (d.master) std::erase(d.master->d_->details, this);
    d.master = master;
    if (master) master->d_->details.push_back(this);
    d.viewValid = false;
    if (d.active && d.state == TDataSetState::dsBrowse) First();
}
Table* Table::MasterSource() const {
    return d_->master;
}
void Table::SetMasterFields(std::string fields) {
    d_->masterFields = std::move(fields);
    d_->viewValid = false;
    if (d_->active && d_->state == TDataSetState::dsBrowse) First();
}
const std::string& Table::MasterFields() const {
    return d_->masterFields;
}

DatabaseHandle Table::DBHandle() const {
    d_->requireActive();
    return DatabaseHandle{d_->dir, session_};
}

// ---- restructure -------------------------------------------------------------------------------

void DbiDoRestructure(const DatabaseHandle& db, const CRTblDesc& desc) {
    if (!desc.szTblType.empty() && upperAscii(desc.szTblType) != "PARADOX")
        throw Error(Kind::Unsupported,
                    "Restructure of " + desc.szTblName + ": only Paradox tables can be protected");
    Session& session = db.session ? *db.session : Session::Default();
    Location loc = locate(session, db.directory, desc.szTblName, TTableType::ttDefault);
    if (loc.dbase)
        throw Error(Kind::Unsupported,
                    "Restructure of " + desc.szTblName + ": only Paradox tables can be protected");
    if (!loc.exists) throw Error(Kind::NotFound, "Table " + desc.szTblName + " does not exist in " + loc.dir);
    std::string ansi;
    if (desc.bProtected) {
        ansi = paradox::toCodePage(desc.szPassword, 1252, "Password");
        if (ansi.empty())
            throw Error(Kind::Invalid,
                        "Table " + loc.fileName + ": an empty password cannot protect a table");
        if (ansi.size() > 31)
            throw Error(Kind::Invalid, "Table " + loc.fileName + ": a password has at most 31 characters");
    }
    FileLock lock;
    if (!lock.acquire(loc.dir, loc.fileName, true))
        throw Error(Kind::Io, "Table " + loc.fileName + " is in use and cannot be restructured");
    std::vector<std::string> passwords = session.Passwords();
    if (desc.bProtected) passwords.push_back(desc.szPassword);
    TableData data = paradox::readTable(loc.dir + "/" + loc.fileName, passwords, loc.fileName);
    if (desc.bProtected) data.key = paradox::passwordChecksum(ansi);
    paradox::writeTable(loc.dir, loc.fileName, data, loc.fileName);
}

}  // namespace talvik
