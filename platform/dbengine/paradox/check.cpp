#include "platform/dbengine/paradox/check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

#include "platform/core/error.h"
#include "platform/dbengine/core/codec.h"
#include "platform/dbengine/filenames.h"
#include "platform/dbengine/paradox/image.h"
#include "platform/dbengine/paradox/pxcrypt.h"
#include "platform/dbengine/paradox/pxfile.h"

namespace talvik::paradox {

namespace {

// A fault found; thrown from deep in a walk, caught once at the top.
struct Fault {
    std::string text;
};

// A block file (.DB, .PX, .X*, .Y*), its blocks read one at a time as the walks ask for them, so
// that checking a table holds none of its files whole.
struct BlockFile {
    std::string name;
    int fd = -1;
    size_t recordSize = 0, headerSize = 0, blockSize = 0;
    uint32_t numRecords = 0, key = 0;
    uint16_t fileBlocks = 0, firstBlock = 0, root = 0;
    int levels = 0;

    BlockFile(const std::string& dir, std::string fileName, uint32_t key_)
        : name(std::move(fileName)), key(key_) {
        fd = ::open((dir + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) throw Fault{name + " cannot be read"};
        const auto size = static_cast<size_t>(st.st_size);
        uint8_t p[0x58];
        if (size < sizeof p) throw Fault{name + " is shorter than its header"};
        if (!readAt(p, sizeof p, 0)) throw Fault{name + " cannot be read"};
        recordSize = getLE16(p);
        headerSize = getLE16(p + 2);
        blockSize = static_cast<size_t>(p[5]) * 1024;
        numRecords = getLE32(p + 6);
        fileBlocks = getLE16(p + 0x0C);
        firstBlock = getLE16(p + 0x0E);
        root = getLE16(p + 0x1E);
        levels = p[0x20];
        if (recordSize == 0 || blockSize == 0 || headerSize < 0x58 || headerSize > size)
            throw Fault{name + " has a damaged header"};
        const size_t whole = headerSize + fileBlocks * blockSize;
        if (size < whole)
            throw Fault{name + " is cut short: its header counts " + std::to_string(fileBlocks) +
                        " blocks, the file holds " + std::to_string((size - headerSize) / blockSize)};
    }
    ~BlockFile() {
        if (fd >= 0) ::close(fd);
    }
    BlockFile(const BlockFile&) = delete;
    BlockFile& operator=(const BlockFile&) = delete;

    bool readAt(uint8_t* out, size_t n, size_t at) const {
        return dbfiles::readAt(fd, out, n, static_cast<off_t>(at));
    }

    // The block's bytes, decrypted; its records (or index entries) in 'records'.
    Bytes block(uint16_t n, std::vector<std::string>& records) const {
        if (n < 1 || n > fileBlocks)
            throw Fault{name + " points to block " + std::to_string(n) + ", which it does not have"};
        Bytes b(blockSize);
        if (!readAt(b.data(), blockSize, headerSize + (n - 1u) * blockSize))
            throw Fault{name + " block " + std::to_string(n) + " cannot be read"};
        if (key) px_decrypt_db_block(b.data(), b.data(), key, blockSize, n);
        const auto last = static_cast<int16_t>(getLE16(b.data() + 4));
        const size_t count = last < 0 ? 0 : static_cast<size_t>(last) / recordSize + 1;
        if ((last >= 0 && static_cast<size_t>(last) % recordSize != 0) || 6 + count * recordSize > blockSize)
            throw Fault{name + " block " + std::to_string(n) + " has a bad record offset"};
        records.clear();
        for (size_t i = 0; i < count; ++i)
            records.emplace_back(reinterpret_cast<const char*>(b.data() + 6 + i * recordSize), recordSize);
        return b;
    }
};

// A block of a chain as the tree over it must describe it.
struct ChainBlock {
    uint16_t number;
    size_t count;
    std::string first;  // the key of its first record; empty when it has none
};

// The blocks in the order of the chain with the first 'keyWidth' bytes of their first records,
// each handed with its records to 'visit' (when given); a loop, a broken back link or a count that
// differs from the header's is a fault.
std::vector<ChainBlock> walkChain(
    const BlockFile& f, size_t keyWidth,
    const std::function<void(uint16_t, const std::vector<std::string>&)>& visit = nullptr) {
    std::vector<ChainBlock> chain;
    std::vector<bool> seen(size_t(f.fileBlocks) + 1);
    std::vector<std::string> records;
    uint32_t count = 0;
    uint16_t prev = 0;
    for (uint16_t n = f.firstBlock; n != 0;) {
        if (n <= f.fileBlocks && seen[n])
            throw Fault{f.name + ": the block chain loops at block " + std::to_string(n)};
        const Bytes b = f.block(n, records);
        seen[n] = true;
        if (getLE16(b.data() + 2) != prev)
            throw Fault{f.name + " block " + std::to_string(n) + " does not link back to block " +
                        std::to_string(prev)};
        count += static_cast<uint32_t>(records.size());
        if (visit) visit(n, records);
        chain.push_back(
            {n, records.size(), records.empty() ? std::string() : records.front().substr(0, keyWidth)});
        prev = n;
        n = getLE16(b.data());
    }
    if (count != f.numRecords)
        throw Fault{f.name + ": the header counts " + std::to_string(f.numRecords) +
                    " records, the blocks hold " + std::to_string(count)};
    return chain;
}

// A tree file (.PX over the .DB, .Y* over its .X*): its lowest level must hold, in chain order,
// every used block of the file it indexes with that block's first key and record count, and each
// upper entry its child's first key and the sum of its counts.
void checkTree(const BlockFile& tree, const std::vector<ChainBlock>& chain, size_t keyWidth) {
    if (tree.recordSize != keyWidth + 6) throw Fault{tree.name + " has entries of the wrong size"};
    std::vector<std::pair<std::string, uint32_t>> leaves;  // key, child; counts checked on the way
    std::vector<uint32_t> leafCounts;
    std::set<uint16_t> seen;
    uint32_t entryCount = 0;
    // Returns the sum of the counts under the block; 'firstKey' is the key of its first entry.
    std::function<uint32_t(uint16_t, int, std::string&)> descend = [&](uint16_t n, int level,
                                                                       std::string& firstKey) {
        if (!seen.insert(n).second) throw Fault{tree.name + " reaches block " + std::to_string(n) + " twice"};
        std::vector<std::string> entries;
        tree.block(n, entries);
        if (entries.empty()) throw Fault{tree.name + " block " + std::to_string(n) + " is empty"};
        entryCount += static_cast<uint32_t>(entries.size());
        uint32_t sum = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::string& e = entries[i];
            const auto* p = reinterpret_cast<const uint8_t*>(e.data()) + keyWidth;
            const auto child = static_cast<uint16_t>(decodeInt16(p));
            const auto count = static_cast<uint32_t>(static_cast<uint16_t>(decodeInt16(p + 2)));
            const std::string key = e.substr(0, keyWidth);
            if (i == 0) firstKey = key;
            if (level == 1) {
                leaves.emplace_back(key, child);
                leafCounts.push_back(count);
            } else {
                std::string childKey;
                const uint32_t below = descend(child, level - 1, childKey);
                if (childKey != key)
                    throw Fault{tree.name + " block " + std::to_string(n) + " holds a key its child block " +
                                std::to_string(child) + " does not start with"};
                if (count != std::min<uint32_t>(below, 0x7FFF))
                    throw Fault{tree.name + " block " + std::to_string(n) + " counts " +
                                std::to_string(count) + " records under block " + std::to_string(child) +
                                ", which holds " + std::to_string(below)};
            }
            sum += count;
        }
        return sum;
    };
    if (tree.levels > 0) {
        std::string rootKey;
        descend(tree.root, tree.levels, rootKey);
    }
    if (entryCount != tree.numRecords)
        throw Fault{tree.name + ": the header counts " + std::to_string(tree.numRecords) +
                    " entries, the tree holds " + std::to_string(entryCount)};
    size_t used = 0;
    for (const ChainBlock& b : chain) used += b.count == 0 ? 0 : 1;
    if (leaves.size() != used)
        throw Fault{tree.name + " indexes " + std::to_string(leaves.size()) + " blocks of " +
                    std::to_string(used)};
    size_t i = 0;
    for (const ChainBlock& b : chain) {
        if (b.count == 0) continue;
        const std::string where =
            tree.name + " entry " + std::to_string(i + 1) + " for block " + std::to_string(b.number);
        if (leaves[i].second != b.number)
            throw Fault{tree.name + " entry " + std::to_string(i + 1) + " points to block " +
                        std::to_string(leaves[i].second) + " instead of block " + std::to_string(b.number)};
        if (leafCounts[i] != std::min<uint32_t>(static_cast<uint32_t>(b.count), 0x7FFF))
            throw Fault{where + " counts " + std::to_string(leafCounts[i]) + " records, the block holds " +
                        std::to_string(b.count)};
        if (leaves[i].first != b.first.substr(0, keyWidth))
            throw Fault{where + " does not hold the block's first key"};
        ++i;
    }
}

// The companion of 'name' whose extension starts with 'first' instead (the .Y* of an .X*).
std::string partner(const std::vector<std::string>& companions, const std::string& name, char first) {
    std::string want = dbfiles::upperAscii(name);
    want[want.size() - 3] = first;
    for (const std::string& c : companions)
        if (dbfiles::upperAscii(c) == want) return c;
    return {};
}

// A secondary index file: one record per table record, each the index fields and the primary key
// as the record holds them, then the block that holds it; ordered like the index.
void checkSecondary(const std::string& dir, const std::vector<std::string>& companions, const TableData& d,
                    const SecondaryIndex& si, const BlockFile& db, size_t records) {
    const BlockFile x(dir, si.file, d.key);
    if (x.recordSize < 2) throw Fault{x.name + " has records of the wrong size"};
    const std::vector<ChainBlock> xChain = walkChain(x, x.recordSize - 2);
    if (x.numRecords != records)
        throw Fault{x.name + " indexes " + std::to_string(x.numRecords) + " records of " +
                    std::to_string(records)};
    const std::string yName = partner(companions, si.file, 'Y');
    if (yName.empty()) throw Fault{si.file + " has no tree file beside it"};
    const BlockFile y(dir, yName, 0);
    checkTree(y, xChain, x.recordSize - 2);
    if (d.keyFields == 0) return;  // records of an unkeyed table are found by position, not checked here
    size_t secondaryWidth = 0;
    for (int f : si.fields) secondaryWidth += static_cast<size_t>(d.fields[static_cast<size_t>(f)].width);
    const auto keyWidth = static_cast<size_t>(d.keyWidth());
    if (x.recordSize != secondaryWidth + keyWidth + 2) throw Fault{x.name + " has records of the wrong size"};

    // What of each table record this index holds, packed one after another from a walk of the
    // table: its primary key, the index fields, the block it lies in. A record's other fields are
    // never needed here, so the table is not held.
    const size_t width = keyWidth + secondaryWidth + 2;
    std::string entries;
    entries.reserve(records * width);
    walkChain(db, 0, [&](uint16_t block, const std::vector<std::string>& recs) {
        for (const std::string& r : recs) {
            entries.append(r, 0, keyWidth);
            for (int f : si.fields) {
                const Field& fd = d.fields[static_cast<size_t>(f)];
                entries.append(r, static_cast<size_t>(fd.offset), static_cast<size_t>(fd.width));
            }
            uint8_t bn[2];
            putLE16(bn, block);
            entries.append(reinterpret_cast<const char*>(bn), 2);
        }
    });
    const size_t count = entries.size() / width;
    const auto entry = [&](size_t i) { return entries.data() + i * width; };
    // By primary key; a sound table's chain is in that order already.
    std::vector<uint32_t> byKey(count);
    for (size_t i = 0; i < count; ++i) byKey[i] = static_cast<uint32_t>(i);
    const auto keyLess = [&](uint32_t a, uint32_t b) {
        return std::memcmp(entry(a), entry(b), keyWidth) < 0;
    };
    if (!std::is_sorted(byKey.begin(), byKey.end(), keyLess))
        std::stable_sort(byKey.begin(), byKey.end(), keyLess);

    const SortOrder order = secondaryOrder(d, si);
    // The index fields and the key at their places in a record of the table: what the index's
    // order compares.
    std::string previous(static_cast<size_t>(d.recordSize), '\0'), record = previous;
    size_t n = 0;
    walkChain(x, 0, [&](uint16_t, const std::vector<std::string>& xrecs) {
        for (const std::string& xr : xrecs) {
            ++n;
            const std::string where = x.name + " record " + std::to_string(n);
            const char* key = xr.data() + secondaryWidth;
            const auto it = std::partition_point(byKey.begin(), byKey.end(), [&](uint32_t i) {
                return std::memcmp(entry(i), key, keyWidth) < 0;
            });
            if (it == byKey.end() || std::memcmp(entry(*it), key, keyWidth) != 0)
                throw Fault{where + " names a record the table does not have"};
            const char* e = entry(*it);
            if (xr.compare(0, secondaryWidth, e + keyWidth, secondaryWidth) != 0)
                throw Fault{where + " does not hold its record's values"};
            const auto* blockBytes = reinterpret_cast<const uint8_t*>(e + keyWidth + secondaryWidth);
            if (static_cast<uint16_t>(decodeInt16(reinterpret_cast<const uint8_t*>(xr.data()) + xr.size() -
                                                  2)) != getLE16(blockBytes))
                throw Fault{where + " points to the wrong block"};
            std::memcpy(record.data(), e, keyWidth);
            size_t at = keyWidth;
            for (int f : si.fields) {
                const Field& fd = d.fields[static_cast<size_t>(f)];
                std::memcpy(record.data() + fd.offset, e + at, static_cast<size_t>(fd.width));
                at += static_cast<size_t>(fd.width);
            }
            if (n > 1 && order.compare(previous, record) >= 0) throw Fault{where + " is out of order"};
            previous.swap(record);
        }
    });
}

}  // namespace

std::string checkTable(const std::string& dbPath, const std::vector<std::string>& passwords,
                       const std::string& display) {
    // Walking the table checks the header, the records' blob references and what of the chain a
    // reader follows; what it forgives (a cut file, a damaged index) is a fault here. The walk
    // holds a few blocks at a time.
    TableData d;
    size_t records = 0;
    {
        RecordStream stream(dbPath, passwords, display, d);
        std::vector<std::unique_ptr<Record>> step;
        while (stream.next(step, 256)) {
            records += step.size();
            step.clear();
        }
    }
    try {
        if (!d.cut.empty()) throw Fault{d.cut};
        if (!d.damagedIndex.empty()) throw Fault{"the index file " + d.damagedIndex + " is damaged"};
        const auto [dir, fileName] = dbfiles::splitPath(dbPath);
        const std::vector<std::string> companions = companionFiles(dir, fileName);
        const BlockFile db(dir, fileName, d.key);
        const std::vector<ChainBlock> chain = walkChain(db, static_cast<size_t>(d.keyWidth()));
        if (d.keyFields > 0) {
            std::string px;
            for (const std::string& c : companions)
                if (dbfiles::upperAscii(dbfiles::extensionOf(c)) == "PX") px = c;
            if (px.empty()) throw Fault{"the primary index (.PX) is missing"};
            const BlockFile tree(dir, px, 0);
            if (tree.numRecords != 0 && records == 0) throw Fault{px + " indexes records of an empty table"};
            checkTree(tree, chain, static_cast<size_t>(d.keyWidth()));
        }
        for (const SecondaryIndex& si : d.indexes) checkSecondary(dir, companions, d, si, db, records);
    } catch (const Fault& f) {
        return "Table " + display + ": " + f.text;
    }
    return {};
}

}  // namespace talvik::paradox
