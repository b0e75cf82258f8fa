#include "platform/dbengine/paradox/check.h"

#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "platform/core/error.h"
#include "platform/dbengine/filenames.h"
#include "platform/dbengine/paradox/codec.h"
#include "platform/dbengine/paradox/image.h"
#include "platform/dbengine/paradox/pxcrypt.h"
#include "platform/dbengine/paradox/pxfile.h"

namespace talvik::paradox {

namespace {

// A fault found; thrown from deep in a walk, caught once at the top.
struct Fault {
    std::string text;
};

// A block file (.DB, .PX, .X*, .Y*) read whole, with what its header says about its blocks.
struct BlockFile {
    std::string name;
    Bytes bytes;
    size_t recordSize = 0, headerSize = 0, blockSize = 0;
    uint32_t numRecords = 0, key = 0;
    uint16_t fileBlocks = 0, firstBlock = 0, root = 0;
    int levels = 0;

    BlockFile(const std::string& dir, std::string fileName, uint32_t key_)
        : name(std::move(fileName)), key(key_) {
        if (!dbfiles::readFile(dir + "/" + name, bytes)) throw Fault{name + " cannot be read"};
        if (bytes.size() < 0x58) throw Fault{name + " is shorter than its header"};
        const uint8_t* p = bytes.data();
        recordSize = getLE16(p);
        headerSize = getLE16(p + 2);
        blockSize = static_cast<size_t>(p[5]) * 1024;
        numRecords = getLE32(p + 6);
        fileBlocks = getLE16(p + 0x0C);
        firstBlock = getLE16(p + 0x0E);
        root = getLE16(p + 0x1E);
        levels = p[0x20];
        if (recordSize == 0 || blockSize == 0 || headerSize < 0x58 || headerSize > bytes.size())
            throw Fault{name + " has a damaged header"};
        const size_t whole = headerSize + fileBlocks * blockSize;
        if (bytes.size() < whole)
            throw Fault{name + " is cut short: its header counts " + std::to_string(fileBlocks) +
                        " blocks, the file holds " + std::to_string((bytes.size() - headerSize) / blockSize)};
    }

    // The block's bytes, decrypted; its records (or index entries) in 'records'.
    Bytes block(uint16_t n, std::vector<std::string>& records) const {
        if (n < 1 || n > fileBlocks)
            throw Fault{name + " points to block " + std::to_string(n) + ", which it does not have"};
        Bytes b(bytes.begin() + static_cast<long>(headerSize + (n - 1u) * blockSize),
                bytes.begin() + static_cast<long>(headerSize + n * blockSize));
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

struct ChainBlock {
    uint16_t number;
    std::vector<std::string> records;
};

// The blocks in the order of the chain; a loop, a broken back link or a count that differs from
// the header's is a fault.
std::vector<ChainBlock> walkChain(const BlockFile& f) {
    std::vector<ChainBlock> chain;
    std::set<uint16_t> seen;
    uint32_t records = 0;
    uint16_t prev = 0;
    for (uint16_t n = f.firstBlock; n != 0;) {
        if (!seen.insert(n).second)
            throw Fault{f.name + ": the block chain loops at block " + std::to_string(n)};
        ChainBlock cb{n, {}};
        const Bytes b = f.block(n, cb.records);
        if (getLE16(b.data() + 2) != prev)
            throw Fault{f.name + " block " + std::to_string(n) + " does not link back to block " +
                        std::to_string(prev)};
        records += static_cast<uint32_t>(cb.records.size());
        prev = n;
        n = getLE16(b.data());
        chain.push_back(std::move(cb));
    }
    if (records != f.numRecords)
        throw Fault{f.name + ": the header counts " + std::to_string(f.numRecords) +
                    " records, the blocks hold " + std::to_string(records)};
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
    for (const ChainBlock& b : chain) used += b.records.empty() ? 0 : 1;
    if (leaves.size() != used)
        throw Fault{tree.name + " indexes " + std::to_string(leaves.size()) + " blocks of " +
                    std::to_string(used)};
    size_t i = 0;
    for (const ChainBlock& b : chain) {
        if (b.records.empty()) continue;
        const std::string where =
            tree.name + " entry " + std::to_string(i + 1) + " for block " + std::to_string(b.number);
        if (leaves[i].second != b.number)
            throw Fault{tree.name + " entry " + std::to_string(i + 1) + " points to block " +
                        std::to_string(leaves[i].second) + " instead of block " + std::to_string(b.number)};
        if (leafCounts[i] != std::min<uint32_t>(static_cast<uint32_t>(b.records.size()), 0x7FFF))
            throw Fault{where + " counts " + std::to_string(leafCounts[i]) + " records, the block holds " +
                        std::to_string(b.records.size())};
        if (leaves[i].first != b.records.front().substr(0, keyWidth))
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
                    const SecondaryIndex& si, const std::vector<ChainBlock>& dbChain) {
    const BlockFile x(dir, si.file, d.key);
    if (x.recordSize < 2) throw Fault{x.name + " has records of the wrong size"};
    const std::vector<ChainBlock> xChain = walkChain(x);
    if (x.numRecords != d.records.size())
        throw Fault{x.name + " indexes " + std::to_string(x.numRecords) + " records of " +
                    std::to_string(d.records.size())};
    const std::string yName = partner(companions, si.file, 'Y');
    if (yName.empty()) throw Fault{si.file + " has no tree file beside it"};
    const BlockFile y(dir, yName, 0);
    checkTree(y, xChain, x.recordSize - 2);
    if (d.keyFields == 0) return;  // records of an unkeyed table are found by position, not checked here
    size_t secondaryWidth = 0;
    for (int f : si.fields) secondaryWidth += static_cast<size_t>(d.fields[static_cast<size_t>(f)].width);
    const auto keyWidth = static_cast<size_t>(d.keyWidth());
    if (x.recordSize != secondaryWidth + keyWidth + 2) throw Fault{x.name + " has records of the wrong size"};
    // Each table record by its primary key, with the block that holds it.
    std::map<std::string, std::pair<const std::string*, uint16_t>> byKey;
    for (const ChainBlock& b : dbChain)
        for (const std::string& r : b.records) byKey[r.substr(0, keyWidth)] = {&r, b.number};
    const SortOrder order = secondaryOrder(d, si);
    const std::string* previous = nullptr;
    size_t n = 0;
    for (const ChainBlock& b : xChain) {
        for (const std::string& xr : b.records) {
            ++n;
            const std::string where = x.name + " record " + std::to_string(n);
            auto it = byKey.find(xr.substr(secondaryWidth, keyWidth));
            if (it == byKey.end()) throw Fault{where + " names a record the table does not have"};
            const std::string& record = *it->second.first;
            std::string fields;
            for (int f : si.fields) {
                const Field& fd = d.fields[static_cast<size_t>(f)];
                fields.append(record, static_cast<size_t>(fd.offset), static_cast<size_t>(fd.width));
            }
            if (xr.compare(0, secondaryWidth, fields) != 0)
                throw Fault{where + " does not hold its record's values"};
            if (static_cast<uint16_t>(decodeInt16(reinterpret_cast<const uint8_t*>(xr.data()) + xr.size() -
                                                  2)) != it->second.second)
                throw Fault{where + " points to the wrong block"};
            if (previous && order.compare(*previous, record) >= 0) throw Fault{where + " is out of order"};
            previous = &record;
        }
    }
}

}  // namespace

std::string checkTable(const std::string& dbPath, const std::vector<std::string>& passwords,
                       const std::string& display) {
    // Reading the table checks the header, the records' blob references and what of the chain a
    // reader follows; what it forgives (a cut file, a damaged index) is a fault here.
    const TableData d = readTable(dbPath, passwords, display);
    try {
        if (!d.cut.empty()) throw Fault{d.cut};
        if (!d.damagedIndex.empty()) throw Fault{"the index file " + d.damagedIndex + " is damaged"};
        const auto [dir, fileName] = dbfiles::splitPath(dbPath);
        const std::vector<std::string> companions = companionFiles(dir, fileName);
        const BlockFile db(dir, fileName, d.key);
        const std::vector<ChainBlock> chain = walkChain(db);
        if (d.keyFields > 0) {
            std::string px;
            for (const std::string& c : companions)
                if (dbfiles::upperAscii(dbfiles::extensionOf(c)) == "PX") px = c;
            if (px.empty()) throw Fault{"the primary index (.PX) is missing"};
            const BlockFile tree(dir, px, 0);
            if (tree.numRecords != 0 && d.records.empty())
                throw Fault{px + " indexes records of an empty table"};
            checkTree(tree, chain, static_cast<size_t>(d.keyWidth()));
        }
        for (const SecondaryIndex& si : d.indexes) checkSecondary(dir, companions, d, si, chain);
    } catch (const Fault& f) {
        return "Table " + display + ": " + f.text;
    }
    return {};
}

}  // namespace talvik::paradox
