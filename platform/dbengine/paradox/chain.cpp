// Records in chained blocks and the index trees over them: the part of a table's layout that
// a change of a record rearranges.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/core/error.h"
#include "platform/dbengine/core/codec.h"
#include "platform/dbengine/filenames.h"
#include "platform/dbengine/paradox/image.h"
#include "platform/dbengine/paradox/pxcrypt.h"

namespace talvik::paradox {

namespace {

// Block numbers are 1-based and held in uint16_t, with 0 standing for no neighbour in the prev and
// next links, so a file can hold at most 65535 blocks.
constexpr size_t kMaxBlocks = 0xFFFF;

}  // namespace

// ---- RecordChain ---------------------------------------------------------------------------------

RecordChain::RecordChain(int recordSize, int blockSize, SortOrder order, std::string display)
    : recordSize_(recordSize),
      blockSize_(blockSize),
      capacity_((blockSize - 6) / recordSize),
      order_(std::move(order)),
      display_(std::move(display)) {}

// Block n always lives at byNumber_[n - 1], because numbers are handed out as the size grows. The
// limit is checked before anything is allocated, so a throw leaves the chain as it was.
RecordChain::Block* RecordChain::newBlock() {
    if (byNumber_.size() >= kMaxBlocks)
        throw Error(Error::Kind::Unsupported,
                    "Table " + display_ + " has too many records for its block size");
    auto b = std::make_unique<Block>();
    b->number = static_cast<uint16_t>(byNumber_.size() + 1);
    b->records.reserve(static_cast<size_t>(capacity_));
    byNumber_.push_back(std::move(b));
    return byNumber_.back().get();
}

void RecordChain::fill(std::vector<std::string> records) {
    const size_t cap = static_cast<size_t>(capacity_);
    // This is the ceiling of records over capacity. For example, 10 records at 4 per block need 3
    // blocks; the limit is tested before any block is made.
    if ((records.size() + cap - 1) / cap > kMaxBlocks)
        throw Error(Error::Kind::Unsupported,
                    "Table " + display_ + " has too many records for its block size");
    for (size_t i = 0; i < records.size(); i += cap) {
        Block* b = newBlock();
        for (size_t k = i; k < std::min(records.size(), i + cap); ++k)
            b->records.push_back(std::move(records[k]));
        // Each new block is double-linked to the previous tail, so chain_ order matches the next
        // and prev links.
        if (!chain_.empty()) {
            b->prev = chain_.back()->number;
            chain_.back()->next = b->number;
        }
        chain_.push_back(b);
    }
    records_ = static_cast<uint32_t>(records.size());
}

// This relies on chain_ being sorted by first record, and on every block holding at least one
// record. For first records 10, 20, 30 and key 20, the partition point is index 1 and the result
// is 0. An equal key therefore goes to the end of the preceding block.
size_t RecordChain::chainIndexAfterKey(const std::string& key) const {
    // The last block whose first record sorts before the key holds the key's predecessor.
    auto it = std::partition_point(chain_.begin(), chain_.end(), [&](const Block* b) {
        return order_.compare(b->records.front(), key) < 0;
    });
    return it == chain_.begin() ? 0 : static_cast<size_t>(it - chain_.begin()) - 1;
}

// Unlike chainIndexAfterKey, this uses <= so that a key equal to a block's first record lands in
// that block. It then binary-searches within the block for the first record not below the key.
std::optional<RecordChain::Pos> RecordChain::find(const std::string& key) const {
    if (chain_.empty()) return std::nullopt;
    // A key equal to a block's first record is found in that block, not its predecessor's.
    auto it = std::partition_point(chain_.begin(), chain_.end(), [&](const Block* b) {
        return order_.compare(b->records.front(), key) <= 0;
    });
    if (it == chain_.begin()) return std::nullopt;
    Block* b = *(it - 1);
    auto r = std::partition_point(b->records.begin(), b->records.end(),
                                  [&](const std::string& rec) { return order_.compare(rec, key) < 0; });
    if (r == b->records.end() || order_.compare(*r, key) != 0) return std::nullopt;
    return Pos{b, static_cast<size_t>(r - b->records.begin())};
}

// The ordinal is 0-based across the whole chain. For block sizes 3 and 2, ordinal 4 skips 3 and
// yields the second block at index 1.
RecordChain::Pos RecordChain::at(size_t ordinal) const {
    for (Block* b : chain_) {
        if (ordinal < b->records.size()) return Pos{b, ordinal};
        ordinal -= b->records.size();
    }
    throw Error(Error::Kind::Invalid, "Table " + display_ + ": no such record");
}

// Events collects what the index and the writer must follow. dirty holds blocks to rewrite,
// changed holds blocks whose record set changed, added holds (previous block, new block) pairs,
// and moved holds records now living in a new block.
RecordChain::Pos RecordChain::insert(std::string record, Events& ev) {
    if (chain_.empty()) {
        Block* b = newBlock();
        b->records.push_back(std::move(record));
        chain_.push_back(b);
        ++records_;
        ev.dirty.insert(b->number);
        // The 0 names no preceding block, matching IndexTree::add on an empty tree.
        ev.added.emplace_back(0, b->number);
        return Pos{b, 0};
    }
    size_t ci = chain_.size() - 1;
    size_t at = chain_.back()->records.size();
    // An unordered table always appends at the end of its last block. An ordered one goes after
    // every record that compares equal, so duplicates keep their insertion order.
    if (order_.ordered()) {
        const std::string& key = record;
        ci = chainIndexAfterKey(key);
        const auto& recs = chain_[ci]->records;
        at = static_cast<size_t>(
            std::partition_point(recs.begin(), recs.end(),
                                 [&](const std::string& rec) { return order_.compare(rec, key) <= 0; }) -
            recs.begin());
    }
    Block* b = chain_[ci];
    // The count is raised before newBlock can throw, so the catch below must undo it.
    ++records_;
    if (b->records.size() < static_cast<size_t>(capacity_)) {
        b->records.insert(b->records.begin() + static_cast<long>(at), std::move(record));
        ev.dirty.insert(b->number);
        ev.changed.insert(b->number);
        return Pos{b, at};
    }
    Block* nb;
    try {
        nb = newBlock();
    } catch (...) {
        --records_;
        throw;
    }
    // The new block is spliced after b. The old successor's back link is fixed and that block is
    // also marked for rewriting.
    nb->prev = b->number;
    nb->next = b->next;
    if (b->next) {
        byNumber_[b->next - 1u]->prev = nb->number;
        ev.dirty.insert(b->next);
    }
    b->next = nb->number;
    // chain_ must stay in link order, because the binary searches depend on it.
    chain_.insert(chain_.begin() + static_cast<long>(ci) + 1, nb);
    ev.dirty.insert(b->number);
    ev.dirty.insert(nb->number);
    ev.added.emplace_back(b->number, nb->number);
    // Here only the link in b changes, so b is dirty but not in changed.
    if (at == b->records.size() && nb->next == 0) {
        // Appending behind the last record: the full block stays full.
        nb->records.push_back(std::move(record));
        return Pos{nb, 0};
    }
    // This is a half split. With 20 records, b keeps 0 to 9 and nb takes 10 to 19. An insert at 15
    // goes to nb index 5, while at 10 it stays in b at index 10 (at <= half).
    const size_t half = b->records.size() / 2;
    nb->records.assign(std::make_move_iterator(b->records.begin() + static_cast<long>(half)),
                       std::make_move_iterator(b->records.end()));
    b->records.resize(half);
    ev.changed.insert(b->number);
    for (const std::string& moved : nb->records) ev.moved.push_back(&moved);
    Pos p = at <= half ? Pos{b, at} : Pos{nb, at - half};
    p.block->records.insert(p.block->records.begin() + static_cast<long>(p.index), std::move(record));
    // The moved records' addresses changed with the insert into their block: report them anew.
    ev.moved.clear();
    for (const std::string& moved : nb->records)
        if (p.block != nb || &moved != &nb->records[p.index]) ev.moved.push_back(&moved);
    return p;
}

// The record set and its size are unchanged, so the block is only marked dirty, not changed.
void RecordChain::replace(Pos p, std::string record, Events& ev) {
    p.block->records[p.index] = std::move(record);
    ev.dirty.insert(p.block->number);
}

bool RecordChain::erase(Pos p, Events& ev) {
    // The last record of a block is never removed, so no block becomes empty. This keeps
    // records.front() valid for the searches; the caller must handle false.
    if (p.block->records.size() <= 1) return false;
    p.block->records.erase(p.block->records.begin() + static_cast<long>(p.index));
    --records_;
    ev.dirty.insert(p.block->number);
    ev.changed.insert(p.block->number);
    return true;
}

void RecordChain::render(uint16_t number, uint8_t* out, uint32_t key) const {
    const Block& b = block(number);
    std::memset(out, 0, static_cast<size_t>(blockSize_));
    putLE16(out + 0, b.next);
    putLE16(out + 2, b.prev);
    // This is the offset of the last record. Three records of 100 bytes give 200. An empty block
    // would give -100, masked to 0xFF9C, which a reader taking it as a signed 16-bit value treats
    // as no records.
    putLE16(out + 4, static_cast<uint32_t>((static_cast<int>(b.records.size()) - 1) * recordSize_) & 0xFFFFu);
    uint8_t* r = out + 6;
    for (const std::string& rec : b.records) {
        if (expand_)
            expand_(rec, r);
        else
            std::memcpy(r, rec.data(), static_cast<size_t>(recordSize_));
        r += recordSize_;
    }
    // A nonzero key encrypts the block in place, keyed by its block number.
    if (key) px_encrypt_db_block(out, out, key, static_cast<unsigned long>(blockSize_), number);
}

// ---- IndexTree -----------------------------------------------------------------------------------

IndexTree::IndexTree(int keyWidth) : keyWidth_(keyWidth) {
    // An entry is the key followed by three 16-bit values (child, count and a zero), which is why
    // 6 is added.
    const int entrySize = keyWidth + 6;
    int blockSize = 1024;
    while (blockSize < 32768 && ((blockSize - 6) / entrySize < 3 || blockSize < 2048)) blockSize *= 2;
    if ((blockSize - 6) / entrySize < 3)
        throw Error(Error::Kind::Unsupported,
                    "index key of " + std::to_string(keyWidth) + " bytes is too long");
    blockSize_ = blockSize;
    // Paradox leaves one entry free in every full index block.
    perBlock_ = (blockSize - 6) / entrySize - 1;
}

// Nodes use the same 1-based numbering as data blocks, and every new node is marked for writing.
IndexTree::Node* IndexTree::newNode(int level) {
    if (nodes_.size() >= kMaxBlocks) throw Error(Error::Kind::Unsupported, "index has too many blocks");
    auto n = std::make_unique<Node>();
    n->number = static_cast<uint16_t>(nodes_.size() + 1);
    n->level = level;
    nodes_.push_back(std::move(n));
    dirty_.insert(nodes_.back()->number);
    return nodes_.back().get();
}

// A null after puts the node at the head. head_ and tail_ are updated whenever the node has no
// neighbour on that side. The node itself is not marked dirty here, because newNode already did
// that.
void IndexTree::linkAfter(Node* node, Node* after) {
    uint16_t next = after ? after->next : head_;
    node->prev = after ? after->number : 0;
    node->next = next;
    if (after) {
        after->next = node->number;
        dirty_.insert(after->number);
    } else {
        head_ = node->number;
    }
    if (next) {
        nodes_[next - 1u]->prev = node->number;
        dirty_.insert(next);
    } else {
        tail_ = node->number;
    }
}

// leafOf_ is indexed by data block number and grows with nulls for blocks not yet placed.
void IndexTree::setLeaf(uint16_t dataBlock, Node* leaf) {
    if (leafOf_.size() <= dataBlock) leafOf_.resize(dataBlock + 1u, nullptr);
    leafOf_[dataBlock] = leaf;
}

// Level-1 entries point at data blocks and are mapped through leafOf_. Higher entries point at
// nodes and get parent back pointers.
void IndexTree::adopt(Node* node) {
    for (const Entry& e : node->entries) {
        if (node->level == 1)
            setLeaf(e.child, node);
        else
            nodes_[e.child - 1u]->parent = node;
    }
}

void IndexTree::build(std::vector<Entry> level1) {
    nodes_.clear();
    root_ = nullptr;
    head_ = tail_ = 0;
    dirty_.clear();
    if (level1.empty()) return;
    // Group level by level, bottom up; number the blocks top down afterwards.
    std::vector<std::vector<std::vector<Entry>>> levels;
    std::vector<Entry> level = std::move(level1);
    const size_t per = static_cast<size_t>(perBlock_);
    for (;;) {
        std::vector<std::vector<Entry>> groups;
        for (size_t i = 0; i < level.size(); i += per)
            groups.emplace_back(level.begin() + static_cast<long>(i),
                                level.begin() + static_cast<long>(std::min(level.size(), i + per)));
        std::vector<Entry> upper;
        for (size_t g = 0; g < groups.size(); ++g) {
            uint32_t sum = 0;
            for (const Entry& e : groups[g]) sum += e.count;
            // While grouping, child holds the group's index within its level. It is rebased onto
            // block numbers once the levels are counted.
            upper.push_back(Entry{groups[g].front().key, static_cast<uint16_t>(g), sum});
        }
        levels.push_back(std::move(groups));
        if (upper.size() == 1) break;
        level = std::move(upper);
    }
    size_t total = 0;
    for (const auto& l : levels) total += l.size();
    if (total > kMaxBlocks) throw Error(Error::Kind::Unsupported, "index has too many blocks");
    // Numbers: root 1, then each lower level in order.
    std::vector<size_t> firstNumber(levels.size());
    size_t next = 1;
    // Numbering runs top down. With 300 leaf entries at 126 per block, the leaves form 3 groups
    // under 1 root, so the root is 1 and the leaves start at 2.
    for (size_t lv = levels.size(); lv-- > 0;) {
        firstNumber[lv] = next;
        next += levels[lv].size();
    }
    for (size_t lv = levels.size(); lv-- > 0;)
        for (auto& group : levels[lv]) {
            Node* n = newNode(static_cast<int>(lv) + 1);
            n->entries = std::move(group);
            if (lv > 0)
                for (Entry& e : n->entries) e.child = static_cast<uint16_t>(firstNumber[lv - 1] + e.child);
            // Appending at the tail leaves the list running root first, then each level left to
            // right.
            linkAfter(n, tail_ ? nodes_[tail_ - 1u].get() : nullptr);
        }
    root_ = nodes_.front().get();
    for (auto& n : nodes_) adopt(n.get());
}

// The node must hold at least one entry. Each ancestor's entry for the child is reset to the
// child's first key and the sum of its counts, all the way up to the root.
void IndexTree::refresh(Node* node) {
    while (node->parent) {
        Node* p = node->parent;
        uint32_t sum = 0;
        for (const Entry& e : node->entries) sum += e.count;
        for (Entry& e : p->entries)
            if (e.child == node->number) {
                e.key = node->entries.front().key;
                e.count = sum;
            }
        dirty_.insert(p->number);
        node = p;
    }
}

void IndexTree::update(uint16_t dataBlock, const std::string& firstKey, uint32_t count) {
    Node* leaf = dataBlock < leafOf_.size() ? leafOf_[dataBlock] : nullptr;
    // A data block the tree does not index is ignored.
    if (!leaf) return;
    for (Entry& e : leaf->entries)
        if (e.child == dataBlock) {
            e.key = firstKey;
            e.count = count;
        }
    dirty_.insert(leaf->number);
    refresh(leaf);
}

void IndexTree::split(Node* node) {
    Node* right = newNode(node->level);
    const size_t half = node->entries.size() / 2;
    right->entries.assign(node->entries.begin() + static_cast<long>(half), node->entries.end());
    node->entries.resize(half);
    adopt(right);
    // Blocks of one level stay together in key order; the levels run from the root down.
    linkAfter(right, node);
    dirty_.insert(node->number);
    if (!node->parent) {
        Node* top = newNode(node->level + 1);
        // The new root's counts start at 0 and are filled in by the refresh calls at the end.
        top->entries.push_back(Entry{node->entries.front().key, node->number, 0});
        top->entries.push_back(Entry{right->entries.front().key, right->number, 0});
        linkAfter(top, nullptr);
        adopt(top);
        root_ = top;
    } else {
        Node* p = node->parent;
        auto it = std::find_if(p->entries.begin(), p->entries.end(),
                               [&](const Entry& e) { return e.child == node->number; });
        p->entries.insert(it + 1, Entry{right->entries.front().key, right->number, 0});
        // right->parent is set before the parent may split, so adopt in that split can move it to
        // the new right-hand parent.
        right->parent = p;
        dirty_.insert(p->number);
        if (p->entries.size() > static_cast<size_t>(perBlock_)) split(p);
    }
    refresh(node);
    refresh(right);
}

// after is the data block the new one follows, and is 0 only for an empty tree. Otherwise leafOf_
// must already hold after.
void IndexTree::add(uint16_t after, uint16_t dataBlock, const std::string& firstKey, uint32_t count) {
    Entry entry{firstKey, dataBlock, count};
    Node* leaf;
    if (!root_) {
        leaf = newNode(1);
        linkAfter(leaf, nullptr);
        root_ = leaf;
        leaf->entries.push_back(std::move(entry));
    } else {
        leaf = leafOf_[after];
        auto it = std::find_if(leaf->entries.begin(), leaf->entries.end(),
                               [&](const Entry& e) { return e.child == after; });
        leaf->entries.insert(it + 1, std::move(entry));
    }
    setLeaf(dataBlock, leaf);
    dirty_.insert(leaf->number);
    // An overflow splits the leaf, and split refreshes both halves. Otherwise refresh carries the
    // new count up to the root.
    if (leaf->entries.size() > static_cast<size_t>(perBlock_))
        split(leaf);
    else
        refresh(leaf);
}

// This is every entry at every level, not only the leaves.
uint32_t IndexTree::entryCount() const {
    uint32_t n = 0;
    for (const auto& node : nodes_) n += static_cast<uint32_t>(node->entries.size());
    return n;
}

void IndexTree::render(uint16_t number, uint8_t* out) const {
    const Node& node = *nodes_[number - 1u];
    const int entrySize = keyWidth_ + 6;
    std::memset(out, 0, static_cast<size_t>(blockSize_));
    putLE16(out + 0, node.next);
    putLE16(out + 2, node.prev);
    putLE16(out + 4,
            static_cast<uint32_t>((static_cast<int>(node.entries.size()) - 1) * entrySize) & 0xFFFFu);
    uint8_t* e = out + 6;
    for (const Entry& entry : node.entries) {
        std::memcpy(e, entry.key.data(), static_cast<size_t>(keyWidth_));
        encodeInt16(e + keyWidth_, static_cast<int16_t>(entry.child));
        // Counts above 0x7FFF are clamped, because the field is a signed 16-bit value.
        encodeInt16(e + keyWidth_ + 2, static_cast<int16_t>(std::min<uint32_t>(entry.count, 0x7FFF)));
        encodeInt16(e + keyWidth_ + 4, 0);
        e += entrySize;
    }
}

}  // namespace talvik::paradox
