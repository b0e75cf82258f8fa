#pragma once
// A Paradox table held in memory, and the reader and writer of its file family (.DB, .PX,
// .MB, .Xnn/.Ynn, .XGn/.YGn). The table component works on this model; the layout of its blocks
// (image.h) writes a whole table and then each change to it.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dbengine/paradox/recordbytes.h"

namespace talvik::paradox {

// The level-4+ marker in the old key place (the key then sits at 0x5C), the blob file's unit.
inline constexpr uint32_t kNoKeyMark = 0xFF00FF00u;
inline constexpr int kMbUnit = 4096;
// Bytes the header gives the table name.
inline int tableNameSize(int level) {
    return level >= 7 ? 261 : 79;
}

struct Field {
    std::string name;
    uint8_t code = 0;   // FieldCode
    uint8_t size = 0;   // descriptor size byte
    int width = 0;      // bytes in the record
    int offset = 0;     // position in the record
    int blobSlot = -1;  // index into Record::blobs for blob fields
    // dBase tables keep their records in this same model; these say how the field is stored there.
    char dbType = 0;
    int dbLength = 0;
    int dbDecimals = 0;
};

struct SecondaryIndex {
    std::string name;
    std::vector<int> fields;  // 0-based field positions, in key order
    bool caseInsensitive = false;
    bool unique = false;
    bool descending = false;
    // Carries a name of its own rather than its field's, which only an .XGn file can hold.
    bool named = false;
    // The .X* file it was read from; empty for one not written yet.
    std::string file;
    // Stored as .XGn/.YGn; a single-field, case-sensitive, ascending, non-unique index named
    // like its field is stored as .Xnn/.Ynn.
    bool composite() const;
};

// A record as the file stores it, except that blob fields keep their whole content in 'blobs'
// (for graphics and OLE without the file's 8-byte prefix); their record bytes are rebuilt on write.
// The records a table holds are kept packed between uses.
struct Record {
    RecordBytes raw;
    std::vector<std::string> blobs;
};

struct TableData {
    int level = 4;
    int blockSize = 0;  // 0: choose on write
    uint8_t sortOrder = 0x4C;
    std::string sortName = "DBWINUS0";
    uint16_t codePage = 1252;
    uint32_t key = 0;  // password checksum; 0 = not protected
    uint32_t autoInc = 0;
    uint8_t changeCount1 = 1;
    uint8_t changeCount2 = 1;
    std::vector<Field> fields;
    int keyFields = 0;
    int recordSize = 0;
    int blobCount = 0;
    std::vector<SecondaryIndex> indexes;
    // An index file that could not be read: the table can be read, but writing it would lose
    // that index, so writing is refused.
    std::string damagedIndex;
    // Set when the file ends inside its block chain (a table cut short by a copy): which block
    // was cut, and whether records the header counts were lost with it. A cut table whose every
    // record was read is whole in memory; one that lost records must not be written, or they
    // would be gone for good.
    std::string cut;
    bool recordsLost = false;
    uint32_t countedRecords = 0;  // what the header counts, when records were lost
    std::vector<std::unique_ptr<Record>> records;

    // Computes widths, offsets, record size and blob slots from codes and sizes.
    void layout();
    int keyWidth() const;
    std::unique_ptr<Record> blankRecord() const;
};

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

// Files by name in a directory, with their whole content.
using FileList = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

class TableImage;

// Writes the whole family for 'dbFileName' in 'dir' (file names keep the base of dbFileName),
// each file first under a temporary name, flushed, then renamed over the old one; companion
// files of the old table that the new one lacks are removed. Records must be in key order.
// 'extra' files are replaced together with the family, so that they succeed or fail with it.
// Returns the layout of what was written, to be attached to the new files for later changes;
// 'data' must outlive it.
std::unique_ptr<TableImage> writeTable(const std::string& dir, const std::string& dbFileName, TableData& data,
                                       const std::string& display, const FileList& extra = {});

// Writes each file under a temporary name, flushes it, then renames them over the old ones (the
// first file last); removes those of 'oldCompanions' that were not written. When a rename fails,
// the files already replaced get their old content back and new ones are removed again.
void replaceFiles(const std::string& dir, const FileList& files,
                  const std::vector<std::string>& oldCompanions);

// A file written completely under a temporary name, waiting to take its name.
struct PreparedFile {
    std::string name;       // the name it is to have in the directory
    std::string temporary;  // its path now
};
// The second half of replaceFiles, for files written elsewhere (streamed, say): renames them the
// same way and takes their temporary files away again when that fails.
void replacePrepared(const std::string& dir, const std::vector<PreparedFile>& files,
                     const std::vector<std::string>& oldCompanions);

// A new empty file beside dir/name under a hidden name that no other writer uses
// (.NAME.PID-SALT-N plus 'suffix'), with the permissions of the file it will replace; returns its
// descriptor and sets 'path'.
int openTemporary(const std::string& dir, const std::string& name, std::string& path,
                  const char* suffix = ".tmp");
// Flushes and closes a file from openTemporary; removes it and throws when that fails.
void finishTemporary(int fd, const std::string& path, const std::string& target);

// Companion files (.PX, .MB, .X*, .Y*) of a table in 'dir', found without regard to case.
std::vector<std::string> companionFiles(const std::string& dir, const std::string& dbFileName);

// Positions of the records in the index's order (text folded, descending inverted as its options
// say); records with equal index keys keep primary-key order.
std::vector<size_t> indexOrder(const TableData& data, const SecondaryIndex& index);

// Password checksum as the header stores it; 0 for an empty password.
uint32_t passwordChecksum(const std::string& password);

}  // namespace talvik::paradox
