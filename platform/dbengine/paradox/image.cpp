// Paradox file headers and a whole table's layout: building its files and carrying each change
// of a record into the blocks it touches.
#include "platform/dbengine/paradox/image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/core/error.h"
#include "platform/dbengine/core/codec.h"
#include "platform/dbengine/crashpoint.h"
#include "platform/dbengine/filenames.h"
#include "platform/dbengine/paradox/pxcrypt.h"

namespace talvik::paradox {

namespace {

// ---- headers -------------------------------------------------------------------------------------

struct DataHeaderSpec {
    // The header settings shared by the .DB file (see dbHeader) and the .X* files (see xHeader).
    // dbHeader sets fileType to 0 for a keyed table and 2 for an unkeyed one. xHeader sets 8 for a
    // composite secondary and 5 for a single-field one.
    uint8_t fileType = 2;
    int level = 4;
    int recordSize = 0;
    int blockSize = 2048;
    uint32_t numRecords = 0;
    uint16_t fileBlocks = 0;  // all blocks are in the chain: nothing is ever freed
    uint16_t firstBlock = 0, lastBlock = 0;
    std::vector<Field> fields;
    int numKeyFields = 0;
    uint8_t indexFieldNumber = 0;
    // These field numbers are written only in level 4 and higher headers.
    std::vector<uint16_t> fieldNumbers;
    std::string indexName;  // .XGn only
    uint8_t flags55 = 0;
    std::string tableName;
    uint8_t stamp2C = 0, cc1 = 0, cc2 = 0, stamp2F = 0;
    uint32_t autoInc = 0;
    uint8_t sortOrder = 0;
    std::string sortName;
    uint16_t codePage = 1252;
    // When key is 0, buildDataHeader writes different bytes at 0x3E-0x47 than for any other key.
    // At level 4 and higher, the key goes at 0x5C rather than 0x25.
    uint32_t key = 0;
    uint16_t changeCount4 = 1;
};

// Copies at most fieldSize-1 bytes, so a long name is cut short. The header is zero-filled
// beforehand, so the slot always ends in a zero byte. pos advances by the whole slot, whatever the
// name's length.
void putName(Bytes& h, size_t& pos, const std::string& s, size_t fieldSize) {
    size_t n = std::min(s.size(), fieldSize - 1);
    std::memcpy(h.data() + pos, s.data(), n);
    pos += fieldSize;
}

// 'real' is the length the header uses. It adds the fixed part (0x78 bytes at level 4 and higher,
// otherwise 0x58), 2 bytes of code and size per field, 4+4n bytes of pointers, the table name slot
// T, and each field name with its terminator. Level 4 and higher also add 2n bytes of field
// numbers, the sort name and any index name, each with a terminator. Lower levels add 6 bytes.
Bytes buildDataHeader(const DataHeaderSpec& s) {
    const size_t n = s.fields.size();
    const bool ext = s.level >= 4;
    const size_t T = static_cast<size_t>(tableNameSize(s.level));
    size_t namesLen = 0;
    for (const Field& f : s.fields) namesLen += f.name.size() + 1;
    size_t real = (ext ? 0x78 : 0x58) + 2 * n + 4 + 4 * n + T + namesLen;
    if (ext)
        real += 2 * n + s.sortName.size() + 1 + (s.indexName.empty() ? 0 : s.indexName.size() + 1);
    else
        real += 6;
    size_t headerSize = 0x800;
    while (headerSize < real) headerSize += 0x800;
    Bytes h(headerSize, 0);
    uint8_t* p = h.data();
    putLE16(p + 0x00, static_cast<uint32_t>(s.recordSize));
    putLE16(p + 0x02, static_cast<uint32_t>(headerSize));
    p[0x04] = s.fileType;
    p[0x05] = static_cast<uint8_t>(s.blockSize / 1024);
    putLE32(p + 0x06, s.numRecords);
    putLE16(p + 0x0A, s.fileBlocks);
    putLE16(p + 0x0C, s.fileBlocks);
    putLE16(p + 0x0E, s.firstBlock);
    putLE16(p + 0x10, s.lastBlock);
    putLE16(p + 0x12, 0x0C);
    p[0x15] = s.indexFieldNumber;
    if (s.fileType == 0 || s.fileType == 5 || s.fileType == 8) putLE32(p + 0x16, 0x00010000u);
    putLE16(p + 0x21, static_cast<uint32_t>(n));
    putLE16(p + 0x23, static_cast<uint32_t>(s.numKeyFields));
    putLE32(p + 0x25, ext ? kNoKeyMark : s.key);
    p[0x29] = s.sortOrder;
    p[0x2C] = s.stamp2C;
    p[0x2D] = s.cc1;
    p[0x2E] = s.cc2;
    p[0x2F] = s.stamp2F;
    p[0x39] = versionOfLevel(s.level);
    putLE16(p + 0x3A, s.fileBlocks);
    if (s.key == 0) {
        p[0x3E] = 0x1F;
        p[0x3F] = 0x0F;
    } else {
        putLE32(p + 0x40, 0x00020000u);
        putLE32(p + 0x44, 0x00020000u + static_cast<uint32_t>(n));
    }
    putLE32(p + 0x49, s.autoInc);
    putLE16(p + 0x51, static_cast<uint32_t>(real));
    p[0x55] = s.flags55;
    if (ext) p[0x56] = 0x20;
    size_t pos = 0x58;
    if (ext) {
        uint16_t word = s.level >= 7 ? 0x010C : s.level == 5 ? 0x010B : 0x0109;
        putLE16(p + 0x58, word);
        putLE16(p + 0x5A, word);
        putLE32(p + 0x5C, s.key);
        // This is the current time cut to 32 bits. It lies past 0x58, and flush rewrites only the
        // first 0x58 bytes, so the value is set only when the whole file is rendered.
        putLE32(p + 0x60, static_cast<uint32_t>(std::time(nullptr)));
        putLE16(p + 0x64, static_cast<uint32_t>(n + 1));
        putLE16(p + 0x6A, s.codePage);
        p[0x6C] = 1;
        p[0x6D] = 1;
        putLE16(p + 0x70, s.changeCount4);
        pos = 0x78;
    }
    // The code and size of each field come right after the fixed part, in table order.
    for (const Field& f : s.fields) {
        p[pos++] = f.code;
        p[pos++] = f.size;
    }
    pos += 4 + 4 * n;  // runtime pointers: don't-care
    putName(h, pos, s.tableName, T);
    for (const Field& f : s.fields) {
        // Field names are copied in full, each followed by a zero byte already in the buffer.
        // Unlike the table name, they are not cut short.
        std::memcpy(p + pos, f.name.data(), f.name.size());
        pos += f.name.size() + 1;
    }
    if (ext) {
        // The offsets stored at 0x66, 0x6E and 0x68 count from 0x58 and are taken just before each
        // area is written. The index name's offset at 0x68 is written only when there is an index
        // name.
        putLE16(p + 0x66, static_cast<uint32_t>(pos - 0x58));
        for (uint16_t num : s.fieldNumbers) {
            putLE16(p + pos, num);
            pos += 2;
        }
        putLE16(p + 0x6E, static_cast<uint32_t>(pos - 0x58));
        std::memcpy(p + pos, s.sortName.data(), s.sortName.size());
        pos += s.sortName.size() + 1;
        if (!s.indexName.empty()) {
            putLE16(p + 0x68, static_cast<uint32_t>(pos - 0x58));
            std::memcpy(p + pos, s.indexName.data(), s.indexName.size());
            pos += s.indexName.size() + 1;
        }
    }
    return h;
}

// Every index header is a single 0x800-byte unit. The block, entry and root values all come from
// the tree, and the used length at 0x51 covers the fixed part, the key fields, 4 pointer bytes and
// the table name slot.
Bytes buildIndexHeader(uint8_t fileType, int tableLevel, const std::vector<Field>& keyFields,
                       const IndexTree& tree, uint8_t sortOrder, const std::string& tableName,
                       uint8_t stamp2C) {
    const size_t n = keyFields.size();
    const size_t T = static_cast<size_t>(tableNameSize(tableLevel));
    Bytes file(0x800, 0);
    uint8_t* p = file.data();
    putLE16(p + 0x00, static_cast<uint32_t>(tree.entrySize()));
    putLE16(p + 0x02, 0x800);
    p[0x04] = fileType;
    p[0x05] = static_cast<uint8_t>(tree.blockSize() / 1024);
    putLE32(p + 0x06, tree.entryCount());
    putLE16(p + 0x0A, tree.blocks());
    putLE16(p + 0x0C, tree.blocks());
    putLE16(p + 0x0E, tree.firstBlock());
    putLE16(p + 0x10, tree.lastBlock());
    putLE16(p + 0x12, 0x0C);
    putLE16(p + 0x1E, tree.root());
    p[0x20] = static_cast<uint8_t>(tree.levels());
    putLE16(p + 0x21, static_cast<uint32_t>(n));
    p[0x29] = sortOrder;
    p[0x2C] = stamp2C;
    p[0x39] = versionOfLevel(tableLevel);
    putLE16(p + 0x3A, tree.blocks());
    putLE32(p + 0x49, 1);
    putLE16(p + 0x51, static_cast<uint32_t>(0x58 + 2 * n + 4 + T));
    size_t pos = 0x58;
    for (const Field& f : keyFields) {
        p[pos++] = f.code;
        p[pos++] = f.size;
    }
    pos += 4;
    putName(file, pos, tableName, T);
    return file;
}

// Only graphic and OLE blobs get an 8-byte prefix. Byte 0 is 1, byte 3 is 1 for graphic and 2 for
// OLE, and bytes 4-7 hold the payload length, little-endian. A 100-byte graphic becomes 108 bytes.
// Other blobs are returned unchanged.
std::string blobWithPrefix(uint8_t code, const std::string& payload) {
    if (code != pxGraphic && code != pxOle) return payload;
    std::string out(8, '\0');
    out[0] = 1;
    out[3] = code == pxGraphic ? 1 : 2;
    putLE32(reinterpret_cast<uint8_t*>(out.data()) + 4, static_cast<uint32_t>(payload.size()));
    return out + payload;
}

}  // namespace

// ---- TableImage ----------------------------------------------------------------------------------

struct TableImage::File {
    // 'name' is the file name alone, used in journal extents. 'path' joins it to the directory.
    // The File owns fd and closes it when destroyed, so files_ closes every file when the image
    // goes away.
    std::string name, path;
    int fd = -1;
    ~File() {
        if (fd >= 0) ::close(fd);
    }
};

// Holds the state of one secondary index: its .X record layout and chain, its .Y tree, and the
// block changes not yet written. 'def' is a reference, so the SecondaryIndex it was built from
// must outlive this object.
struct TableImage::Secondary {
    const SecondaryIndex& def;
    std::string ext;
    std::vector<Field> fields;  // X record: index fields, primary key fields, block number
    // Index fields carry their 1-based table field number, with 0x8000 added for a descending
    // index at level 7. The remaining fields are numbered by their position in the record.
    std::vector<uint16_t> numbers;
    // The width of one .X record: the index fields, the primary key and the 2-byte block number.
    int size = 0;
    std::unique_ptr<RecordChain> chain;
    std::unique_ptr<IndexTree> tree;
    RecordChain::Events events;  // of the change being made
    std::set<uint16_t> dirty;    // .X* blocks not yet written
    // Set whenever the chain or tree changes. flush rebuilds and writes the .X and .Y headers only
    // for secondaries marked this way.
    bool headerDirty = false;
    // The .X and .Y files, set by attach. Both stay null until then.
    File* x = nullptr;
    File* y = nullptr;
    explicit Secondary(const SecondaryIndex& d) : def(d) {}
    bool composite() const { return def.composite(); }
    // The tree's key is the whole .X record except the trailing block number.
    int keyWidth() const { return size - 2; }
};

namespace {
// Whether each record's key sorts after the one before it.
bool uniqueKeys(const TableData& data) {
    // Compares each record with the one before it, so this means no duplicate keys only when the
    // records are already in key order. With no records, or only one, it is true.
    for (size_t i = 1; i < data.records.size(); ++i)
        if (data.compareKeys(*data.records[i - 1], *data.records[i]) >= 0) return false;
    return true;
}
}  // namespace

// Builds every block and tree in memory from 'data'. The steps run in this order: set up compact
// storage, fill the .DB chain, build the .PX tree from the chain's blocks, note the block of each
// record, then build each secondary's chain and tree. The .DB chain sorts by the first keyWidth
// bytes of a record, compared as plain bytes.
TableImage::TableImage(const TableData& data, std::string dbFileName, std::string display)
    : data_(data),
      dbFileName_(std::move(dbFileName)),
      display_(std::move(display)),
      keyWidth_(data.keyWidth()),
      compact_(data.keyFields > 0 && uniqueKeys(data)),
      db_(data.recordSize, data.blockSize,
          data.keyFields > 0
              ? SortOrder({{0, static_cast<size_t>(data.keyWidth()), SortOrder::Byte::plain}}, data.codePage)
              : SortOrder(),
          display_) {
    if (data.keyFields > 0) px_ = std::make_unique<IndexTree>(keyWidth_);
    // A keyed table's records stay in 'data' alone: the chain keeps what this layout adds to them,
    // so that an open table's records are not held twice. (A table that came with equal keys keeps
    // its records here as well: a key would not tell them apart.)
    if (compact_) {
        // A compact entry is the key followed by each blob cell in field order. For example, a key
        // of 8 bytes with memo widths 30 and 20 puts the cells at 8 and 38, in a 58-byte entry.
        size_t at = static_cast<size_t>(keyWidth_);
        cellAt_.resize(static_cast<size_t>(data.blobCount));
        for (const Field& fd : data.fields)
            if (fd.blobSlot >= 0) {
                cellAt_[static_cast<size_t>(fd.blobSlot)] = at;
                at += static_cast<size_t>(fd.width);
            }
        // The chain keeps only compact entries. To render a block, it calls expand to rebuild each
        // full record.
        db_.setExpand([this](const std::string& entry, uint8_t* out) { expand(entry, out); });
    }

    std::vector<std::string> storedRecords;
    storedRecords.reserve(data.records.size());
    // With no earlier record given, each non-empty blob is written fresh by stored().
    for (const auto& r : data.records) storedRecords.push_back(stored(*r, nullptr, nullptr));
    db_.fill(std::move(storedRecords));
    if (px_) {
        std::vector<IndexTree::Entry> entries;
        // There is one tree entry per block: the block's first key, its number and its record
        // count.
        for (const RecordChain::Block* b : db_.chain())
            entries.push_back({b->records.front().substr(0, static_cast<size_t>(keyWidth_)), b->number,
                               static_cast<uint32_t>(b->records.size())});
        px_->build(std::move(entries));
    }

    // Each record with its block, in the table's order (which the chain was filled in).
    std::vector<std::pair<const Record*, uint16_t>> placed;
    // The chain was filled in data.records order, so the running size of 'placed' is the ordinal
    // of the record being paired with its block.
    if (!data.indexes.empty())
        for (const RecordChain::Block* b : db_.chain())
            for (size_t i = 0; i < b->records.size(); ++i)
                placed.emplace_back(data.records[placed.size()].get(), b->number);

    int xgNumber = 0;
    for (const SecondaryIndex& si : data.indexes) {
        if (data.keyFields == 0)
            throw Error(Error::Kind::Unsupported,
                        "Table " + display_ + ": index " + si.name + " needs a primary key");
        auto x = std::make_unique<Secondary>(si);
        // A composite index takes the next free character from the 36 in 'digits', so the 37th
        // composite index is refused. A single-field index is named by its 1-based field number in
        // two hex digits. For example, field 10 gives "0B", for .X0B and .Y0B.
        if (si.composite()) {
            const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
            if (xgNumber >= 36)
                throw Error(Error::Kind::Unsupported, "Table " + display_ + " has too many indexes");
            x->ext = std::string("G") + digits[xgNumber++];
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%02X", si.fields[0] + 1);
            x->ext = buf;
        }
        for (int f : si.fields) {
            x->fields.push_back(data.fields[static_cast<size_t>(f)]);
            x->numbers.push_back(
                static_cast<uint16_t>((f + 1) | (si.descending && data.level >= 7 ? 0x8000 : 0)));
        }
        // After the index fields come all the primary key fields in table order, then a 2-byte
        // short that holds the .DB block number.
        for (int k = 0; k < data.keyFields; ++k) x->fields.push_back(data.fields[static_cast<size_t>(k)]);
        Field blk;
        blk.name = "Blk Num";
        blk.code = pxShort;
        blk.size = 2;
        x->fields.push_back(blk);
        // The fields are laid out back to back. Each field's width comes from its code and size.
        for (Field& f : x->fields) {
            f.width = storedWidth(f.code, f.size);
            f.offset = x->size;
            x->size += f.width;
        }
        while (x->numbers.size() < x->fields.size())
            x->numbers.push_back(static_cast<uint16_t>(x->numbers.size() + 1));
        // At least one .X record must fit in a block after the block's 6-byte overhead.
        if ((data.blockSize - 6) / x->size < 1)
            throw Error(Error::Kind::Unsupported,
                        "Table " + display_ + ": index " + si.name + " is too wide");

        // An .X* record starts with the index fields, then the primary key: the index's order.
        const size_t sortWidth = static_cast<size_t>(x->size - 2);
        std::vector<int> offsets;
        for (size_t i = 0; i < si.fields.size(); ++i) offsets.push_back(x->fields[i].offset);
        // The sort order covers the index fields' segments, followed by the primary key compared
        // as plain bytes. The key makes each entry distinct even when the indexed fields are
        // equal.
        auto segments = secondarySegments(data, si, offsets);
        segments.push_back({sortWidth - static_cast<size_t>(keyWidth_), static_cast<size_t>(keyWidth_),
                            SortOrder::Byte::plain});
        x->chain = std::make_unique<RecordChain>(x->size, data.blockSize,
                                                 SortOrder(std::move(segments), data.codePage), display_);
        // The records are in the table's order, so the index's order of the table is theirs.
        std::vector<std::string> xrecs;
        xrecs.reserve(placed.size());
        std::string scratch;
        // The view may be held in 'scratch', which the next record reuses. xRecord copies the
        // bytes out before that happens.
        for (size_t i : indexOrder(data, si))
            xrecs.push_back(xRecord(*x, placed[i].first->raw.view(scratch), placed[i].second));
        x->chain->fill(std::move(xrecs));
        x->tree = std::make_unique<IndexTree>(x->keyWidth());
        std::vector<IndexTree::Entry> entries;
        for (const RecordChain::Block* b : x->chain->chain())
            entries.push_back({b->records.front().substr(0, sortWidth), b->number,
                               static_cast<uint32_t>(b->records.size())});
        x->tree->build(std::move(entries));
        secondaries_.push_back(std::move(x));
    }
}

TableImage::~TableImage() = default;

// In compact mode a blob cell sits where cellAt_ puts it within the compact entry. Otherwise it
// sits at the field's offset in the full record.
size_t TableImage::cellAt(const Field& fd) const {
    return compact_ ? cellAt_[static_cast<size_t>(fd.blobSlot)] : static_cast<size_t>(fd.offset);
}

// Builds the entry the .DB chain holds. A compact entry is the key plus zeroed cells; otherwise it
// is the full record. Every blob cell is then rewritten.
std::string TableImage::stored(const Record& r, const Record* before, const std::string* beforeStored) {
    std::string raw;
    if (compact_) {
        raw = r.raw.substr(0, static_cast<size_t>(keyWidth_));
        for (const Field& fd : data_.fields)
            if (fd.blobSlot >= 0) raw.append(static_cast<size_t>(fd.width), '\0');
    } else {
        raw = r.raw.str();
    }
    for (const Field& fd : data_.fields) {
        if (fd.blobSlot < 0) continue;
        const size_t slot = static_cast<size_t>(fd.blobSlot);
        const std::string& content = r.blobs[slot];
        auto* cell = reinterpret_cast<uint8_t*>(raw.data()) + cellAt(fd);
        // An unchanged blob keeps its old cell bytes, so nothing new is stored in the .MB file.
        if (before && beforeStored && before->blobs[slot] == content) {
            // Unchanged: the cell keeps pointing where the blob already is.
            std::memcpy(cell, beforeStored->data() + cellAt(fd), static_cast<size_t>(fd.width));
            continue;
        }
        std::memset(cell, 0, static_cast<size_t>(fd.width));
        if (content.empty()) continue;
        // The last 10 bytes of a cell are the descriptor, and everything before them is the
        // leader.
        const size_t leader = static_cast<size_t>(fd.width - 10);
        std::memcpy(cell, content.data(), std::min(leader, content.size()));
        uint8_t* desc = cell + leader;
        // Take a memo with a width of 30, which leaves a leader of 20. Content of 15 bytes stays
        // in the record with its length at desc+4 and nothing in the .MB. Content of 50 bytes puts
        // its first 20 in the leader and stores all 50 through mb_. Graphic and OLE blobs always
        // go to mb_, with the prefix added.
        if (content.size() <= leader && fd.code != pxGraphic && fd.code != pxOle) {
            putLE32(desc + 4, static_cast<uint32_t>(content.size()));
        } else {
            const std::string withPrefix = blobWithPrefix(fd.code, content);
            putLE32(desc, mb_.store(withPrefix));
            putLE32(desc + 4, static_cast<uint32_t>(withPrefix.size()));
            putLE16(desc + 8, 1);
        }
    }
    return raw;
}

const Record& TableImage::recordOf(const std::string& entry) const {
    const std::string_view key = std::string_view(entry).substr(0, static_cast<size_t>(keyWidth_));
    const auto& records = data_.records;
    const auto it =
        std::partition_point(records.begin(), records.end(),
                             [&](const std::unique_ptr<Record>& r) { return r->raw.comparePrefix(key) < 0; });
    if (it == records.end() || (*it)->raw.comparePrefix(key) != 0)
        throw Error(Error::Kind::Invalid,
                    "Table " + display_ + ": a record of its layout is not among its records");
    return **it;
}

// Writes the full record, then overwrites its blob cells with the ones in the compact entry, so
// the rendered block carries the descriptors the chain holds.
void TableImage::expand(const std::string& entry, uint8_t* out) const {
    recordOf(entry).raw.copyTo(reinterpret_cast<char*>(out));
    for (const Field& fd : data_.fields)
        if (fd.blobSlot >= 0)
            std::memcpy(out + fd.offset, entry.data() + cellAt(fd), static_cast<size_t>(fd.width));
}

// An .X record is the index fields' bytes, copied at their offsets in the full record, then the
// first keyWidth bytes (the primary key), then the block number encoded as a 16-bit integer.
std::string TableImage::xRecord(const Secondary& x, std::string_view dbRecord, uint16_t block) const {
    std::string xr;
    xr.reserve(static_cast<size_t>(x.size));
    for (int f : x.def.fields) {
        const Field& fd = data_.fields[static_cast<size_t>(f)];
        xr.append(dbRecord, static_cast<size_t>(fd.offset), static_cast<size_t>(fd.width));
    }
    xr.append(dbRecord, 0, static_cast<size_t>(keyWidth_));
    uint8_t bn[2];
    encodeInt16(bn, static_cast<int16_t>(block));
    xr.append(reinterpret_cast<const char*>(bn), 2);
    return xr;
}

// Rebuilt on each call from the chain's current counts and blocks. Fields are numbered 1..n in
// table order.
Bytes TableImage::dbHeader() const {
    DataHeaderSpec db;
    db.fileType = data_.keyFields > 0 ? 0 : 2;
    db.level = data_.level;
    db.recordSize = data_.recordSize;
    db.blockSize = data_.blockSize;
    db.numRecords = db_.recordCount();
    db.fileBlocks = db_.fileBlocks();
    db.firstBlock = db_.firstBlock();
    db.lastBlock = db_.lastBlock();
    db.fields = data_.fields;
    db.numKeyFields = data_.keyFields;
    for (size_t i = 0; i < data_.fields.size(); ++i) db.fieldNumbers.push_back(static_cast<uint16_t>(i + 1));
    db.tableName = dbFileName_;
    db.cc1 = data_.changeCount1;
    db.cc2 = data_.changeCount2;
    db.autoInc = data_.autoInc;
    db.sortOrder = data_.sortOrder;
    db.sortName = data_.sortName;
    db.codePage = data_.codePage;
    db.key = data_.key;
    return buildDataHeader(db);
}

// With no secondary, this builds the .PX header over the leading key fields. Otherwise it builds
// the .Y header over the .X fields without Blk Num, with file type 7 for composite and 4
// otherwise.
Bytes TableImage::treeHeader(const Secondary* x) const {
    const std::string base = dbfiles::baseName(dbFileName_);
    if (!x) {
        std::vector<Field> keyFields(data_.fields.begin(), data_.fields.begin() + data_.keyFields);
        return buildIndexHeader(1, data_.level, keyFields, *px_, data_.sortOrder, base + ".PX",
                                data_.changeCount1);
    }
    std::vector<Field> yKey(x->fields.begin(), x->fields.end() - 1);
    return buildIndexHeader(x->composite() ? 7 : 4, data_.level, yKey, *x->tree, data_.sortOrder,
                            base + ".Y" + x->ext, data_.changeCount1);
}

Bytes TableImage::xHeader(const Secondary& x) const {
    const bool xg = x.composite();
    DataHeaderSpec xs;
    xs.fileType = xg ? 8 : 5;
    xs.level = data_.level;
    xs.recordSize = x.size;
    xs.blockSize = data_.blockSize;
    xs.numRecords = x.chain->recordCount();
    xs.fileBlocks = x.chain->fileBlocks();
    xs.firstBlock = x.chain->firstBlock();
    xs.lastBlock = x.chain->lastBlock();
    xs.fields = x.fields;
    // Every .X field except the trailing block number counts as a key field.
    xs.numKeyFields = static_cast<int>(x.fields.size()) - 1;
    xs.indexFieldNumber = static_cast<uint8_t>(x.def.fields[0] + 1);
    xs.fieldNumbers = x.numbers;
    if (xg) xs.indexName = x.def.name;
    // The case-insensitive bit is set only for composite indexes. The descending and unique bits
    // are set for both kinds.
    xs.flags55 = static_cast<uint8_t>((xg && x.def.caseInsensitive ? 0x01 : 0) |
                                      (x.def.descending ? 0x10 : 0) | (x.def.unique ? 0x20 : 0));
    xs.tableName = dbfiles::baseName(dbFileName_) + ".X" + x.ext;
    xs.stamp2C = 0xFF;
    xs.cc1 = data_.changeCount1;
    xs.cc2 = data_.changeCount2;
    xs.stamp2F = data_.changeCount1;
    xs.sortOrder = data_.sortOrder;
    xs.sortName = data_.sortName;
    xs.codePage = data_.codePage;
    xs.key = data_.key;
    xs.changeCount4 = 0;
    return buildDataHeader(xs);
}

namespace {
// The header is followed by every block of the chain. Block n starts at header size +
// (n-1)*blockSize. flush uses the same layout to write single blocks.
Bytes chainFile(Bytes header, const RecordChain& chain, int blockSize, uint32_t key) {
    const size_t start = header.size();
    header.resize(start + static_cast<size_t>(chain.fileBlocks()) * static_cast<size_t>(blockSize));
    for (uint16_t n = 1; n <= chain.fileBlocks(); ++n)
        chain.render(n, header.data() + start + (n - 1u) * static_cast<size_t>(blockSize), key);
    return header;
}

// Tree blocks follow the header in the same way, at the tree's own block size.
Bytes treeFile(Bytes header, const IndexTree& tree) {
    const size_t start = header.size();
    const auto bs = static_cast<size_t>(tree.blockSize());
    header.resize(start + tree.blocks() * bs);
    for (uint16_t n = 1; n <= tree.blocks(); ++n) tree.render(n, header.data() + start + (n - 1u) * bs);
    return header;
}
}  // namespace

FileList TableImage::render() {
    const std::string base = dbfiles::baseName(dbFileName_);
    FileList files;
    files.emplace_back(dbFileName_, chainFile(dbHeader(), db_, data_.blockSize, data_.key));
    if (data_.blobCount > 0) files.emplace_back(base + ".MB", mb_.takeFile(data_.key));
    if (px_) {
        files.emplace_back(base + ".PX", treeFile(treeHeader(nullptr), *px_));
        px_->dirty().clear();
    }
    for (auto& x : secondaries_) {
        files.emplace_back(base + ".X" + x->ext,
                           chainFile(xHeader(*x), *x->chain, data_.blockSize, data_.key));
        files.emplace_back(base + ".Y" + x->ext, treeFile(treeHeader(x.get()), *x->tree));
        x->tree->dirty().clear();
    }
    return files;
}

// Opens the files render produced, read-write, in the directory. The .DB is opened first because
// dbDescriptor and flush take files_.front() as the .DB. If any open fails, it throws Io, and the
// files already opened are closed along with files_.
void TableImage::attach(const std::string& dir) {
    auto open = [&](const std::string& name) {
        auto f = std::make_unique<File>();
        f->name = name;
        f->path = dir + "/" + name;
        f->fd = ::open(f->path.c_str(), O_RDWR | O_CLOEXEC);
        if (f->fd < 0) throw Error(Error::Kind::Io, "cannot open " + f->path + ": " + std::strerror(errno));
        files_.push_back(std::move(f));
        return files_.back().get();
    };
    const std::string base = dbfiles::baseName(dbFileName_);
    journal_ = std::make_unique<Journal>(dir, dbFileName_);
    open(dbFileName_);
    if (data_.blobCount > 0) {
        File* mb = open(base + ".MB");
        mb_.attach(mb->fd, data_.key, mb->path);
    }
    if (px_) pxFile_ = open(base + ".PX");
    for (auto& x : secondaries_) {
        x->x = open(base + ".X" + x->ext);
        x->y = open(base + ".Y" + x->ext);
    }
}

// Returns -1 until attach has opened the .DB.
int TableImage::dbDescriptor() const {
    return files_.empty() ? -1 : files_.front()->fd;
}

// Each new block is added to the tree after the block it follows, with its first key and count.
// Blocks that changed get their first key and count updated.
void TableImage::applyToIndex(const RecordChain& chain, IndexTree& tree, const RecordChain::Events& ev,
                              int keyWidth) {
    auto firstKey = [&](uint16_t n) {
        return chain.block(n).records.front().substr(0, static_cast<size_t>(keyWidth));
    };
    auto count = [&](uint16_t n) { return static_cast<uint32_t>(chain.block(n).records.size()); };
    for (const auto& [after, added] : ev.added) tree.add(after, added, firstKey(added), count(added));
    for (uint16_t n : ev.changed) tree.update(n, firstKey(n), count(n));
}

std::optional<RecordChain::Pos> TableImage::xFind(const Secondary& x, std::string_view dbStored) const {
    // The block number is not part of the sort key, so any will do for finding the record.
    return x.chain->find(xRecord(x, dbStored, 0));
}

// The chain events are kept in x.events until settle applies them to the tree.
void TableImage::xInsert(Secondary& x, std::string_view dbStored, uint16_t block) {
    x.chain->insert(xRecord(x, dbStored, block), x.events);
    x.headerDirty = true;
}

// Applies the .DB events to the .PX tree, then repoints secondary entries at the records' new
// blocks. Each moved record's block is found again by its key.
void TableImage::dbChanged(RecordChain::Events& ev) {
    if (px_) applyToIndex(db_, *px_, ev, keyWidth_);
    // Records that moved to a new block: their index entries name the block they are in.
    for (const std::string* moved : ev.moved) {
        const uint16_t block = db_.find(moved->substr(0, static_cast<size_t>(keyWidth_)))->block->number;
        // Only a keyed table has secondary indexes, and their fields are never blobs: the record
        // as the table holds it gives their entries.
        std::string held;
        // In compact mode a moved entry holds only the key and cells, so the full record comes
        // from recordOf. 'held' backs the view.
        const std::string_view record = compact_ ? recordOf(*moved).raw.view(held) : std::string_view(*moved);
        for (auto& x : secondaries_)
            if (auto p = xFind(*x, record)) x->chain->replace(*p, xRecord(*x, record, block), x->events);
    }
    // Cleared once handled, so a later dbChanged on the same events does not redo them.
    ev.moved.clear();
}

// The .DB insert comes first, because secondary entries need the block it lands in. settle runs
// last, after every chain has recorded its events.
void TableImage::inserted(const Record& record) {
    RecordChain::Events ev;
    const RecordChain::Pos p = db_.insert(stored(record, nullptr, nullptr), ev);
    // Only the index chains change from here on, so 'p' stays where the record is.
    dbChanged(ev);
    std::string held;
    const std::string_view raw = record.raw.view(held);
    for (auto& x : secondaries_) xInsert(*x, raw, p.block->number);
    settle(ev);
}

// Returns false, with nothing changed, when the change would empty a block or a secondary entry
// cannot be found. This covers a moving key whose record is alone in its block, and a changing
// secondary entry that is alone in its block. All of these checks finish before the first change
// is made.
bool TableImage::replaced(size_t ordinal, const Record& before, const Record& after) {
    const auto kw = static_cast<size_t>(keyWidth_);
    RecordChain::Pos p = px_ ? *db_.find(before.raw.substr(0, kw)) : db_.at(ordinal);
    // A copy is made, because the chain is about to change and stored() reads the old cells to
    // keep unchanged blobs where they are.
    const std::string oldStored = p.block->records[p.index];
    const bool keyMoved = px_ && before.raw.compare(after.raw, kw) != 0;
    std::string heldBefore, heldAfter;
    const std::string_view beforeRaw = before.raw.view(heldBefore), afterRaw = after.raw.view(heldAfter);
    if (keyMoved && p.block->records.size() <= 1) return false;
    // Secondary entries change when their fields or the primary key do.
    std::vector<Secondary*> changing;
    for (auto& x : secondaries_)
        if (keyMoved || xRecord(*x, beforeRaw, 0) != xRecord(*x, afterRaw, 0)) {
            auto xp = xFind(*x, beforeRaw);
            if (!xp || xp->block->records.size() <= 1) return false;
            changing.push_back(x.get());
        }
    std::string newStored = stored(after, &before, &oldStored);
    for (Secondary* x : changing) x->chain->erase(*xFind(*x, beforeRaw), x->events);
    RecordChain::Events ev;
    uint16_t block = p.block->number;
    std::string newKey = newStored.substr(0, kw);
    if (keyMoved) {
        db_.erase(p, ev);
        // A new key can belong in another block, so the record is erased and inserted again rather
        // than replaced.
        block = db_.insert(std::move(newStored), ev).block->number;
    } else {
        db_.replace(p, std::move(newStored), ev);
    }
    dbChanged(ev);
    if (!changing.empty()) {
        // Inserting and repointing can move the record, so a keyed table finds its block again by
        // the new key. An unkeyed table keeps its position.
        RecordChain::Pos q = px_ ? *db_.find(newKey) : p;
        block = q.block->number;
        for (Secondary* x : changing) xInsert(*x, afterRaw, block);
    }
    settle(ev);
    return true;
}

// Follows the same rule as replaced: it refuses if any block would be left empty. The secondary
// positions are all found before anything is erased.
bool TableImage::erased(size_t ordinal, const Record& record) {
    const auto kw = static_cast<size_t>(keyWidth_);
    RecordChain::Pos p = px_ ? *db_.find(record.raw.substr(0, kw)) : db_.at(ordinal);
    if (p.block->records.size() <= 1) return false;
    std::vector<RecordChain::Pos> xs;
    std::string held;
    const std::string_view raw = record.raw.view(held);
    for (auto& x : secondaries_) {
        auto xp = xFind(*x, raw);
        if (!xp || xp->block->records.size() <= 1) return false;
        xs.push_back(*xp);
    }
    for (size_t i = 0; i < secondaries_.size(); ++i) {
        secondaries_[i]->chain->erase(xs[i], secondaries_[i]->events);
        secondaries_[i]->headerDirty = true;
    }
    RecordChain::Events ev;
    db_.erase(p, ev);
    dbChanged(ev);
    settle(ev);
    return true;
}

// Merges the .DB dirty blocks and applies each secondary's pending events to its tree. Each
// secondary's events are then reset so the next change starts empty, and the image is marked as
// needing a flush.
void TableImage::settle(const RecordChain::Events& ev) {
    dbDirty_.insert(ev.dirty.begin(), ev.dirty.end());
    for (auto& x : secondaries_) {
        if (x->events.dirty.empty() && x->events.added.empty() && x->events.changed.empty()) continue;
        applyToIndex(*x->chain, *x->tree, x->events, x->keyWidth());
        x->dirty.insert(x->events.dirty.begin(), x->events.dirty.end());
        x->events = RecordChain::Events{};
        x->headerDirty = true;
    }
    pending_ = true;
}

// Does nothing until there is a pending change and attach has run. The buffer is at least 32768
// bytes, because an index block can reach 32 KB at levels 5 and 7 even when data blocks are
// smaller.
void TableImage::flush() {
    if (!pending_ || files_.empty()) return;
    const int bs = data_.blockSize;
    Bytes buf(static_cast<size_t>(std::max(bs, 32768)));
    // The burst is gone through twice: first to tell the journal where it writes, so that it
    // keeps what is there, then to render and write each block.
    std::vector<BlockWrite> extents;
    bool planning = true;
    // The planning pass only records the file, offset and size of each write. The second pass
    // renders into 'buf' and writes it.
    auto put = [&](const File& f, size_t size, off_t offset, auto&& render) {
        if (planning) {
            extents.push_back({f.fd, &f.name, offset, size});
        } else {
            render();
            dbfiles::writeAt(f.fd, buf.data(), size, offset, f.path);
        }
    };
    auto writeChain = [&](const File& f, const RecordChain& chain, const std::set<uint16_t>& dirty,
                          size_t headerSize) {
        // Block n of a chain sits after the header at (n-1)*blockSize, the same layout chainFile
        // builds.
        for (uint16_t n : dirty)
            put(f, static_cast<size_t>(bs),
                static_cast<off_t>(headerSize + (n - 1u) * static_cast<size_t>(bs)),
                [&] { chain.render(n, buf.data(), data_.key); });
    };
    auto writeTree = [&](const File& f, IndexTree& tree) {
        const auto tbs = static_cast<size_t>(tree.blockSize());
        for (uint16_t n : tree.dirty())
            put(f, tbs, static_cast<off_t>(0x800 + (n - 1u) * tbs), [&] { tree.render(n, buf.data()); });
    };
    // Only the fixed part of a header changes with the records (counts, blocks, root, autoincrement).
    auto writeHeader = [&](const File& f, const Bytes& header) {
        put(f, 0x58, 0, [&] { std::memcpy(buf.data(), header.data(), 0x58); });
    };
    // Headers are built once before both passes, so the planned extents and the writes match.
    const Bytes dbHead = dbHeader();
    const Bytes pxHead = px_ ? treeHeader(nullptr) : Bytes{};
    std::vector<Secondary*> changed;
    // A secondary's blocks become dirty only through settle, which also sets headerDirty, so this
    // list covers every secondary with anything to write.
    for (auto& x : secondaries_)
        if (x->headerDirty) changed.push_back(x.get());
    std::vector<Bytes> xHeads, yHeads;
    for (Secondary* x : changed) {
        xHeads.push_back(xHeader(*x));
        yHeads.push_back(treeHeader(x));
    }
    // Data blocks first, then the trees over them, then the headers that count them, the .DB's
    // last.
    auto burst = [&] {
        writeChain(*files_.front(), db_, dbDirty_, dbHead.size());
        for (size_t i = 0; i < changed.size(); ++i)
            writeChain(*changed[i]->x, *changed[i]->chain, changed[i]->dirty, xHeads[i].size());
        if (px_) writeTree(*pxFile_, *px_);
        for (Secondary* x : changed) writeTree(*x->y, *x->tree);
        for (size_t i = 0; i < changed.size(); ++i) {
            writeHeader(*changed[i]->y, yHeads[i]);
            writeHeader(*changed[i]->x, xHeads[i]);
        }
        if (px_) writeHeader(*pxFile_, pxHead);
        writeHeader(*files_.front(), dbHead);
    };
    // The journal is told every extent before the first write, and ended only after all of them
    // are written. The dirty sets are cleared only after that.
    burst();
    journal_->begin(extents);
    planning = false;
    burst();
    journal_->end();
    dbDirty_.clear();
    if (px_) px_->dirty().clear();
    for (Secondary* x : changed) {
        x->dirty.clear();
        x->tree->dirty().clear();
        x->headerDirty = false;
    }
    pending_ = false;
}

// flush writes the pending blocks and fsync forces each open file to disk. The first fsync failure
// throws Io.
void TableImage::sync() {
    flush();
    for (const auto& f : files_)
        if (::fsync(f->fd) != 0)
            throw Error(Error::Kind::Io, "cannot write " + f->path + ": " + std::strerror(errno));
}

}  // namespace talvik::paradox
