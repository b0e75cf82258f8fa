#pragma once
// Where a table's records are found when its block chain cannot be followed (it loops): the
// blocks its primary index names, or else every block of the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace talvik::paradox {

struct RescueOrder {
    std::vector<uint16_t> blocks;  // data blocks in the order to read them
    bool fromIndex = false;        // named by the primary index (in key order), not a scan
};

// The blocks the lowest level of the primary index at pxPath names, in its order, when the index
// is whole (entries of keyWidth + 6 bytes, every block reached once, every data block named one
// of the table's 'dataBlocks'); else blocks 1 to dataBlocks in file order.
RescueOrder rescueOrder(const std::string& pxPath, size_t keyWidth, uint16_t dataBlocks);

// The warning of a walk that did not go as the header says: cut short at cutBlock, looping at
// loopBlock (each 0 when it did not), and whether records were lost, 'read' of the 'counted'.
std::string walkWarning(uint16_t cutBlock, uint16_t loopBlock, bool fromIndex, bool lost, size_t read,
                        uint32_t counted);

}  // namespace talvik::paradox
