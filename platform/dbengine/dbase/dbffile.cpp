/*
 * Reads and writes dBase tables of levels 3, 4, 5 and 7, and maps the engine's field definitions
 * onto dBase fields. readTable parses a .DBF header and its field descriptors, decodes every
 * undeleted record into a TableData, pulls memo text from the .DBT and takes the primary key from
 * the .MDX. DbfWriter streams a table out: its constructor writes the header at once, add()
 * appends one record and its memos, and commit() patches the counts, builds the index and hands
 * every temporary file to replacePrepared in one batch. defineTable and fieldFor decide the stored
 * layout of a new table, and storedNames gives the stored names.
 */
#include "platform/dbengine/dbase/dbffile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>

#include "platform/core/error.h"
#include "platform/dbengine/core/codec.h"
#include "platform/dbengine/dbase/mdx.h"
#include "platform/dbengine/filenames.h"

namespace talvik::dbase {

using dbfiles::baseName;
using dbfiles::corrupt;
using dbfiles::extensionOf;
using dbfiles::readFile;
using dbfiles::upperAscii;

using Bytes = std::vector<uint8_t>;
using Kind = Error::Kind;

namespace {

// The records in the order of their key, as the engine holds a keyed table.
void sortByKey(TableData& d) {
    // stable_sort keeps records with equal keys in the order they were read.
    std::stable_sort(d.records.begin(), d.records.end(),
                     [&d](const auto& a, const auto& b) { return d.compareKeys(*a, *b) < 0; });
}

// A number as the shortest text that reads back as it, for messages.
std::string shortest(double v) {
    char buf[32];
    // to_chars without a format gives the shortest text that parses back to the same double, and
    // 32 bytes hold any such text.
    const auto written = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, written.ptr);
}

// This is the size of every .DBT block the writer makes; readMemo also falls back to it when a
// file's own block size is unusable.
constexpr int kDbtBlock = 512;
constexpr uint8_t kLdidAnsi = 0x57;  // DBWINUS0, code page 1252
constexpr const char* kDriverName = "DBWINUS0";

Field make(const std::string& name, uint8_t code, uint8_t size, char type, int length, int decimals) {
    Field f;
    f.name = name;
    f.code = code;
    f.size = size;
    f.dbType = type;
    f.dbLength = length;
    f.dbDecimals = decimals;
    return f;
}

// In-memory field for a stored dBase field.
Field fieldOfStored(const std::string& name, char type, int length, int decimals,
                    const std::string& display) {
    // Fixed-size types take the length of their in-memory form, whatever the descriptor says;
    // readTable then refuses a descriptor whose length differs.
    switch (type) {
        case 'C':
            if (length < 1 || length > 255)
                corrupt(display, "character field " + name + " of length " + std::to_string(length));
            return make(name, pxAlpha, static_cast<uint8_t>(length), type, length, decimals);
        case 'N':
        case 'F':
            if (length < 1 || length > 32)
                corrupt(display, "numeric field " + name + " of length " + std::to_string(length));
            // Up to nine characters with no decimals always fit an int32 (at most 999999999), so
            // such a field is held as pxLong; an 'N' field of 11,0 becomes pxNumber.
            if (decimals == 0 && length <= 9) return make(name, pxLong, 4, type, length, 0);
            return make(name, pxNumber, 8, type, length, decimals);
        case 'L':
            return make(name, pxLogical, 1, type, 1, 0);
        case 'D':
            return make(name, pxDate, 4, type, 8, 0);
        case 'M':
            return make(name, pxMemo, 10, type, 10, 0);
        case 'B':
            return make(name, pxBlob, 10, type, 10, 0);
        case 'G':
            return make(name, pxOle, 10, type, 10, 0);
        case 'I':
            return make(name, pxLong, 4, type, 4, 0);
        case '+':
            return make(name, pxAutoInc, 4, type, 4, 0);
        case 'O':
            return make(name, pxNumber, 8, type, 8, 0);
        case '@':
            return make(name, pxTimestamp, 8, type, 8, 0);
        default:
            corrupt(display, std::string("field ") + name + " has unknown type '" + type + "'");
    }
}

// Only the space character is trimmed. A cell of nothing but spaces gives an empty string, which
// the callers treat as a blank value.
std::string trimSpaces(std::string_view s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

// ---- memo files ----------------------------------------------------------------------------

std::string readMemo(const Bytes& dbt, bool dbase3, uint32_t block, const std::string& display) {
    if (dbt.empty()) corrupt(display, "the memo file (.DBT) is missing");
    // Levels above 3 keep their block size as a 16-bit little-endian value at bytes 20-21. Only a
    // multiple of 64, from 64 up, is taken; anything else leaves 512.
    size_t blockSize = kDbtBlock;
    if (!dbase3 && dbt.size() >= 22) {
        uint16_t bs = static_cast<uint16_t>(dbt[20] | (dbt[21] << 8));
        if (bs >= 64 && bs % 64 == 0) blockSize = bs;
    }
    // Block 0 is the file's header, so a pointer of 0 never names a memo. For example, block 3
    // with 512-byte blocks starts at offset 1536.
    const size_t at = static_cast<size_t>(block) * blockSize;
    if (block == 0 || at >= dbt.size()) corrupt(display, "a memo points outside the memo file");
    // dBase III memos carry no length: the text runs to the first pair of 0x1A bytes. So "hi"
    // followed by 1A 1A at offset 512 gives an end of 514 and a two-byte string.
    if (dbase3) {
        size_t end = at;
        while (end + 1 < dbt.size() && !(dbt[end] == 0x1A && dbt[end + 1] == 0x1A)) ++end;
        if (end + 1 >= dbt.size()) corrupt(display, "a memo has no end mark");
        return std::string(reinterpret_cast<const char*>(dbt.data() + at), end - at);
    }
    // Other levels start each memo with FF FF 08 00 and a 32-bit length that counts those 8 header
    // bytes, so the text is len - 8 bytes long.
    if (at + 8 > dbt.size() || dbt[at] != 0xFF || dbt[at + 1] != 0xFF || dbt[at + 2] != 0x08 ||
        dbt[at + 3] != 0x00)
        corrupt(display, "a memo block has no header");
    uint32_t len = getLE32(dbt.data() + at + 4);
    if (len < 8 || at + len > dbt.size()) corrupt(display, "a memo has a bad length");
    return std::string(reinterpret_cast<const char*>(dbt.data() + at + 8), len - 8);
}

}  // namespace

// Derives the stored name of each field. ASCII letters, digits and '_' are kept in upper case, and
// every other character becomes '_'. A name that does not start with a letter gets an 'F' in front
// ("1st" becomes "F1ST"). The result is cut to 10 characters, or to 31 from level 7 on.
std::vector<std::string> storedNames(const TFieldDefs& defs, int level) {
    const size_t maxLen = level >= 7 ? 31 : 10;
    std::vector<std::string> out;
    std::set<std::string> used;
    for (const TFieldDef& def : defs) {
        std::string n;
        for (char c : upperAscii(def.Name)) {
            if ((static_cast<uint8_t>(c) & 0xC0) == 0x80) continue;  // one '_' for a whole UTF-8 character
            bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
            n += ok ? c : '_';
        }
        if (n.empty() || !(n[0] >= 'A' && n[0] <= 'Z')) n = "F" + n;
        if (n.size() > maxLen) n.resize(maxLen);
        std::string candidate = n;
        // A clash is solved by replacing the tail with a counter. Two names that are both cut to
        // "CUSTOMERNA" give "CUSTOMERNA" and then "CUSTOMERN1", and a third gives "CUSTOMERN2";
        // each candidate is checked against every name already handed out.
        for (int k = 1; used.count(candidate); ++k) {
            std::string suffix = std::to_string(k);
            candidate = n.substr(0, maxLen - suffix.size()) + suffix;
        }
        used.insert(candidate);
        out.push_back(candidate);
    }
    return out;
}

// Chooses a new field's dBase type, length and decimals, and its in-memory form. Every stored
// length chosen here is the one fieldOfStored requires for that type.
Field fieldFor(const TFieldDef& def, int level, const std::string& name, const std::string& display) {
    using enum TFieldType;
    // What a level cannot hold as such goes where it keeps every byte: long text and pictures
    // into the memo file (pxBlob keeps binary content as it is), times as text.
    const bool binaries = level >= 5;
    switch (def.DataType) {
        case ftString:
            if (def.Size < 1 || def.Size > 255)
                throw Error(Kind::Invalid,
                            "Table " + display + ": field " + def.Name + " needs a size of 1 to 255");
            // A size of 255 goes to the memo file rather than to a 255-character field; sizes 1 to
            // 254 stay 'C'.
            if (def.Size > 254) return make(name, pxMemo, 10, 'M', 10, 0);
            return make(name, pxAlpha, static_cast<uint8_t>(def.Size), 'C', def.Size, 0);
        case ftSmallint:
        case ftWord:
            // Six characters hold any smallint ("-32768") or word ("65535"). With no decimals and
            // at most nine characters, the field reads back as pxLong.
            return make(name, pxLong, 4, 'N', 6, 0);
        case ftInteger:
            // Below level 7 an integer is text of eleven characters, enough for "-2147483648". It
            // reads back as pxNumber because it is longer than nine characters.
            return level >= 7 ? make(name, pxLong, 4, 'I', 4, 0) : make(name, pxNumber, 8, 'N', 11, 0);
        case ftAutoInc:
            return level >= 7 ? make(name, pxAutoInc, 4, '+', 4, 0) : make(name, pxNumber, 8, 'N', 11, 0);
        case ftBoolean:
            return make(name, pxLogical, 1, 'L', 1, 0);
        // Below level 7 a float is text: as many decimals as leave nine places before the point
        // (F where the level has it). A value those places cannot hold exactly is refused.
        case ftFloat:
            // In 'N' 19,9 and 'F' 20,10, the decimals and the point take 10 and 11 characters,
            // which leaves nine for the sign and the integer digits.
            if (level >= 7) return make(name, pxNumber, 8, 'O', 8, 0);
            return level == 3 ? make(name, pxNumber, 8, 'N', 19, 9) : make(name, pxNumber, 8, 'F', 20, 10);
        case ftCurrency:
            return make(name, pxNumber, 8, 'N', level == 3 ? 19 : 20, 4);
        case ftBCD: {
            // The BCD size is taken as the number of decimals, held between 0 and 15.
            int dec = std::clamp(def.Size, 0, 15);
            return make(name, pxNumber, 8, 'N', level == 3 ? 19 : 20, dec);
        }
        case ftDate:
            return make(name, pxDate, 4, 'D', 8, 0);
        // "HH:MM:SS.mmm", the form the table component reads a time from text in.
        case ftTime:
            return make(name, pxAlpha, 12, 'C', 12, 0);
        // Below level 7 a timestamp is kept as text, the way the engine of the suite did it.
        case ftDateTime:
            return level >= 7 ? make(name, pxTimestamp, 8, '@', 8, 0) : make(name, pxAlpha, 30, 'C', 30, 0);
        case ftMemo:
        case ftFmtMemo:
            return make(name, pxMemo, 10, 'M', 10, 0);
        case ftBlob:
        case ftBytes:
            // Levels 3 and 4 have no 'B' or 'G' type, so binary content is put in an 'M' field
            // there.
            return make(name, pxBlob, 10, binaries ? 'B' : 'M', 10, 0);
        case ftGraphic:
        case ftParadoxOle:
            return binaries ? make(name, pxOle, 10, 'G', 10, 0) : make(name, pxBlob, 10, 'M', 10, 0);
        default:
            throw Error(Kind::Unsupported, "Table " + display + ": dBase tables cannot hold field " +
                                               def.Name + " of type " + fieldTypeName(def.DataType));
    }
}

// Returns the table's .DBT and .MDX files as filesOfTable finds them in 'dir'. readTable reads
// them, and commit passes them as the old companions of a save.
std::vector<std::string> companionFiles(const std::string& dir, const std::string& dbfFileName) {
    return dbfiles::filesOfTable(dir, dbfFileName,
                                 [](const std::string& ext) { return ext == "DBT" || ext == "MDX"; });
}

TableData readTable(const std::string& dbfPath, const std::string& display) {
    Bytes f;
    if (!readFile(dbfPath, f)) throw Error(Kind::NotFound, "Table " + display + " does not exist");
    // 33 bytes is the 32-byte header plus the descriptor terminator, the least a table can have.
    if (f.size() < 33) corrupt(display, "the file is shorter than its header");
    const uint8_t version = f[0];
    // The low three bits of the version byte are 3 for levels 3 to 5 and 4 for level 7.
    const bool level7 = (version & 0x07) == 4;
    if ((version & 0x07) != 3 && !level7) corrupt(display, "not a dBase table");
    const uint32_t count = getLE32(f.data() + 4);
    const uint16_t headerLen = getLE16(f.data() + 8);
    const uint16_t recordLen = getLE16(f.data() + 10);
    const size_t descStart = level7 ? 68 : 32, descSize = level7 ? 48 : 32;
    if (headerLen > f.size() || headerLen < descStart + 1 || recordLen < 1)
        corrupt(display, "bad header or record length");
    // This is computed in 64 bits because a 32-bit record count times a record length can exceed
    // 32 bits.
    if (static_cast<uint64_t>(headerLen) + static_cast<uint64_t>(count) * recordLen > f.size())
        corrupt(display, "the file is shorter than its records");
    TableData d;
    // Level 3 is told from level 4 by a memo version of 0x83, or by a plain 0x03 with no language
    // driver at byte 29, which is how DbfWriter writes each of them. A level-5 table is written
    // with a level-4 header and is only recognised below, through B or G fields.
    d.level = level7 ? 7 : (version == 0x83 || (version == 0x03 && f[29] == 0)) ? 3 : 4;
    d.codePage = 1252;
    std::vector<int> positions;
    int pos = 1;
    // Descriptors run until the 0x0D terminator, or until the next one would not fit inside the
    // header. Names end at their first NUL or fill 11 bytes (32 at level 7).
    for (size_t at = descStart; at + descSize <= headerLen && f[at] != 0x0D; at += descSize) {
        const size_t nameLen = level7 ? 32 : 11;
        std::string name(reinterpret_cast<const char*>(f.data() + at),
                         strnlen(reinterpret_cast<const char*>(f.data() + at), nameLen));
        char type = static_cast<char>(f[at + (level7 ? 32 : 11)]);
        int length = f[at + (level7 ? 33 : 16)];
        int decimals = f[at + (level7 ? 34 : 17)];
        if (type == 'C' && !level7)
            length |= decimals << 8;  // long character fields keep the high byte there
        // A 'C' field's decimal byte held its high length byte, so it is cleared. For example, a
        // length byte of 0x2C and a decimal byte of 0x01 give 300 and no decimals.
        if (type == 'C' && !level7) decimals = 0;
        if (length == 0) corrupt(display, "field " + name + " has length 0");
        Field fd = fieldOfStored(fromCodePage(name, 1252), type, length, decimals, display);
        // The record is read by the length each type takes: a descriptor that says otherwise would
        // send the last record's cells past the end of the file.
        if (fd.dbLength != length)
            corrupt(display, "field " + name + " of type '" + std::string(1, type) + "' has length " +
                                 std::to_string(length) + " (it takes " + std::to_string(fd.dbLength) + ")");
        // The descriptor holds the next value to hand out, while autoInc keeps the last one used:
        // a stored 6 gives 5, and DbfWriter writes 6 back. A stored 0 is taken as 1, so the
        // subtraction cannot wrap.
        if (type == '+') d.autoInc = std::max<uint32_t>(getLE32(f.data() + at + 42), 1) - 1;
        // Binary and OLE fields come with level 5; a level-4 header is all the file has to say.
        if (d.level == 4 && (type == 'B' || type == 'G')) d.level = 5;
        d.fields.push_back(fd);
        // These are each field's byte offsets in a record. Byte 0 is the deletion flag, so the
        // first field starts at 1, and the sum must end at recordLen.
        positions.push_back(pos);
        pos += length;
    }
    if (d.fields.empty()) corrupt(display, "no fields");
    if (pos != recordLen) corrupt(display, "record length does not match the fields");
    // layout() runs once all fields are in, before blankRecord builds any record.
    d.layout();

    const auto [scan, fileName] = dbfiles::splitPath(dbfPath);
    // A table without memo fields needs no .DBT; a missing one is reported only when a memo is
    // actually read.
    Bytes dbt, mdx;
    for (const std::string& c : companionFiles(scan, fileName)) {
        const std::string ext = upperAscii(extensionOf(c));
        if (ext == "DBT") readFile(scan + "/" + c, dbt);
        if (ext == "MDX") readFile(scan + "/" + c, mdx);
    }
    const bool dbase3 = d.level == 3;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* rec = f.data() + headerLen + static_cast<size_t>(i) * recordLen;
        if (rec[0] == '*') continue;  // deleted
        auto r = d.blankRecord();
        for (size_t k = 0; k < d.fields.size(); ++k) {
            const Field& fd = d.fields[k];
            std::string_view cell(reinterpret_cast<const char*>(rec + positions[k]),
                                  static_cast<size_t>(fd.dbLength));
            uint8_t* out = reinterpret_cast<uint8_t*>(r->raw.data()) + fd.offset;
            const std::string text = trimSpaces(cell);
            switch (fd.dbType) {
                case 'C': {
                    std::string t(cell);
                    while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
                    std::memcpy(out, t.data(), std::min(t.size(), static_cast<size_t>(fd.width)));
                    break;
                }
                case 'N':
                case 'F': {
                    if (text.empty()) break;
                    char* end = nullptr;
                    double v = std::strtod(text.c_str(), &end);
                    if (end == text.c_str() || *end != '\0' || !std::isfinite(v))
                        corrupt(display, "field " + fd.name + " holds \"" + text + "\"");
                    // A pxLong field takes values from -2147483647 to 2147483647, and the
                    // conversion truncates any fraction toward zero.
                    if (fd.code == pxLong) {
                        if (v <= -2147483648.0 || v > 2147483647.0)
                            corrupt(display, "field " + fd.name + " is out of range");
                        encodeInt32(out, static_cast<int32_t>(v));
                    } else {
                        encodeDouble(out, v);
                    }
                    break;
                }
                case 'L':
                    // Any other text, such as a space or '?', leaves the value blank.
                    if (text == "T" || text == "t" || text == "Y" || text == "y") out[0] = 0x81;
                    if (text == "F" || text == "f" || text == "N" || text == "n") out[0] = 0x80;
                    break;
                case 'D': {
                    if (text.empty()) break;
                    int y, m, dd;
                    // The text must be eight digits as YYYYMMDD; date.ok() then rejects values
                    // such as month 13 or a 30th of February.
                    if (text.size() != 8 || std::sscanf(text.c_str(), "%4d%2d%2d", &y, &m, &dd) != 3)
                        corrupt(display, "field " + fd.name + " holds a bad date");
                    Date date{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
                              std::chrono::day(static_cast<unsigned>(dd))};
                    if (!date.ok()) corrupt(display, "field " + fd.name + " holds a bad date");
                    encodeInt32(out, dayNumber(date));
                    break;
                }
                case 'M':
                case 'B':
                case 'G': {
                    if (text.empty()) break;
                    uint32_t block = 0;
                    bool binary = true;
                    // When every character of the trimmed cell is a digit, the cell is a block
                    // number written as text. Otherwise its first four bytes are read as a
                    // little-endian number. Block 0 means no memo.
                    for (char c : text) binary = binary && c >= '0' && c <= '9';
                    if (binary)
                        block = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
                    else if (cell.size() >= 4)
                        block =
                            getLE32(reinterpret_cast<const uint8_t*>(cell.data()));  // level-7 binary pointer
                    if (block != 0)
                        r->blobs[static_cast<size_t>(fd.blobSlot)] = readMemo(dbt, dbase3, block, display);
                    break;
                }
                case 'I':
                case '+':
                case 'O':
                    // Level-7 binary types are stored as raw bytes, copied unchanged into the
                    // record.
                    std::memcpy(out, cell.data(), cell.size());
                    break;
                case '@': {
                    if (isBlank(reinterpret_cast<const uint8_t*>(cell.data()), 8)) break;
                    uint64_t u = 0;
                    // The 8 bytes are read big-endian into the bit pattern of a double, the
                    // reverse of what add() writes.
                    for (char c : cell) u = (u << 8) | static_cast<uint8_t>(c);
                    double ms;
                    std::memcpy(&ms, &u, 8);
                    encodeDouble(out, ms);
                    break;
                }
                default:
                    break;
            }
        }
        d.records.push_back(std::move(r));
    }
    // A production index on the first field is our primary index.
    std::string tag, expression;
    // Only a tag whose expression is the first field's name, ignoring case, on a 'C' field makes
    // the key. Any other tag leaves the table unkeyed.
    if (!mdx.empty() && readMdxTag(mdx, tag, expression) &&
        upperAscii(expression) == upperAscii(d.fields[0].name) && d.fields[0].dbType == 'C')
        d.keyFields = 1;
    if (d.keyFields) sortByKey(d);
    return d;
}

// Keys the table on its first field, as readTable does from an .MDX, for tables whose key is known
// without one. A first field that is not 'C' leaves the table unkeyed.
void keyWithoutIndexFile(TableData& d) {
    if (d.fields.empty() || d.fields[0].dbType != 'C') return;
    d.keyFields = 1;
    sortByKey(d);
}

// ---- streamed writing ---------------------------------------------------------------------------

// A file under a temporary name beside the one it is to replace, written through a buffer.
class DbfWriter::Output {
public:
    // The temporary file is created at once through openTemporary, which throws when none can be
    // made.
    Output(const std::string& dir, std::string name) : name_(std::move(name)), target_(dir + "/" + name_) {
        fd_ = openTemporary(dir, name_, path_);
        buffer_.reserve(kBuffer);
    }
    // While the descriptor is open, the file is abandoned and removed. After a failed finish() it
    // is removed again. After a successful finish() it belongs to the save and stays.
    ~Output() {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(path_.c_str());
        } else if (!handedOver_ && !path_.empty()) {
            ::unlink(path_.c_str());
        }
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void write(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        // A chunk that would overflow the buffer flushes it first, and a chunk larger than the
        // buffer bypasses it, so bytes reach the file in call order.
        if (buffer_.size() + size > kBuffer) flush();
        if (size > kBuffer) {
            writeAll(p, size);
        } else {
            buffer_.insert(buffer_.end(), p, p + size);
        }
        // written_ counts buffered bytes too, so size() is the file's length as it will be once
        // flushed; storeMemo uses it as the next memo's offset.
        written_ += size;
    }
    uint64_t size() const { return written_; }
    // Overwrites bytes already written (header fields known only at the end).
    void patch(uint64_t offset, const void* data, size_t size) {
        // Flushing first makes sure the patched bytes exist in the file. pwrite leaves the file
        // offset alone, so later writes still append.
        flush();
        if (::pwrite(fd_, data, size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size)) fail(errno);
    }
    // Flushes and closes; the file then waits for its rename.
    PreparedFile finish() {
        flush();
        // fd_ is cleared before finishTemporary, which closes the descriptor even when it throws,
        // so the destructor never closes it twice.
        const int fd = fd_;
        fd_ = -1;
        finishTemporary(fd, path_, target_);
        handedOver_ = true;
        return {name_, path_};
    }

private:
    static constexpr size_t kBuffer = 1 << 20;
    void flush() {
        writeAll(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    void writeAll(const uint8_t* p, size_t size) {
        while (size > 0) {
            ssize_t n = ::write(fd_, p, size);
            if (n < 0 && errno == EINTR) continue;
            // A write that returns 0 bytes is taken as EIO, because retrying it could loop
            // forever.
            if (n <= 0) fail(n < 0 ? errno : EIO);
            p += n;
            size -= static_cast<size_t>(n);
        }
    }
    [[noreturn]] void fail(int err) {
        throw Error(Kind::Io, "cannot write " + target_ + ": " + std::strerror(err));
    }
    std::string name_, target_, path_;
    int fd_ = -1;
    bool handedOver_ = false;
    Bytes buffer_;
    uint64_t written_ = 0;
};

DbfWriter::DbfWriter(const std::string& dir, const std::string& dbfFileName, TableData& d,
                     const std::string& indexName, const std::string& display)
    : dir_(dir), dbfFileName_(dbfFileName), indexName_(indexName), display_(display), d_(d) {
    d.layout();
    const bool level7 = d.level >= 7;
    // dBase III has no index file: its key is kept unique by the engine alone.
    indexFile_ = d.keyFields > 0 && d.level != 3;
    // The index holds only the first field's text, so a key of several fields or on a non-'C'
    // field is refused here rather than at commit.
    if (d.keyFields > 1 || (d.keyFields == 1 && d.fields[0].dbType != 'C'))
        throw Error(Kind::Unsupported, "Table " + display + ": a dBase index must be one character field");
    if (!d.indexes.empty())
        throw Error(Kind::Unsupported, "Table " + display + ": dBase tables get only their primary index");

    recordLength_ = 1;
    for (const Field& f : d.fields) recordLength_ += f.dbLength;
    if (recordLength_ > 32767)
        throw Error(Kind::Invalid, "Table " + display + ": records longer than 32767 bytes");
    const size_t n = d.fields.size();
    // For example, three fields give 32 + 96 + 1 = 129 bytes at levels 3 to 5 and 68 + 144 + 1 =
    // 213 bytes at level 7; the 1 is the 0x0D terminator.
    const size_t headerLen = level7 ? 68 + 48 * n + 1 : 32 + 32 * n + 1;
    Bytes f(headerLen, 0);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const bool hasMemo = d.blobCount > 0;
    // The version byte is 0x04 or 0x8C at level 7, 0x83 for level 3 with memos, 0x8B for levels 4
    // and 5 with memos, and 0x03 otherwise.
    f[0] = level7 ? (hasMemo ? 0x8C : 0x04) : hasMemo ? (d.level == 3 ? 0x83 : 0x8B) : 0x03;
    // The last-update date is stored as years since 1900, month 1 to 12, and day of the month.
    f[1] = static_cast<uint8_t>(tm.tm_year);
    f[2] = static_cast<uint8_t>(tm.tm_mon + 1);
    f[3] = static_cast<uint8_t>(tm.tm_mday);
    putLE16(f.data() + 8, static_cast<uint32_t>(headerLen));
    putLE16(f.data() + 10, static_cast<uint32_t>(recordLength_));
    // Byte 28 marks that a production .MDX goes with the table.
    f[28] = indexFile_ ? 1 : 0;
    // Level-3 readers take a table with a language driver for a dBase IV one; there the text is
    // still Windows-1252, as everywhere else in the suite's files.
    f[29] = (d.level == 3 || level7) ? 0 : kLdidAnsi;
    if (level7) std::memcpy(f.data() + 32, kDriverName, std::strlen(kDriverName));
    size_t at = level7 ? 68 : 32;
    for (size_t k = 0; k < n; ++k) {
        const Field& fd = d.fields[k];
        std::string name = toCodePage(fd.name, 1252, "field name");
        // The header is zero-filled, so a name cut to 10 (or 31) bytes still ends in a NUL within
        // its 11 (or 32).
        std::memcpy(f.data() + at, name.data(), std::min(name.size(), level7 ? size_t{31} : size_t{10}));
        f[at + (level7 ? 32 : 11)] = static_cast<uint8_t>(fd.dbType);
        f[at + (level7 ? 33 : 16)] = static_cast<uint8_t>(fd.dbLength);
        f[at + (level7 ? 34 : 17)] = static_cast<uint8_t>(fd.dbDecimals);
        // The first field's descriptor carries the flag that says it is indexed in the .MDX.
        if (indexFile_ && k == 0) f[at + (level7 ? 37 : 31)] = 1;
        if (level7 && fd.dbType == '+') putLE32(f.data() + at + 42, d.autoInc + 1);
        at += level7 ? 48 : 32;
    }
    f[at] = 0x0D;
    dbf_ = std::make_unique<Output>(dir, dbfFileName);
    dbf_->write(f.data(), f.size());
    if (hasMemo) {
        // The .DBT's first block is its header. The next-free-block number at offset 0 is patched
        // by commit(), and the block size written at byte 20 is what readMemo reads.
        dbt_ = std::make_unique<Output>(dir, companionName(dbfFileName, "DBT"));
        Bytes header(kDbtBlock, 0);
        if (d.level != 3) {
            std::string name = upperAscii(baseName(dbfFileName)).substr(0, 8);
            std::memcpy(header.data() + 8, name.data(), name.size());
            header[18] = 0x02;
            header[19] = 0x01;
        }
        putLE16(header.data() + 20, kDbtBlock);
        dbt_->write(header.data(), header.size());
    }
    // One record buffer is reused by every add().
    record_.assign(static_cast<size_t>(recordLength_), ' ');
}

DbfWriter::~DbfWriter() = default;

// Appends a memo at the current end of the .DBT and returns its block number. The end is always a
// block boundary, because the header and every memo fill whole blocks, so the first memo gets
// block 1.
uint32_t DbfWriter::storeMemo(const std::string& data) {
    const uint64_t at = dbt_->size();
    if (d_.level == 3) {
        // readMemo ends a dBase III memo at the first 0x1A pair, so text holding one would read
        // back cut short.
        if (data.find("\x1A\x1A") != std::string::npos)
            throw Error(Kind::Invalid, "a dBase III memo cannot hold two end-of-file bytes in a row");
        dbt_->write(data.data(), data.size());
        dbt_->write("\x1A\x1A", 2);
    } else {
        uint8_t head[8] = {0xFF, 0xFF, 0x08, 0x00, 0, 0, 0, 0};
        putLE32(head + 4, static_cast<uint32_t>(data.size() + 8));
        dbt_->write(head, 8);
        dbt_->write(data.data(), data.size());
    }
    const uint64_t used = dbt_->size() - at;
    // The memo is padded with spaces to the next block: a 100-byte memo at level 4 uses 108 bytes
    // and is followed by 404 spaces.
    const uint64_t padded = (used + kDbtBlock - 1) / kDbtBlock * kDbtBlock;
    static const std::string spaces(kDbtBlock, ' ');
    dbt_->write(spaces.data(), static_cast<size_t>(padded - used));
    // The block number must fit the 32 bits that readMemo takes.
    if (dbt_->size() / kDbtBlock > UINT32_MAX) throw Error(Kind::Invalid, "the memo file grows too large");
    return static_cast<uint32_t>(at / kDbtBlock);
}

void DbfWriter::add(const Record& r) {
    std::string& rec = record_;
    std::fill(rec.begin(), rec.end(), ' ');
    // Byte 0 stays a space, the flag of a live record.
    size_t p = 1;
    // A record of an open table may be packed; writing it out need not unpack it in place.
    const std::string_view bytes = r.raw.view(held_);
    for (const Field& fd : d_.fields) {
        const uint8_t* in = reinterpret_cast<const uint8_t*>(bytes.data()) + fd.offset;
        char* out = rec.data() + p;
        const bool blank =
            fd.blobSlot >= 0 ? r.blobs[static_cast<size_t>(fd.blobSlot)].empty() : isBlank(in, fd.width);
        // Text longer than the field is refused. Numbers and memo pointers are right-aligned, and
        // other text is left-aligned.
        auto put = [&](std::string_view text, bool right) {
            if (text.size() > static_cast<size_t>(fd.dbLength))
                throw Error(Kind::Invalid, "Field " + fd.name + " of table " + display_ + ": " +
                                               std::string(text) + " does not fit in " +
                                               std::to_string(fd.dbLength) + " characters");
            std::memcpy(out + (right ? fd.dbLength - static_cast<int>(text.size()) : 0), text.data(),
                        text.size());
        };
        switch (fd.dbType) {
            case 'C':
                if (!blank)
                    put(std::string_view(
                            reinterpret_cast<const char*>(in),
                            strnlen(reinterpret_cast<const char*>(in), static_cast<size_t>(fd.width))),
                        false);
                break;
            case 'N':
            case 'F':
                if (!blank) {
                    // A pxLong value converts to double exactly. to_chars in fixed notation with
                    // the field's decimals gives, for example, "12.5000" for 12.5 with 4 decimals.
                    const double v = fd.code == pxLong ? decodeInt32(in) : decodeDouble(in);
                    char buf[400];  // the longest double in fixed notation, with the decimals a field has
                    const auto written =
                        std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, fd.dbDecimals);
                    // A field's decimals come from its file: more than any buffer holds is no fit.
                    if (written.ec != std::errc())
                        throw Error(Kind::Invalid, "Field " + fd.name + " of table " + display_ + ": " +
                                                       shortest(v) + " does not fit in " +
                                                       std::to_string(fd.dbLength) + " characters");
                    const std::string_view text(buf, static_cast<size_t>(written.ptr - buf));
                    // The text is the value: one that reads back as another number would be
                    // rounded without a word.
                    double back = 0;
                    std::from_chars(text.data(), text.data() + text.size(), back);
                    // For example, 1.23456 with 4 decimals becomes "1.2346", which reads back as a
                    // different number and is refused, while 0.5 passes.
                    if (back != v)
                        throw Error(Kind::Invalid, "Field " + fd.name + " of table " + display_ + ": " +
                                                       shortest(v) + " cannot be kept exactly with " +
                                                       std::to_string(fd.dbDecimals) + " decimals");
                    put(text, true);
                }
                break;
            case 'L':
                // Any byte other than 0x81 is written as 'F'.
                if (!blank) out[0] = in[0] == 0x81 ? 'T' : 'F';
                break;
            case 'D':
                if (!blank) {
                    Date date = dateFromDayNumber(decodeInt32(in));
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(date.year()),
                                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
                    put(buf, false);
                }
                break;
            case 'M':
            case 'B':
            case 'G':
                if (!blank) {
                    try {
                        // Only Invalid errors get the field and table named; errors of other
                        // kinds, such as I/O failures, pass through unchanged.
                        put(std::to_string(storeMemo(r.blobs[static_cast<size_t>(fd.blobSlot)])), true);
                    } catch (const Error& e) {
                        if (e.kind() != Kind::Invalid) throw;
                        throw Error(Kind::Invalid,
                                    "Field " + fd.name + " of table " + display_ + ": " + e.what());
                    }
                }
                break;
            case 'I':
            case '+':
            case 'O':
                std::memcpy(out, in, static_cast<size_t>(fd.dbLength));
                break;
            case '@':
                if (blank) {
                    std::memset(out, 0, 8);
                } else {
                    double ms = decodeDouble(in);
                    uint64_t u;
                    std::memcpy(&u, &ms, 8);
                    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(u >> (56 - 8 * i));
                }
                break;
            default:
                break;
        }
        // Blank binary numbers are written as zero bytes rather than spaces.
        if (blank && (fd.dbType == 'I' || fd.dbType == '+' || fd.dbType == 'O'))
            std::memset(out, 0, static_cast<size_t>(fd.dbLength));
        p += static_cast<size_t>(fd.dbLength);
    }
    // count_ must fit the header's 32-bit record count.
    if (count_ == UINT32_MAX) throw Error(Kind::Invalid, "Table " + display_ + ": too many records");
    ++count_;
    // The key is the first field's cell as written, padded with spaces to its length, paired with
    // the 1-based record number.
    if (d_.keyFields) keys_.emplace_back(rec.substr(1, static_cast<size_t>(d_.fields[0].dbLength)), count_);
    dbf_->write(rec.data(), rec.size());
}

// The count is patched and the .DBF finished before the key check. So a duplicate key throws with
// every temporary file already handed over, and the catch removes them because Output no longer
// does.
void DbfWriter::commit(const FileList& extra) {
    uint8_t count[4];
    putLE32(count, count_);
    dbf_->patch(4, count, 4);
    // A single 0x1A byte ends the records.
    dbf_->write("\x1A", 1);
    std::vector<PreparedFile> files;
    std::vector<std::unique_ptr<Output>> others;
    files.push_back(dbf_->finish());
    if (dbt_) {
        uint8_t next[4];
        // The .DBT's next free block is its size in blocks; for example, 1536 bytes gives 3.
        putLE32(next, static_cast<uint32_t>(dbt_->size() / kDbtBlock));
        dbt_->patch(0, next, 4);
        files.push_back(dbt_->finish());
    }
    auto addWhole = [&](const std::string& name, const Bytes& bytes) {
        others.push_back(std::make_unique<Output>(dir_, name));
        others.back()->write(bytes.data(), bytes.size());
        files.push_back(others.back()->finish());
    };
    try {
        if (d_.keyFields) {
            // Sorting the pairs puts equal keys next to each other, so one pass finds any
            // duplicate. The check also covers dBase III, which has no index file.
            std::stable_sort(keys_.begin(), keys_.end());
            for (size_t i = 1; i < keys_.size(); ++i)
                if (keys_[i].first == keys_[i - 1].first)
                    throw Error(Kind::Invalid, "Table " + display_ + ": key " + keys_[i].first +
                                                   " appears twice in the primary index");
        }
        if (indexFile_) {
            // The tag is the index name, or else the first field's name, in upper case and cut to
            // 10 characters.
            const std::string tag =
                upperAscii(indexName_.empty() ? d_.fields[0].name : indexName_).substr(0, 10);
            addWhole(companionName(dbfFileName_, "MDX"),
                     buildMdx(baseName(dbfFileName_), tag, upperAscii(d_.fields[0].name),
                              d_.fields[0].dbLength, keys_));
        }
        // Extra files, such as the side file, join the same batch, so they are replaced with the
        // table or not at all.
        for (const auto& [name, bytes] : extra) addWhole(name, bytes);
    } catch (...) {
        for (const PreparedFile& f : files) ::unlink(f.temporary.c_str());
        throw;
    }
    // The table's present .DBT and .MDX are passed as old companions, so any of them that this
    // save did not write is removed. files[0] is the .DBF, which replacePrepared renames last.
    replacePrepared(dir_, files, companionFiles(dir_, dbfFileName_));
}

void writeTable(const std::string& dir, const std::string& dbfFileName, TableData& d,
                const std::string& indexName, const std::string& display, const FileList& extra) {
    DbfWriter writer(dir, dbfFileName, d, indexName, display);
    for (const auto& r : d.records) writer.add(*r);
    writer.commit(extra);
}

std::string companionName(const std::string& tableFileName, const std::string& extension) {
    // The companion's extension takes the case of the table's, letter by letter: readers on
    // file systems that tell case apart look for "adressen.dbt" beside "adressen.dbf".
    const std::string ext = extensionOf(tableFileName);
    // For example, "Data.Dbf" with "DBT" gives "Data.Dbt"; letters beyond the length of the
    // table's extension stay upper case.
    std::string out = extension;
    for (size_t i = 0; i < out.size() && i < ext.size(); ++i)
        if (ext[i] >= 'a' && ext[i] <= 'z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    return baseName(tableFileName) + "." + out;
}

TableData defineTable(const TFieldDefs& fieldDefs, const TIndexDefs& indexDefs, int requested,
                      Sidecar& sidecar, const std::string& display) {
    // A request of 0 means level 4; anything other than 3, 4, 5 or 7 is refused.
    const int level = requested == 0 ? 4 : requested;
    if (level != 3 && level != 4 && level != 5 && level != 7)
        throw Error(Kind::Invalid, "Table " + display + ": dBase level " + std::to_string(level) +
                                       " does not exist (3, 4, 5 or 7)");
    if (fieldDefs.Count() > 255) throw Error(Kind::Invalid, "Table " + display + ": more than 255 fields");
    TableData data;
    data.level = level;
    // On disk a level-5 table has a level-4 header, so the level is kept in the side file.
    sidecar.dbaseLevel5 = level == 5;
    // Stored names are worked out before the empty-name check. storedNames turns an empty name
    // into "F", but the loop below refuses that field.
    std::vector<std::string> names = storedNames(fieldDefs, level);
    for (int i = 0; i < fieldDefs.Count(); ++i) {
        const TFieldDef& def = fieldDefs[i];
        if (def.Name.empty()) throw Error(Kind::Invalid, "Table " + display + ": a field has no name");
        data.fields.push_back(fieldFor(def, level, names[static_cast<size_t>(i)], display));
        // Required fields are recorded under their stored names, as the file holds them.
        if (def.Required) sidecar.required.push_back(names[static_cast<size_t>(i)]);
    }
    data.layout();
    for (int i = 0; i < indexDefs.Count(); ++i) {
        const TIndexDef& def = indexDefs[i];
        std::vector<std::string> fields = splitFieldList(def.Fields);
        const std::string what = "Table " + display + ": index " + def.Name;
        // At most one index is accepted: the first, primary, on the first field alone, and that
        // field must be 'C'.
        if (!def.Options.contains(TIndexOption::ixPrimary) || i != 0)
            throw Error(Kind::Unsupported, what + ": dBase tables get only a primary index");
        if (fields.size() != 1 || fieldDefs.IndexOf(fields[0]) != 0)
            throw Error(Kind::Unsupported, what + ": a dBase primary index is the first field alone");
        if (data.fields[0].dbType != 'C')
            throw Error(Kind::Unsupported, what + ": a dBase index must be on a character field");
        // dBase III has no index file; the key is still kept, by name beside the table.
        data.keyFields = 1;
        // The index's own name goes in the side file, because the .MDX tag keeps only 10
        // characters and dBase III has no index file.
        sidecar.primaryName = def.Name;
    }
    return data;
}

}  // namespace talvik::dbase
