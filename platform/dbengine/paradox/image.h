#pragma once
// The block layout of a Paradox table's files (.DB, .PX, .MB, .X*/.Y*) as an open table keeps it:
// records packed into chained blocks, the B-trees of first keys over them, and the blob file's
// allocation state. A whole table is laid out once and written as new files; from then on each
// change of a record updates the layout the way Paradox does (insert after the predecessor, a
// full block split in two); a flush writes back only the blocks and headers changes touched.

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dbengine/core/recovery.h"
#include "platform/dbengine/paradox/pxfile.h"

namespace talvik::paradox {

using Bytes = std::vector<uint8_t>;

// How records are ordered: segments of their bytes, each passed through a table (identity, case
// folding, inversion for a descending field), compared in turn as unsigned bytes. No segments:
// records stay in the order they come (a table without a primary key).
class SortOrder {
public:
    enum class Byte : uint8_t { plain, folded, inverted, foldedInverted };
    struct Segment {
        size_t offset, length;
        Byte how;
    };
    SortOrder() = default;
    SortOrder(std::vector<Segment> segments, uint16_t codePage);
    bool ordered() const { return !segments_.empty(); }
    // How many leading bytes of a record the order looks at.
    size_t span() const;
    // The bytes whose memcmp order is the records' order.
    std::string key(std::string_view record) const;
    // <0, 0, >0 as record a sorts before, with or after record b.
    int compare(std::string_view a, std::string_view b) const;

private:
    std::vector<Segment> segments_;
    std::array<std::array<uint8_t, 256>, 4> tables_{};
};

// How a secondary index orders the table's records: its fields, folded or inverted as its options
// say, then the primary key as it is, which makes the order total. Without the primary key, two
// records compare equal exactly when a unique index would refuse the second.
SortOrder secondaryOrder(const TableData& data, const SecondaryIndex& index, bool withPrimaryKey = true);

// The segments of a secondary index's order over records whose index fields sit at 'offsets'.
std::vector<SortOrder::Segment> secondarySegments(const TableData& data, const SecondaryIndex& index,
                                                  const std::vector<int>& offsets);

// Records of one block file (.DB or .X*) in chain order.
class RecordChain {
public:
    struct Block {
        uint16_t number = 0;
        uint16_t prev = 0, next = 0;
        std::vector<std::string> records;
    };
    struct Pos {
        Block* block;
        size_t index;
    };
    // What a change did to the chain, for the index over it and for writing.
    struct Events {
        std::set<uint16_t> dirty;                          // blocks to write
        std::vector<std::pair<uint16_t, uint16_t>> added;  // (block it follows, new block)
        std::set<uint16_t> changed;                        // first record or count changed
        std::vector<const std::string*> moved;             // records now in another block
    };

    RecordChain(int recordSize, int blockSize, SortOrder order, std::string display);

    uint32_t recordCount() const { return records_; }
    uint16_t fileBlocks() const { return static_cast<uint16_t>(byNumber_.size()); }
    uint16_t firstBlock() const { return chain_.empty() ? 0 : chain_.front()->number; }
    uint16_t lastBlock() const { return chain_.empty() ? 0 : chain_.back()->number; }
    const std::vector<Block*>& chain() const { return chain_; }
    const Block& block(uint16_t number) const { return *byNumber_[number - 1u]; }

    // Packs records given in order into full, physically consecutive blocks 1..k.
    void fill(std::vector<std::string> records);
    // The record that sorts equal to 'probe' (a record, or as many of its first bytes as are
    // ordered).
    std::optional<Pos> find(const std::string& probe) const;
    // The n-th record in chain order.
    Pos at(size_t ordinal) const;

    // Puts the record into the block of its predecessor; a full block is split in two, except
    // the last one, behind which a new block starts. Returns where the record went.
    Pos insert(std::string record, Events& ev);
    // Puts a record with the same sort key in place of the one at 'p'.
    void replace(Pos p, std::string record, Events& ev);
    // Takes the record out; false (and nothing done) when it is its block's only record.
    bool erase(Pos p, Events& ev);

    // The block as stored: links, last-record offset, records, encrypted with 'key' if not 0.
    void render(uint16_t number, uint8_t* out, uint32_t key) const;
    // How an entry of a block becomes the record stored for it (recordSize bytes at 'record'), for
    // a chain whose entries are shorter than its records; without one an entry is its record.
    using Expand = std::function<void(const std::string& entry, uint8_t* record)>;
    void setExpand(Expand expand) { expand_ = std::move(expand); }

private:
    Block* newBlock();
    size_t chainIndexAfterKey(const std::string& key) const;

    int recordSize_, blockSize_, capacity_;
    SortOrder order_;
    std::string display_;
    uint32_t records_ = 0;
    std::vector<Block*> chain_;
    std::vector<std::unique_ptr<Block>> byNumber_;
    Expand expand_;
};

// A .PX or .Y*: a tree whose lowest level holds, for each block of the file it indexes, that
// block's first key and record count; upper levels hold their children's first keys and sums.
class IndexTree {
public:
    struct Entry {
        std::string key;
        uint16_t child = 0;
        uint32_t count = 0;
    };

    explicit IndexTree(int keyWidth);
    int blockSize() const { return blockSize_; }
    int entrySize() const { return keyWidth_ + 6; }

    // Builds the tree over the data blocks' entries: the root first, then each level down, each
    // level in key order, as Paradox's readers expect the chain.
    void build(std::vector<Entry> level1);
    // The data block's first key or count changed.
    void update(uint16_t dataBlock, const std::string& firstKey, uint32_t count);
    // A data block now follows 'after' (0: the first block of an empty file).
    void add(uint16_t after, uint16_t dataBlock, const std::string& firstKey, uint32_t count);

    std::set<uint16_t>& dirty() { return dirty_; }
    uint32_t entryCount() const;
    uint16_t blocks() const { return static_cast<uint16_t>(nodes_.size()); }
    uint16_t root() const { return root_ ? root_->number : 1; }
    int levels() const { return root_ ? root_->level : 0; }
    uint16_t firstBlock() const { return head_; }
    uint16_t lastBlock() const { return tail_; }
    void render(uint16_t number, uint8_t* out) const;

private:
    struct Node {
        uint16_t number = 0;
        int level = 1;
        uint16_t prev = 0, next = 0;
        Node* parent = nullptr;
        std::vector<Entry> entries;
    };
    Node* newNode(int level);
    void linkAfter(Node* node, Node* after);  // after == nullptr: at the head
    void setLeaf(uint16_t dataBlock, Node* leaf);
    void adopt(Node* node);    // children (or data blocks) point back at it
    void refresh(Node* node);  // its entry in each ancestor
    void split(Node* node);

    int keyWidth_, blockSize_, perBlock_;
    std::vector<std::unique_ptr<Node>> nodes_;
    std::vector<Node*> leafOf_;  // data block number → the leaf holding its entry
    Node* root_ = nullptr;
    uint16_t head_ = 0, tail_ = 0;
    std::set<uint16_t> dirty_;
};

// The blob file's allocation: blobs go behind what is there, small ones packed into
// sub-allocated blocks. Until 'attach' the file is built in memory; after it, each stored blob
// is written straight to the file.
class BlobStore {
public:
    BlobStore();
    // Stores the bytes and returns the descriptor's first word (file offset | slot, or 0xFF).
    uint32_t store(const std::string& data);
    Bytes takeFile(uint32_t key);
    void attach(int fd, uint32_t key, std::string path);

private:
    void put(size_t offset, const uint8_t* data, size_t size);

    Bytes file_;
    int fd_ = -1;
    uint32_t key_ = 0;
    std::string path_;
    size_t size_ = 0;
    Bytes sub_;  // the sub-allocated block being filled
    size_t subOffset_ = 0;
    int nextSlot_ = -1;
    size_t nextChunk_ = 0;
};

// A whole Paradox table's files, laid out from its records.
class TableImage {
public:
    // Lays out 'data' (records in key order). 'data' must outlive the image: headers are made
    // from it (counts, autoincrement value, stamps) whenever they are written.
    TableImage(const TableData& data, std::string dbFileName, std::string display);
    ~TableImage();
    TableImage(const TableImage&) = delete;
    TableImage& operator=(const TableImage&) = delete;

    // The files as written new, in the order .DB, .MB, .PX, then .X*/.Y* pairs.
    FileList render();
    // Opens the files just written from render() in 'dir'; changes go to them from now on.
    void attach(const std::string& dir);

    // A record came into the table.
    void inserted(const Record& record);
    // A record changed; 'ordinal' is its place in chain order (needed without a primary key).
    // This and 'erased' return false when the layout cannot take the change in place (a block
    // would empty); then nothing was changed or written and the table must be written whole.
    bool replaced(size_t ordinal, const Record& before, const Record& after);
    // A record left the table.
    bool erased(size_t ordinal, const Record& record);

    // Changes are kept in the layout until flushed: then every block they touched is written,
    // data blocks first, index blocks next, headers last, as one burst through the journal.
    bool pending() const { return pending_; }
    void flush();
    // Flushes and makes every write so far durable.
    void sync();
    // The .DB file as it is open here, for telling another writer's work apart.
    int dbDescriptor() const;

private:
    struct File;
    struct Secondary;
    // The entry of a record in the .DB chain: the record as stored (its blob cells pointing into
    // the .MB) in a table without key; in a keyed table only the key and the blob cells, since the
    // record itself is in the records this layout was made from (found again by the key).
    std::string stored(const Record& record, const Record* before, const std::string* beforeStored);
    size_t cellAt(const Field& blobField) const;
    const Record& recordOf(const std::string& entry) const;
    void expand(const std::string& entry, uint8_t* out) const;
    std::string xRecord(const Secondary& x, std::string_view dbRecord, uint16_t block) const;
    void applyToIndex(const RecordChain& chain, IndexTree& tree, const RecordChain::Events& ev, int keyWidth);
    void dbChanged(RecordChain::Events& ev);
    std::optional<RecordChain::Pos> xFind(const Secondary& x, std::string_view dbStored) const;
    void xInsert(Secondary& x, std::string_view dbStored, uint16_t block);
    void settle(const RecordChain::Events& ev);
    Bytes dbHeader() const;
    Bytes xHeader(const Secondary& x) const;
    // The .PX header, or the .Y* header of a secondary index.
    Bytes treeHeader(const Secondary* x) const;

    const TableData& data_;
    std::string dbFileName_, display_;
    int keyWidth_;
    bool compact_;                // .DB entries are key and blob cells
    std::vector<size_t> cellAt_;  // per blob slot: where its cell lies in a compact entry
    RecordChain db_;
    std::unique_ptr<IndexTree> px_;
    BlobStore mb_;
    std::vector<std::unique_ptr<Secondary>> secondaries_;
    std::vector<std::unique_ptr<File>> files_;  // the .DB first
    File* pxFile_ = nullptr;
    std::set<uint16_t> dbDirty_;
    bool pending_ = false;
    std::unique_ptr<Journal> journal_;
};

}  // namespace talvik::paradox
