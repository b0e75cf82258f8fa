#pragma once
// The record model every driver reads into and writes from: a table's fields, indexes and
// records, each record in the byte layout of a Paradox record (field codes and key encodings in
// codec.h), which the dBase driver converts to and from its own files.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbengine/core/recordbytes.h"

namespace talvik {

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
    // The order a keyed table's records are kept in, whichever driver read them: by the stored
    // bytes of their key, whose encodings sort as the values do (text by its code-page bytes, the
    // 'ascii' sort order that the tables are written with). <0, 0, >0 as a sorts before, with or
    // after b.
    int compareKeys(const Record& a, const Record& b) const;
    // The same order between a record's key and the stored bytes of its leading fields in 'prefix':
    // 0 for every record whose key begins with them.
    static int compareKeyPrefix(const Record& r, std::string_view prefix);
    std::unique_ptr<Record> blankRecord() const;
};

}  // namespace talvik
