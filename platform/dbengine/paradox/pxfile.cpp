#include "platform/dbengine/paradox/pxfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <set>

#include "platform/core/error.h"
#include "platform/core/stream.h"
#include "platform/dbengine/core/codec.h"
#include "platform/dbengine/core/recovery.h"
#include "platform/dbengine/crashpoint.h"
#include "platform/dbengine/definitions.h"
#include "platform/dbengine/filenames.h"
#include "platform/dbengine/paradox/image.h"
#include "platform/dbengine/paradox/pxcrypt.h"
#include "platform/dbengine/paradox/rescue.h"

namespace talvik::paradox {

using dbfiles::baseName;
using dbfiles::corrupt;
using dbfiles::crashPoint;
using dbfiles::extensionOf;
using dbfiles::readAt;
using dbfiles::readFile;
using dbfiles::upperAscii;

using Bytes = std::vector<uint8_t>;

std::vector<size_t> indexOrder(const TableData& data, const SecondaryIndex& index) {
    // One sort key per record, compared with memcmp: cheaper than going through the order for
    // every comparison of the sort.
    const SortOrder order = secondaryOrder(data, index);
    const size_t n = data.records.size();
    std::vector<std::string> keys;
    keys.reserve(n);
    std::string scratch;
    for (const auto& r : data.records) keys.push_back(order.key(r->raw.view(scratch)));
    std::vector<size_t> positions(n);
    for (size_t i = 0; i < n; ++i) positions[i] = i;
    std::sort(positions.begin(), positions.end(), [&](size_t a, size_t b) {
        int c = keys[a].compare(keys[b]);
        return c < 0 || (c == 0 && a < b);
    });
    return positions;
}

int levelOfVersion(uint8_t version) {
    if (version <= 4) return 3;
    if (version <= 9) return 4;
    if (version <= 0x0B) return 5;
    return 7;
}

uint8_t versionOfLevel(int level) {
    switch (level) {
        case 3:
            return 0x04;
        case 4:
            return 0x09;
        case 5:
            return 0x0B;
        default:
            return 0x0C;
    }
}

uint32_t passwordChecksum(const std::string& password) {
    if (password.empty()) return 0;
    return static_cast<uint32_t>(px_passwd_checksum(password.c_str()) & 0xFFFFFFFFL);
}

std::vector<std::string> companionFiles(const std::string& dir, const std::string& dbFileName) {
    // Only names Paradox gives its companions, so that no foreign file (name.xls) is touched.
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    return dbfiles::filesOfTable(dir, dbFileName, [&](const std::string& ext) {
        return ext == "PX" || ext == "MB" ||
               (ext.size() == 3 && (ext[0] == 'X' || ext[0] == 'Y') &&
                ((hex(ext[1]) && hex(ext[2])) ||
                 (ext[1] == 'G' && std::isalnum(static_cast<unsigned char>(ext[2])))));
    });
}

// ---- reading -----------------------------------------------------------------------------------

namespace {

struct ParsedHeader {
    uint16_t recordSize = 0, headerSize = 0;
    uint8_t fileType = 0;
    int blockSize = 0;
    uint32_t numRecords = 0;
    uint16_t fileBlocks = 0, firstBlock = 0;
    int numFields = 0, numKeyFields = 0;
    uint8_t version = 0;
    int level = 0;
    uint32_t key = 0;
    uint8_t sortOrder = 0;
    std::string sortName;
    uint16_t codePage = 0;
    uint32_t autoInc = 0;
    uint8_t cc1 = 0, cc2 = 0;
    uint8_t flags55 = 0;
    uint8_t indexFieldNumber = 0;
    std::vector<Field> fields;
    std::vector<uint16_t> fieldNumbers;
    std::string indexName;
};

std::string cString(const Bytes& f, size_t pos, size_t limit) {
    std::string s;
    while (pos < limit && pos < f.size() && f[pos] != 0) s += static_cast<char>(f[pos++]);
    return s;
}

ParsedHeader parseDataHeader(const Bytes& f, const std::string& display) {
    ParsedHeader h;
    if (f.size() < 0x58) corrupt(display, "the file is shorter than its header");
    const uint8_t* p = f.data();
    h.recordSize = getLE16(p);
    h.headerSize = getLE16(p + 2);
    h.fileType = p[4];
    h.blockSize = p[5] * 1024;
    h.numRecords = getLE32(p + 6);
    h.fileBlocks = getLE16(p + 0x0C);
    h.firstBlock = getLE16(p + 0x0E);
    h.numFields = static_cast<int16_t>(getLE16(p + 0x21));
    h.numKeyFields = static_cast<int16_t>(getLE16(p + 0x23));
    h.version = p[0x39];
    h.sortOrder = p[0x29];
    h.cc1 = p[0x2D];
    h.cc2 = p[0x2E];
    h.autoInc = getLE32(p + 0x49);
    h.flags55 = p[0x55];
    h.indexFieldNumber = p[0x15];
    if (h.fileType > 8 || h.fileType == 1 || h.fileType == 4 || h.fileType == 7)
        corrupt(display, "unknown file type " + std::to_string(h.fileType));
    if (p[5] < 1 || p[5] > 32) corrupt(display, "bad block size");
    if (h.version < 3 || h.version > 15) corrupt(display, "unknown file version");
    if (h.recordSize == 0) corrupt(display, "record size 0");
    if (h.headerSize < 0x58 || h.headerSize > f.size()) corrupt(display, "bad header size");
    if (h.numFields < 1 || h.numFields > 255) corrupt(display, "bad field count");
    if (h.numKeyFields < 0 || h.numKeyFields > h.numFields) corrupt(display, "bad key field count");
    h.level = levelOfVersion(h.version);
    const bool ext = h.version >= 5;
    if (ext && h.headerSize < 0x78) corrupt(display, "bad header size");
    const size_t limit = h.headerSize;
    size_t pos = ext ? 0x78 : 0x58;
    const uint32_t key25 = getLE32(p + 0x25);
    h.key = (ext && key25 == kNoKeyMark) ? getLE32(p + 0x5C) : key25;
    if (ext) h.codePage = getLE16(p + 0x6A);
    const size_t n = static_cast<size_t>(h.numFields);
    if (pos + 2 * n > limit) corrupt(display, "field descriptors outside the header");
    int width = 0;
    for (size_t i = 0; i < n; ++i) {
        Field fd;
        fd.code = p[pos + 2 * i];
        fd.size = p[pos + 2 * i + 1];
        if (!isKnownFieldCode(fd.code)) corrupt(display, "unknown field type " + std::to_string(fd.code));
        if ((fd.code == pxAlpha || fd.code == pxBytes) && fd.size == 0) corrupt(display, "field of size 0");
        if (isBlobCode(fd.code) && fd.size < 10) corrupt(display, "blob field shorter than its descriptor");
        width += storedWidth(fd.code, fd.size);
        h.fields.push_back(fd);
    }
    if (width != h.recordSize) corrupt(display, "record size does not match the fields");
    pos += 2 * n + 4 + 4 * n + static_cast<size_t>(tableNameSize(h.level == 7 && h.version >= 0x0C ? 7 : 4));
    for (size_t i = 0; i < n; ++i) {
        if (pos >= limit) corrupt(display, "field names outside the header");
        h.fields[i].name = cString(f, pos, limit);
        pos += h.fields[i].name.size() + 1;
    }
    if (ext) {
        size_t numbers = 0x58 + getLE16(p + 0x66);
        if (getLE16(p + 0x66) != 0 && numbers + 2 * n <= limit)
            for (size_t i = 0; i < n; ++i) h.fieldNumbers.push_back(getLE16(p + numbers + 2 * i));
        size_t sortPos = 0x58 + getLE16(p + 0x6E);
        if (getLE16(p + 0x6E) != 0 && sortPos < limit) h.sortName = cString(f, sortPos, limit);
        size_t namePos = 0x58 + getLE16(p + 0x68);
        if (getLE16(p + 0x68) != 0 && namePos < limit) h.indexName = cString(f, namePos, limit);
    }
    return h;
}

// A table's blob file, read a piece at a time as records need it, so that a walk of a table never
// holds the whole file.
class BlobFile {
public:
    BlobFile() = default;
    BlobFile(const BlobFile&) = delete;
    BlobFile& operator=(const BlobFile&) = delete;
    ~BlobFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    void open(const std::string& path, uint32_t key) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0) size_ = static_cast<size_t>(st.st_size);
        key_ = key;
    }
    // 0 when there is none.
    size_t size() const { return size_; }
    // The n bytes at 'offset' (a multiple of 256, the cipher's unit), decrypted; they must lie
    // inside the file. Valid until the next read.
    const uint8_t* read(size_t offset, size_t n, const std::string& display) {
        // The cipher works on whole 256-byte pieces; a piece the file cuts short stays as it is.
        const size_t whole = std::min((n + 255) / 256 * 256, size_ - offset);
        buffer_.resize(whole);
        if (!readAt(fd_, buffer_.data(), whole, static_cast<off_t>(offset)))
            corrupt(display, "the blob file (.MB) cannot be read");
        if (key_) px_decrypt_mb_block(buffer_.data(), buffer_.data(), key_, whole / 256 * 256);
        return buffer_.data();
    }

private:
    int fd_ = -1;
    size_t size_ = 0;
    uint32_t key_ = 0;
    Bytes buffer_;
};

// Resolves a blob field of a record read from disk into its content.
std::string readBlob(BlobFile& mb, const Field& fd, const uint8_t* cell, const std::string& display) {
    const int leader = fd.width - 10;
    const uint8_t* desc = cell + leader;
    uint32_t word = getLE32(desc);
    uint32_t length = getLE32(desc + 4);
    if (length == 0) return {};
    std::string data;
    if (word == 0) {
        if (length > static_cast<uint32_t>(leader))
            corrupt(display, "blob of field " + fd.name + " overflows its leader");
        return std::string(reinterpret_cast<const char*>(cell), length);
    }
    const size_t offset = word & 0xFFFFFF00u;
    const uint32_t index = word & 0xFF;
    if (mb.size() == 0) corrupt(display, "the blob file (.MB) is missing");
    if (offset == 0 || offset + kMbUnit > mb.size())
        corrupt(display, "blob of field " + fd.name + " points outside the blob file");
    const uint8_t* blk = mb.read(offset, kMbUnit, display);
    if (index == 0xFF) {
        if (blk[0] != 2)
            corrupt(display, "blob of field " + fd.name + " points to a block of the wrong kind");
        uint32_t len = getLE32(blk + 3);
        if (len != length || offset + 9 + static_cast<size_t>(len) > mb.size())
            corrupt(display, "blob of field " + fd.name + " has a bad length");
        blk = mb.read(offset, 9 + static_cast<size_t>(len), display);
        data.assign(reinterpret_cast<const char*>(blk + 9), len);
    } else {
        if (blk[0] != 3 || index > 63)
            corrupt(display, "blob of field " + fd.name + " points to a block of the wrong kind");
        const uint8_t* slot = blk + 12 + 5 * index;
        size_t start = static_cast<size_t>(slot[0]) * 16;
        size_t chunks = slot[1];
        size_t last = slot[4];
        if (slot[0] == 0 || chunks == 0 || last == 0 || last > 16)
            corrupt(display, "blob of field " + fd.name + " has an empty slot");
        size_t len = (chunks - 1) * 16 + last;
        if (len != length || start + len > kMbUnit)
            corrupt(display, "blob of field " + fd.name + " has a bad length");
        data.assign(reinterpret_cast<const char*>(blk + start), len);
    }
    if (fd.code == pxGraphic || fd.code == pxOle) {
        if (data.size() >= 8) data.erase(0, 8);
    }
    return data;
}

}  // namespace

HeaderFacts readHeaderFacts(const std::string& dbPath, const std::string& display) {
    Bytes f;
    if (!readFile(dbPath, f, 0x10000))
        throw Error(Error::Kind::NotFound, "Table " + display + " does not exist");
    ParsedHeader h = parseDataHeader(f, display);
    return HeaderFacts{h.level, h.key};
}

// ---- reading ------------------------------------------------------------------------------

struct RecordStream::State {
    std::string display;
    ParsedHeader h;
    TableData* data = nullptr;
    int fd = -1;
    size_t fileSize = 0;
    size_t available = 0;  // blocks in the file, the last one counted even when it is cut
    size_t read = 0;       // records handed out since the first block
    // The file is shorter than the blocks its header counts: the first block it lacks wholly or
    // in part (0 when the file is whole), and whether records were lost with it on this walk.
    uint16_t cutBlock = 0;
    bool lost = false;
    int capacity = 0;  // records a block holds
    std::vector<uint8_t> seen;
    Bytes buffer;
    uint16_t block = 0;  // the next block of the chain; 0 at the end
    BlobFile mb;
    std::string pxPath;  // the primary index, when the table has one
    // Set when the chain looped: where it did, and the blocks read instead of following it.
    uint16_t loopBlock = 0;
    RescueOrder rescue;
    size_t rescueAt = 0;
    ~State() {
        if (fd >= 0) ::close(fd);
    }
};

RecordStream::RecordStream(const std::string& dbPath, const std::vector<std::string>& passwords,
                           const std::string& display, TableData& d)
    : s_(std::make_unique<State>()) {
    s_->display = display;
    s_->data = &d;
    Bytes f;
    if (!readFile(dbPath, f, 0x10000))
        throw Error(Error::Kind::NotFound, "Table " + display + " does not exist");
    ParsedHeader& h = s_->h;
    h = parseDataHeader(f, display);
    if (h.fileType != 0 && h.fileType != 2) corrupt(display, "not a table file");
    if (h.key) {
        bool ok = false;
        for (const std::string& pw : passwords) {
            // The checksum is made over the password in the table's ANSI code page.
            std::string ansi;
            try {
                ansi = toCodePage(pw, 1252, "password");
            } catch (const Error&) {
                continue;
            }
            if (passwordChecksum(ansi) == h.key) ok = true;
        }
        if (!ok)
            throw Error(Error::Kind::Invalid,
                        "Table " + display + " is protected and no valid password was given");
    }
    d.level = h.level;
    d.blockSize = h.blockSize;
    d.sortOrder = h.sortOrder;
    d.sortName = h.sortName;
    d.codePage = h.codePage;
    d.key = h.key;
    d.autoInc = h.autoInc;
    d.changeCount1 = h.cc1;
    d.changeCount2 = h.cc2;
    d.fields = h.fields;
    d.keyFields = h.fileType == 0 ? h.numKeyFields : 0;
    d.layout();

    s_->fd = ::open(dbPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (s_->fd < 0) throw Error(Error::Kind::Io, "cannot read " + dbPath + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(s_->fd, &st) != 0) throw Error(Error::Kind::Io, "cannot read " + dbPath);
    const size_t fileSize = static_cast<size_t>(st.st_size);
    const size_t bs = static_cast<size_t>(h.blockSize);
    s_->fileSize = fileSize;
    s_->available = fileSize < h.headerSize ? 0 : (fileSize - h.headerSize + bs - 1) / bs;
    if (fileSize < h.headerSize + h.fileBlocks * bs)
        s_->cutBlock =
            static_cast<uint16_t>(fileSize < h.headerSize ? 1 : (fileSize - h.headerSize) / bs + 1);
    s_->capacity = static_cast<int>((bs - 6) / h.recordSize);
    s_->buffer.resize(bs);

    const auto [dirForScan, fileName] = dbfiles::splitPath(dbPath);
    const std::vector<std::string> companions = companionFiles(dirForScan, fileName);
    if (d.blobCount > 0)
        for (const std::string& c : companions)
            if (upperAscii(extensionOf(c)) == "MB") s_->mb.open(dirForScan + "/" + c, d.key);

    // Secondary indexes: their definitions live in the .X*/.XG* headers.
    for (const std::string& c : companions) {
        std::string ext = upperAscii(extensionOf(c));
        if (ext == "PX" && d.keyFields > 0) s_->pxPath = dirForScan + "/" + c;
        if (ext.size() != 3 || ext[0] != 'X') continue;
        Bytes x;
        if (!readFile(dirForScan + "/" + c, x, 0x10000)) continue;  // the header is enough
        ParsedHeader xh;
        try {
            xh = parseDataHeader(x, display + " index " + c);
        } catch (const Error&) {
            d.damagedIndex = c;  // the data stays readable
            continue;
        }
        SecondaryIndex si;
        int m = d.keyFields > 0 ? xh.numFields - 1 - d.keyFields : xh.numFields - 3;
        if (!xh.fieldNumbers.empty() && m >= 1) {
            for (int i = 0; i < m; ++i) {
                int num = xh.fieldNumbers[static_cast<size_t>(i)] & 0x7FFF;
                if (num < 1 || num > static_cast<int>(d.fields.size())) {
                    si.fields.clear();
                    break;
                }
                if (xh.fieldNumbers[static_cast<size_t>(i)] & 0x8000) si.descending = true;
                si.fields.push_back(num - 1);
            }
        } else if (xh.indexFieldNumber >= 1 && xh.indexFieldNumber <= d.fields.size()) {
            si.fields.push_back(xh.indexFieldNumber - 1);
        }
        if (si.fields.empty()) {
            d.damagedIndex = c;
            continue;
        }
        bool xg = xh.fileType == 6 || xh.fileType == 8;
        if (xh.flags55 & 0x10) si.descending = true;
        if (xh.flags55 & 0x20) si.unique = true;
        if (xg && (xh.flags55 & 0x01)) si.caseInsensitive = true;
        si.name =
            xg && !xh.indexName.empty() ? xh.indexName : d.fields[static_cast<size_t>(si.fields[0])].name;
        si.named = xg;  // stays an .XGn on rewrite, with the case sensitivity its flags give
        si.file = c;
        d.indexes.push_back(std::move(si));
    }
    restart();
}

RecordStream::~RecordStream() = default;

size_t RecordStream::recordCount() const {
    // A damaged header may claim any number; the blocks the file has bound it.
    return std::min<size_t>(s_->h.numRecords, s_->available * static_cast<size_t>(std::max(s_->capacity, 1)));
}

size_t RecordStream::recordsRead() const {
    return s_->read;
}

void RecordStream::restart() {
    s_->seen.assign(65536, 0);
    s_->block = s_->h.firstBlock;
    s_->read = 0;
    s_->lost = false;
    s_->loopBlock = 0;
    s_->rescueAt = 0;
}

bool RecordStream::next(std::vector<std::unique_ptr<Record>>& out, size_t atLeast) {
    State& s = *s_;
    const ParsedHeader& h = s.h;
    const TableData& d = *s.data;
    const size_t bs = static_cast<size_t>(h.blockSize);
    const size_t before = out.size();
    uint8_t* blk = s.buffer.data();
    // The next block of a walk that no longer follows the chain; 0 when none is left.
    auto nextRescued = [&s] {
        while (s.rescueAt < s.rescue.blocks.size()) {
            const uint16_t b = s.rescue.blocks[s.rescueAt++];
            if (!s.seen[b]) return b;
        }
        return uint16_t{0};
    };
    while (s.block != 0 && out.size() - before < atLeast) {
        const uint16_t block = s.block;
        if (s.seen[block]++) {
            // A chain that goes round cannot be followed; its records are looked for where the
            // primary index, or else the file, has blocks.
            if (s.loopBlock == 0) {
                s.loopBlock = block;
                s.rescue = rescueOrder(s.pxPath, static_cast<size_t>(d.keyWidth()), h.fileBlocks);
                s.rescueAt = 0;
            }
            s.block = nextRescued();
            continue;
        }
        if (block > s.available) {
            if (s.cutBlock == 0 || block > h.fileBlocks)
                corrupt(s.display, "block " + std::to_string(block) + " lies beyond the end of the file");
            s.block = 0;  // the chain went on in the part of the file that is missing
            s.lost = true;
            break;
        }
        const size_t at = h.headerSize + (block - 1) * bs;
        // The last block may be cut short; what is missing reads as zeros and is never used.
        const size_t inFile = std::min(bs, s.fileSize - at);
        std::memset(blk, 0, bs);
        if (!readAt(s.fd, blk, inFile, static_cast<off_t>(at)))
            corrupt(s.display, "block " + std::to_string(block) + " cannot be read");
        // The cipher works on 256-byte pieces: of a protected block only whole pieces decrypt.
        const size_t usable = h.key ? inFile / 256 * 256 : inFile;
        if (usable < 6) {  // not even its links are there
            s.block = 0;
            s.lost = true;
            break;
        }
        if (h.key) px_decrypt_db_block(blk, blk, h.key, bs, block);
        int16_t last = static_cast<int16_t>(getLE16(blk + 4));
        int count = last < 0 ? 0 : last / h.recordSize + 1;
        if (last >= 0 && last % h.recordSize != 0)
            corrupt(s.display, "block " + std::to_string(block) + " has a bad record offset");
        if (count > s.capacity)
            corrupt(s.display, "block " + std::to_string(block) + " claims more records than it holds");
        const int whole = static_cast<int>((usable - 6) / h.recordSize);
        if (count > whole) {
            count = whole;
            s.lost = true;
        }
        for (int i = 0; i < count; ++i) {
            auto r = std::make_unique<Record>();
            r->raw.assign(reinterpret_cast<const char*>(blk + 6 + static_cast<size_t>(i) * h.recordSize),
                          h.recordSize);
            r->blobs.resize(static_cast<size_t>(d.blobCount));
            for (const Field& fd : d.fields) {
                if (fd.blobSlot < 0) continue;
                auto* cell = reinterpret_cast<uint8_t*>(r->raw.data()) + fd.offset;
                r->blobs[static_cast<size_t>(fd.blobSlot)] = readBlob(s.mb, fd, cell, s.display);
                std::memset(cell, 0, static_cast<size_t>(fd.width));
            }
            out.push_back(std::move(r));
        }
        s.block = s.loopBlock != 0 ? nextRescued() : getLE16(blk);
    }
    s.read += out.size() - before;
    if (s.block == 0 && (s.cutBlock != 0 || s.loopBlock != 0)) {
        // Only when the walk has ended is it known whether every record was there. Blocks read
        // past a loop may hold records the chain had let go: a count other than the header's is
        // no whole table either.
        s.data->recordsLost = s.lost || s.read < h.numRecords || (s.loopBlock != 0 && s.read != h.numRecords);
        s.data->countedRecords = h.numRecords;
        s.data->cut = walkWarning(s.cutBlock, s.loopBlock, s.rescue.fromIndex, s.data->recordsLost, s.read,
                                  h.numRecords);
    }
    return out.size() > before;
}

TableData readTable(const std::string& dbPath, const std::vector<std::string>& passwords,
                    const std::string& display) {
    TableData d;
    RecordStream stream(dbPath, passwords, display, d);
    d.records.reserve(stream.recordCount());
    while (stream.next(d.records, SIZE_MAX)) {
    }
    for (auto& r : d.records) r->raw.pack();
    if (d.keyFields > 0) {
        // Paradox keeps the chain in key order; sort only what is not (another engine's collation).
        auto less = [&d](const auto& a, const auto& b) { return d.compareKeys(*a, *b) < 0; };
        if (!std::is_sorted(d.records.begin(), d.records.end(), less))
            std::stable_sort(d.records.begin(), d.records.end(), less);
    }

    return d;
}

// ---- writing -------------------------------------------------------------------------------------

std::unique_ptr<TableImage> writeTable(const std::string& dir, const std::string& dbFileName, TableData& d,
                                       const std::string& display, const FileList& extra) {
    if (!d.damagedIndex.empty())
        throw Error(Error::Kind::Corrupt, "Table " + display + " cannot be changed: its index file " +
                                              d.damagedIndex + " is damaged");
    // Writing what could be read of a cut table would make the lost records lost for good.
    if (d.recordsLost) throw Error(Error::Kind::Corrupt, "Table " + display + " can only be read: " + d.cut);
    d.layout();
    if (d.blockSize == 0) {
        int bs = 2048;
        const int maxBs = d.level >= 5 ? 32768 : 4096;
        const int wanted = d.level >= 5 ? 4 : 1;
        while (bs < maxBs && (bs - 6) / d.recordSize < wanted) bs *= 2;
        if ((bs - 6) / d.recordSize < 1)
            throw Error(Error::Kind::Invalid, "Table " + display + ": a record of " +
                                                  std::to_string(d.recordSize) +
                                                  " bytes is too large for level " + std::to_string(d.level));
        d.blockSize = bs;
    }
    if ((d.blockSize - 6) / d.recordSize < 1)
        throw Error(Error::Kind::Invalid, "Table " + display + ": record larger than a block");
    // A fresh stamp on every rewrite tells Paradox the indexes belong to this data.
    d.changeCount1 =
        static_cast<uint8_t>(d.changeCount1 < 2 || d.changeCount1 == 255 ? 2 : d.changeCount1 + 1);
    if (d.changeCount2 == 0) d.changeCount2 = 1;

    auto image = std::make_unique<TableImage>(d, dbFileName, display);
    FileList files = image->render();
    files.insert(files.end(), extra.begin(), extra.end());
    replaceFiles(dir, files, companionFiles(dir, dbFileName));
    d.cut.clear();  // what the records held is now whole on disk
    return image;
}

}  // namespace talvik::paradox
