/*
 * Finds the data blocks of a table whose block chain cannot be followed, and words the warning
 * about such a walk. The primary index file is read whole and its tree is walked from the root
 * down to the lowest level, collecting the data block numbers there in the index's order. Any
 * inconsistency found on the way discards the whole list. rescueOrder then falls back to reading
 * every data block in file order.
 */
#include "platform/dbengine/paradox/rescue.h"

#include <functional>
#include <numeric>

#include "platform/dbengine/core/codec.h"
#include "platform/dbengine/filenames.h"

namespace talvik::paradox {

namespace {

// The data blocks the index names, or nothing when it cannot be trusted to name them all.
std::vector<uint16_t> blocksOfIndex(const std::string& pxPath, size_t keyWidth, uint16_t dataBlocks) {
    std::vector<uint8_t> px;
    // A file too short to hold the 0x58-byte header, or one that cannot be read, names nothing.
    if (pxPath.empty() || !dbfiles::readFile(pxPath, px) || px.size() < 0x58) return {};
    const size_t entry = getLE16(px.data());
    const size_t headerSize = getLE16(px.data() + 2);
    const size_t blockSize = static_cast<size_t>(px[5]) * 1024;
    const uint16_t fileBlocks = getLE16(px.data() + 0x0C);
    const uint16_t root = getLE16(px.data() + 0x1E);
    const int levels = px[0x20];
    if (entry != keyWidth + 6 || blockSize == 0 || levels < 1 || headerSize < 0x58 ||
        headerSize + fileBlocks * blockSize > px.size())
        return {};
    std::vector<uint16_t> out;
    // Blocks are numbered from 1, so slot 0 is never used. Marking each block as seen stops a
    // looping or shared index tree from being walked twice.
    std::vector<bool> seen(size_t{fileBlocks} + 1);
    std::function<bool(uint16_t, int)> descend = [&](uint16_t n, int level) {
        if (n < 1 || n > fileBlocks || seen[n]) return false;
        seen[n] = true;
        const uint8_t* b = px.data() + headerSize + (n - 1u) * blockSize;
        const auto last = static_cast<int16_t>(getLE16(b + 4));
        if (last < 0 || static_cast<size_t>(last) % entry != 0) return false;
        // 'last' is the byte offset of the last entry, so with keyWidth 4 (entries of 10 bytes)
        // and last 20 the block holds 3 entries.
        const size_t count = static_cast<size_t>(last) / entry + 1;
        if (6 + count * entry > blockSize) return false;
        for (size_t i = 0; i < count; ++i) {
            // Each entry's child block number follows its key bytes.
            const auto child = static_cast<uint16_t>(decodeInt16(b + 6 + i * entry + keyWidth));
            if (level > 1) {
                if (!descend(child, level - 1)) return false;
            } else if (child < 1 || child > dataBlocks) {
                return false;
            } else {
                out.push_back(child);
            }
        }
        return true;
    };
    // One bad block anywhere discards every block already collected, because a partial list could
    // skip records.
    if (!descend(root, levels)) return {};
    return out;
}

}  // namespace

std::string walkWarning(uint16_t cutBlock, uint16_t loopBlock, bool fromIndex, bool lost, size_t read,
                        uint32_t counted) {
    std::string m;
    if (cutBlock != 0) m = "the file is cut short at block " + std::to_string(cutBlock);
    if (loopBlock != 0)
        m += std::string(m.empty() ? "" : "; ") + "the block chain loops at block " +
             std::to_string(loopBlock) + "; the records were read from " +
             (fromIndex ? "the blocks its primary index names" : "every block of the file");
    // Fewer records read than counted means records were lost. More than counted means the scan
    // found extra ones.
    if (lost && read <= counted)
        m += "; " + std::to_string(read) + " of its " + std::to_string(counted) + " records could be read";
    else if (lost)
        m += "; " + std::to_string(read) + " records were found where its header counts " +
             std::to_string(counted);
    return m;
}

RescueOrder rescueOrder(const std::string& pxPath, size_t keyWidth, uint16_t dataBlocks) {
    RescueOrder r;
    r.blocks = blocksOfIndex(pxPath, keyWidth, dataBlocks);
    r.fromIndex = !r.blocks.empty();
    if (!r.fromIndex) {
        r.blocks.resize(dataBlocks);
        // With no usable index, blocks are numbered 1 to dataBlocks: for 3 data blocks, the list
        // is 1, 2, 3.
        std::iota(r.blocks.begin(), r.blocks.end(), uint16_t{1});
    }
    return r;
}

}  // namespace talvik::paradox
