#pragma once
// A Paradox table held in memory, and the reader and writer of its file family (.DB, .PX,
// .MB, .Xnn/.Ynn, .XGn/.YGn). The table component works on this model; the layout of its blocks
// (image.h) writes a whole table and then each change to it.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dbengine/core/record.h"
#include "platform/dbengine/core/replace.h"
#include "platform/dbengine/core/sidecar.h"
#include "platform/dbengine/definitions.h"

namespace talvik::paradox {

// The level-4+ marker in the old key place (the key then sits at 0x5C), the blob file's unit.
inline constexpr uint32_t kNoKeyMark = 0xFF00FF00u;
inline constexpr int kMbUnit = 4096;
// Bytes the header gives the table name.
inline int tableNameSize(int level) {
    return level >= 7 ? 261 : 79;
}

// The table a create makes of these definitions at the requested level (0: the format's choice),
// checked against the format's rules; what the files cannot keep goes into 'sidecar'.
TableData defineTable(const TFieldDefs& fieldDefs, const TIndexDefs& indexDefs, int requested,
                      Sidecar& sidecar, const std::string& display);

// Level a file version byte stands for (3, 4, 5 or 7).
int levelOfVersion(uint8_t version);
uint8_t versionOfLevel(int level);

// Reads the table and its blobs and secondary index definitions. 'passwords' are tried against a
// protected table; none matching is an error and nothing is read. 'display' names the table in
// messages.
TableData readTable(const std::string& dbPath, const std::vector<std::string>& passwords,
                    const std::string& display);

// Reads a table's records a few blocks at a time, in the order of its block chain (key order for
// a table that Paradox or this engine wrote), so that a caller can walk a table larger than it
// wants to hold. The constructor checks the password like readTable and fills 'data' with
// everything but the records; 'data' must outlive the stream.
class RecordStream {
public:
    RecordStream(const std::string& dbPath, const std::vector<std::string>& passwords,
                 const std::string& display, TableData& data);
    ~RecordStream();
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;

    // Appends the records of the next blocks, until at least 'atLeast' are appended or the chain
    // ends; false when nothing was left.
    bool next(std::vector<std::unique_ptr<Record>>& out, size_t atLeast);
    // Goes back to the first block.
    void restart();
    // Records the header counts (bounded by what the file's blocks can hold).
    size_t recordCount() const;
    // Records handed out since the first block.
    size_t recordsRead() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

// Reads only what the header says: whether it is protected, and its level.
struct HeaderFacts {
    int level = 0;
    uint32_t key = 0;
};
HeaderFacts readHeaderFacts(const std::string& dbPath, const std::string& display);

class TableImage;

// Writes the whole family for 'dbFileName' in 'dir' (file names keep the base of dbFileName),
// each file first under a temporary name, flushed, then renamed over the old one; companion
// files of the old table that the new one lacks are removed. Records must be in key order.
// 'extra' files are replaced together with the family, so that they succeed or fail with it.
// Returns the layout of what was written, to be attached to the new files for later changes;
// 'data' must outlive it.
std::unique_ptr<TableImage> writeTable(const std::string& dir, const std::string& dbFileName, TableData& data,
                                       const std::string& display, const FileList& extra = {});

// Companion files (.PX, .MB, .X*, .Y*) of a table in 'dir', found without regard to case.
std::vector<std::string> companionFiles(const std::string& dir, const std::string& dbFileName);

// Positions of the records in the index's order (text folded, descending inverted as its options
// say); records with equal index keys keep primary-key order.
std::vector<size_t> indexOrder(const TableData& data, const SecondaryIndex& index);

// Password checksum as the header stores it; 0 for an empty password.
uint32_t passwordChecksum(const std::string& password);

}  // namespace talvik::paradox
