// Each post, edit and delete goes to the files at once, as blocks changed in place. These tests
// check the files themselves after such changes: the data chain, the index trees over it (.PX,
// .Y*), and the block numbers the secondary index records carry.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "platform/dbengine/core/codec.h"
#include "platform/dbengine/table.h"
#include "tests/platform/dbengine/readers.h"

namespace {

using namespace talvik;
using dbtest::le16;
using dbtest::le32;
using dbtest::TempDir;
using Bytes = std::vector<uint8_t>;
using enum TFieldType;

// One data block as met along the chain: its number and its records as raw strings of record size
// each.
struct ChainBlock {
    uint16_t number;
    std::vector<std::string> records;
};

// The records of a data file (.DB or .X*, not protected) along its chain, with the links checked.
std::vector<ChainBlock> readChain(const Bytes& f) {
    // Header words: record size at 0x00, header size (offset of block 1) at 0x02, block size in
    // KiB at 0x05, block count at 0x0C; the chain starts at the block named at 0x0E and must end
    // at the one named at 0x10.
    const size_t recordSize = le16(f, 0x00), headerSize = le16(f, 0x02), blockSize = f.at(0x05) * 1024u;
    const uint16_t fileBlocks = le16(f, 0x0C);
    EXPECT_EQ(f.size(), headerSize + fileBlocks * blockSize) << "file length";
    EXPECT_EQ(le16(f, 0x0A), fileBlocks) << "no block is left out of the chain";
    std::vector<ChainBlock> out;
    uint16_t prev = 0;
    size_t total = 0;
    // Follows next links until a link of 0; a block number past the file or more steps than blocks
    // records a failure and stops the walk, so a looping chain cannot hang the test.
    for (uint16_t n = le16(f, 0x0E); n != 0;) {
        EXPECT_LE(n, fileBlocks);
        EXPECT_LE(out.size(), fileBlocks) << "chain loops";
        if (n > fileBlocks || out.size() > fileBlocks) break;
        const size_t at = headerSize + (n - 1u) * blockSize;
        // Each previous link must name the block visited before, 0 for the first.
        EXPECT_EQ(le16(f, at + 2), prev) << "back link of block " << n;
        // The last-record offset is signed: count = last / recordSize + 1, so 0 means one record
        // and 2*recordSize three, while an empty block's -recordSize gives 0, which a chain block
        // must not have.
        const auto last = static_cast<int16_t>(le16(f, at + 4));
        ChainBlock b{n, {}};
        const size_t count = static_cast<size_t>(last / static_cast<int>(recordSize) + 1);
        EXPECT_GE(count, 1u) << "empty block " << n << " in the chain";
        // Records start 6 bytes into the block, after the three link and offset words.
        for (size_t r = 0; r < count; ++r)
            b.records.emplace_back(reinterpret_cast<const char*>(f.data() + at + 6 + r * recordSize),
                                   recordSize);
        total += count;
        prev = n;
        out.push_back(std::move(b));
        n = le16(f, at);
    }
    EXPECT_EQ(le16(f, 0x10), prev) << "last block";
    // The record count at 0x06 must equal the records found along the chain.
    EXPECT_EQ(le32(f, 0x06), total) << "record count";
    return out;
}

// An index file (.PX, .Y*) over 'data': every level-1 entry names a data block in chain order
// with its first key and record count; upper entries carry their child's first key and sum.
void checkIndexTree(const Bytes& index, const std::vector<ChainBlock>& data, const std::string& what) {
    SCOPED_TRACE(what);
    // An entry is a key of entrySize - 6 bytes followed by three words in the key codec, not
    // little-endian: child block, count, and one that must be 0.
    const size_t entrySize = le16(index, 0x00), blockSize = index.at(0x05) * 1024u;
    const size_t keyWidth = entrySize - 6;
    // Tree height is the byte at 0x20 and the root is named at 0x1E; index blocks start after a
    // fixed 0x800-byte header.
    const int levels = index.at(0x20);
    std::vector<std::pair<uint16_t, std::pair<std::string, uint32_t>>> leaves;
    size_t entries = 0;
    // Returns (first key, count) of the subtree.
    std::function<std::pair<std::string, uint32_t>(uint16_t, int)> walk = [&](uint16_t block, int level) {
        const size_t at = 0x800 + (block - 1u) * blockSize;
        const size_t count =
            static_cast<size_t>(static_cast<int16_t>(le16(index, at + 4)) / static_cast<int>(entrySize) + 1);
        EXPECT_GE(count, 1u);
        std::string first;
        uint32_t sum = 0;
        for (size_t e = 0; e < count; ++e) {
            const uint8_t* p = index.data() + at + 6 + e * entrySize;
            std::string key(reinterpret_cast<const char*>(p), keyWidth);
            const auto child = static_cast<uint16_t>(decodeInt16(p + keyWidth));
            const auto n = static_cast<uint32_t>(decodeInt16(p + keyWidth + 2));
            EXPECT_EQ(decodeInt16(p + keyWidth + 4), 0);
            ++entries;
            if (level == 1) {
                leaves.push_back({child, {key, n}});
            } else {
                auto [childKey, childSum] = walk(child, level - 1);
                EXPECT_EQ(key, childKey) << "upper entry for block " << child;
                EXPECT_EQ(n, std::min<uint32_t>(childSum, 0x7FFF)) << "upper count for block " << child;
            }
            if (e == 0) first = key;
            sum += n;
        }
        return std::make_pair(first, sum);
    };
    // An index over an empty table must have height 0 and no tree to walk.
    if (data.empty()) {
        EXPECT_EQ(levels, 0);
        return;
    }
    walk(le16(index, 0x1E), levels);
    EXPECT_EQ(le16(index, 0x0E), le16(index, 0x1E)) << "the root heads the chain";
    // An index file's count at 0x06 is its entries on all levels, not the number of records.
    EXPECT_EQ(le32(index, 0x06), entries);
    // Leaves in tree order must match data blocks in chain order one to one, each with the block's
    // first key prefix and record count.
    ASSERT_EQ(leaves.size(), data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        EXPECT_EQ(leaves[i].first, data[i].number) << i;
        EXPECT_EQ(leaves[i].second.first, data[i].records.front().substr(0, keyWidth)) << i;
        EXPECT_EQ(leaves[i].second.second, data[i].records.size()) << i;
    }
}

// The whole family on disk: data chain in key order, .PX over it, and for every secondary index
// an .X* whose records name the .DB block holding their record, with its .Y* over it.
void checkFamily(const TempDir& dir, const std::string& base, const std::vector<std::string>& secondaries,
                 size_t expectedRecords) {
    const Bytes db = dbtest::readFile(dir.file(base + ".DB"));
    const auto chain = readChain(db);
    // Primary key width is the .PX entry size less its three 2-byte words.
    const size_t keyWidth = le16(dbtest::readFile(dir.file(base + ".PX")), 0x00) - 6;
    std::map<std::string, uint16_t> blockOfKey;
    std::string previous;
    size_t records = 0;
    // Keys must strictly increase along the chain, which also rules out duplicates; blockOfKey
    // keeps each key's .DB block for the secondary checks.
    for (const ChainBlock& b : chain)
        for (const std::string& r : b.records) {
            const std::string key = r.substr(0, keyWidth);
            EXPECT_LT(previous, key) << "key order";
            previous = key;
            blockOfKey[key] = b.number;
            ++records;
        }
    EXPECT_EQ(records, expectedRecords);
    checkIndexTree(dbtest::readFile(dir.file(base + ".PX")), chain, base + ".PX");
    for (const std::string& ext : secondaries) {
        const Bytes x = dbtest::readFile(dir.file(base + ".X" + ext));
        const auto xchain = readChain(x);
        const size_t xSize = le16(x, 0x00);
        size_t xRecords = 0;
        for (const ChainBlock& b : xchain)
            for (const std::string& r : b.records) {
                // A secondary record ends with the primary key and a 2-byte block number, so the
                // key sits at xSize - 2 - keyWidth; the number must name the .DB block holding
                // that key.
                const std::string key = r.substr(xSize - 2 - keyWidth, keyWidth);
                auto it = blockOfKey.find(key);
                ASSERT_NE(it, blockOfKey.end()) << ".X" << ext << " names a record that is not there";
                EXPECT_EQ(decodeInt16(reinterpret_cast<const uint8_t*>(r.data()) + xSize - 2), it->second)
                    << ".X" << ext << " block number";
                ++xRecords;
            }
        // Each .X must list every record exactly once; its .Y is then checked as a tree over the
        // .X chain.
        EXPECT_EQ(xRecords, records) << ".X" << ext;
        checkIndexTree(dbtest::readFile(dir.file(base + ".Y" + ext)), xchain, base + ".Y" + ext);
    }
}

// kunden.DB has the integer key Nr, Name (120) and Ort (40), a primary index, the case-insensitive
// IName over Name and Ort, and an index on Ort; tests pass G0 and 03 as the secondary file
// extensions.
void define(Table& t, const TempDir& dir) {
    dbtest::define(t, dir.path(), "kunden.DB",
                   {{"Nr", ftInteger, 0, true}, {"Name", ftString, 120, false}, {"Ort", ftString, 40, false}},
                   {{"", "Nr", {TIndexOption::ixPrimary}},
                    {"IName", "Name;Ort", {TIndexOption::ixCaseInsensitive}},
                    {"Ort", "Ort", {}}});
}

std::string nameOf(int k) {
    // Multiples of 3 get "M", other keys "m", so case-insensitive ordering matters, and names
    // repeat every 997 keys; k = 1 gives "m940", k = 3 gives "M826".
    return std::string(k % 3 ? "m" : "M") + std::to_string((k * 7919) % 997);
}

// Fills and posts the record the caller opened with Append or Edit.
void put(Table& t, int nr, const std::string& name, const std::string& ort) {
    t.FieldByName("Nr").SetAsInteger(nr);
    t.FieldByName("Name").SetAsString(name);
    t.FieldByName("Ort").SetAsString(ort);
    t.Post();
}

// Scans in the current index order; on a match the cursor stays there, otherwise it ends at Eof.
bool locate(Table& t, int nr) {
    for (t.First(); !t.Eof(); t.Next())
        if (t.FieldByName("Nr").AsInteger() == nr) return true;
    return false;
}

TEST(Layout, ChangesInPlaceKeepChainIndexesAndBlockNumbersTrue) {
    TempDir dir;
    Table t;
    define(t, dir);
    t.CreateTable();
    t.Open();
    // A fixed seed makes the shuffle and picks the same on every run; the keys are the 2500 odd
    // numbers 1 to 4999.
    std::mt19937 rng(7);
    std::vector<int> keys(2500);
    for (size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<int>(i) * 2 + 1;
    std::shuffle(keys.begin(), keys.end(), rng);
    // std::map iterates in ascending key order, the primary index order, so it can be compared row
    // by row with pxlib below.
    std::map<int, std::pair<std::string, std::string>> expected;
    for (int k : keys) {
        t.Append();
        const std::string ort = "Ort" + std::to_string(k % 50);
        put(t, k, nameOf(k), ort);
        expected[k] = {nameOf(k), ort};
    }
    // The files are checked while the table is still open: nothing waits for Close.
    t.FlushBuffers();
    checkFamily(dir, "kunden", {"G0", "03"}, expected.size());

    // Edits that change indexed fields, edits that move a record to another key, deletes.
    std::uniform_int_distribution<size_t> pick(0, keys.size() - 1);
    for (int round = 0; round < 300; ++round) {
        const int k = keys[pick(rng)];
        // A pick may hit a key already deleted or moved away; such rounds are skipped.
        if (!expected.count(k)) continue;
        ASSERT_TRUE(locate(t, k));
        // Rounds rotate between changing the indexed Ort, changing the primary key so the record
        // moves elsewhere in the chain, and deleting.
        switch (round % 3) {
            case 0:
                t.Edit();
                t.FieldByName("Ort").SetAsString("Neu" + std::to_string(round));
                t.Post();
                expected[k].second = "Neu" + std::to_string(round);
                break;
            case 1: {
                // Moved keys are even and at least 10000, so they clash neither with the odd
                // original keys nor with each other, since each round gives its own number.
                const int moved = 10000 + round * 2;
                t.Edit();
                t.FieldByName("Nr").SetAsInteger(moved);
                t.Post();
                expected[moved] = expected[k];
                expected.erase(k);
                break;
            }
            default:
                t.Delete();
                expected.erase(k);
        }
    }
    t.FlushBuffers();
    checkFamily(dir, "kunden", {"G0", "03"}, expected.size());

    // What the files hold is what was posted, also for another reader.
    auto rows = dbtest::readWithPxlib(dir.file("kunden.DB"));
    ASSERT_EQ(rows.size(), expected.size());
    auto it = expected.begin();
    for (size_t i = 0; i < rows.size(); ++i, ++it) {
        ASSERT_EQ(rows[i]["Nr"], std::to_string(it->first)) << i;
        ASSERT_EQ(rows[i]["Ort"], it->second.second) << i;
    }
    EXPECT_NO_THROW(dbtest::checkPrimaryIndexWithPxlib(dir.file("kunden.DB"), dir.file("kunden.PX")));
    t.Close();
    // Close must leave the family as consistent as the flushed state did.
    checkFamily(dir, "kunden", {"G0", "03"}, expected.size());
}

// An open table keeps a keyed table's records once and finds them again by their keys when it
// writes their blocks. A table that came with two records of one key (another program's doing)
// cannot be told apart that way: a change writes both as they were, not one of them twice.
TEST(Layout, RecordsOfOneKeyThatCameWithTheTableKeepTheirOwnValues) {
    TempDir dir;
    {
        Table t;
        define(t, dir);
        t.CreateTable();
        t.Open();
        for (int k = 1; k <= 20; ++k) {
            t.Append();
            put(t, k, "N" + std::to_string(k), "Ort");
        }
        t.Close();
    }
    // The second record takes the first one's key.
    Bytes db = dbtest::readFile(dir.file("kunden.DB"));
    // first is the offset of the first record: header size plus the 6-byte block header.
    const size_t recordSize = le16(db, 0x00), first = le16(db, 0x02) + 6;
    ASSERT_EQ(le16(db, 0x0E), 1) << "the chain starts with the first block";
    // Copies record 1's first 4 bytes, the integer key Nr, over record 2's, so both carry key 1
    // while keeping their own names.
    std::memcpy(db.data() + first + recordSize, db.data() + first, 4);
    dbtest::writeFile(dir.file("kunden.DB"), db);

    Table t;
    t.SetDatabaseName(dir.path());
    t.SetTableName("kunden.DB");
    t.Open();
    // The edit of record 20 must not make the two key-1 records collapse into one copy: N1 and N2
    // both stay.
    ASSERT_TRUE(locate(t, 20));
    t.Edit();
    t.FieldByName("Ort").SetAsString("Neu");
    t.Post();
    t.Close();
    t.Open();
    std::vector<std::string> names;
    for (t.First(); !t.Eof(); t.Next()) names.push_back(t.FieldByName("Name").AsString());
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names[0], "N1");
    EXPECT_EQ(names[1], "N2");
    EXPECT_EQ(names[19], "N20");
}

TEST(Layout, AppendsInKeyOrderFillEveryBlock) {
    TempDir dir;
    Table t;
    define(t, dir);
    t.CreateTable();
    t.Open();
    for (int k = 1; k <= 1000; ++k) {
        t.Append();
        put(t, k, nameOf(k), "Ort");
    }
    t.FlushBuffers();
    const auto chain = readChain(dbtest::readFile(dir.file("kunden.DB")));
    // Ascending appends: every block but the last must sit in file order and hold as many records
    // as the first.
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        EXPECT_EQ(chain[i].number, i + 1) << "blocks follow each other in the file";
        EXPECT_EQ(chain[i].records.size(), chain.front().records.size()) << "block " << i + 1 << " is full";
    }
    checkFamily(dir, "kunden", {"G0", "03"}, 1000);
}

TEST(Layout, DeletesThatEmptyBlocksKeepTheFamilyTrue) {
    TempDir dir;
    Table t;
    define(t, dir);
    t.CreateTable();
    t.Open();
    for (int k = 1; k <= 600; ++k) {
        t.Append();
        put(t, k, nameOf(k), "Ort" + std::to_string(k % 9));
    }
    t.FlushBuffers();
    // Whole blocks go: the table is written whole, once for the burst, and changes after that go
    // in place again.
    ASSERT_TRUE(locate(t, 100));
    // Each Delete moves the cursor to the next record, so 300 deletes from 100 remove 100 to 399
    // and end on 400; with one more append, 600 - 300 + 1 = 301 remain.
    for (int k = 100; k < 400; ++k) t.Delete();
    EXPECT_EQ(t.FieldByName("Nr").AsInteger(), 400);
    t.Edit();
    t.FieldByName("Ort").SetAsString("danach");
    t.Post();
    t.Append();
    put(t, 1000, "Neu", "Ort");
    t.FlushBuffers();
    checkFamily(dir, "kunden", {"G0", "03"}, 301);
    auto rows = dbtest::readWithPxlib(dir.file("kunden.DB"));
    ASSERT_EQ(rows.size(), 301u);
    // Rows 0 to 98 hold 1 to 99, so row 99 is 400, the first survivor after the gap, carrying the
    // edit.
    EXPECT_EQ(rows[98]["Nr"], "99");
    EXPECT_EQ(rows[99]["Nr"], "400");
    EXPECT_EQ(rows[99]["Ort"], "danach");
    EXPECT_EQ(rows[300]["Nr"], "1000");
}

TEST(Layout, PostedRecordsSurviveAProcessThatNeverCloses) {
    TempDir dir;
    Session session;
    session.AddPassword("geheim");
    {
        Table t(&session);
        define(t, dir);
        t.CreateTable();
    }
    // The table is protected and the password is in the session before the fork, so the child
    // inherits both and the parent can reopen.
    CRTblDesc desc;
    desc.szTblName = "kunden.DB";
    desc.bProtected = true;
    desc.szPassword = "geheim";
    DbiDoRestructure(DatabaseHandle{dir.path(), &session}, desc);

    // The child posts keys 400 down to 1, pauses, edits the record last posted (Nr 1) and kills
    // itself; the parent expects every record in key order, the edit on Nr 1, a complete IName
    // order and a file pxlib reads.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Killed right after its last post: no Close, no destructor, no flush.
        Table t(&session);
        t.SetDatabaseName(dir.path());
        t.SetTableName("kunden.DB");
        t.Open();
        for (int k = 400; k >= 1; --k) {
            t.Append();
            put(t, k, nameOf(k), "Ort" + std::to_string(k % 7));
        }
        // A burst of posts is written with the first change that comes after a short pause.
        ::usleep(300'000);
        t.Edit();
        t.FieldByName("Ort").SetAsString("zuletzt");
        t.Post();
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Confirms the child ended by the kill, not by running on into the rest of the test binary.
    ASSERT_TRUE(WIFSIGNALED(status));

    Table t(&session);
    t.SetDatabaseName(dir.path());
    t.SetTableName("kunden.DB");
    t.Open();
    ASSERT_EQ(t.RecordCount(), 400);
    int expected = 1;
    for (t.First(); !t.Eof(); t.Next(), ++expected) ASSERT_EQ(t.FieldByName("Nr").AsInteger(), expected);
    ASSERT_TRUE(locate(t, 1));
    EXPECT_EQ(t.FieldByName("Ort").AsString(), "zuletzt");
    t.SetIndexName("IName");
    std::vector<std::string> names;
    for (t.First(); !t.Eof(); t.Next()) names.push_back(t.FieldByName("Name").AsString());
    EXPECT_EQ(names.size(), 400u);
    auto rows = dbtest::readWithPxlib(dir.file("kunden.DB"));  // pxlib decrypts with the key alone
    EXPECT_EQ(rows.size(), 400u);
}

TEST(Layout, ALonePostReachesTheFilesAtOnceABurstSoonAfter) {
    TempDir dir;
    Table t;
    define(t, dir);
    t.CreateTable();
    t.Open();
    auto onDisk = [&] { return dbtest::readWithPxlib(dir.file("kunden.DB")).size(); };
    ::usleep(300'000);
    t.Append();
    put(t, 1, "Anna", "Ort");
    EXPECT_EQ(onDisk(), 1u);
    ::usleep(300'000);
    t.Append();
    put(t, 2, "Bert", "Ort");
    EXPECT_EQ(onDisk(), 2u);
    for (int k = 3; k <= 50; ++k) {
        t.Append();
        put(t, k, nameOf(k), "Ort");
    }
    EXPECT_LE(onDisk(), 50u);
    ::usleep(300'000);
    t.Append();
    put(t, 51, "Zora", "Ort");
    EXPECT_EQ(onDisk(), 51u);
    checkFamily(dir, "kunden", {"G0", "03"}, 51);
}

// Without a key records keep posting order; after First and 150 Next the cursor is on "Zeile 150",
// which is edited, and "Zeile 151" after it is deleted.
TEST(Layout, TableWithoutKeyAppendsAndEditsInPlace) {
    TempDir dir;
    Table t;
    t.SetDatabaseName(dir.path());
    t.SetTableName("protokoll.DB");
    t.FieldDefs().Add("Text", ftString, 200, false);
    t.CreateTable();
    t.Open();
    for (int i = 0; i < 300; ++i) {
        t.Append();
        t.FieldByName("Text").SetAsString("Zeile " + std::to_string(i));
        t.Post();
    }
    t.First();
    for (int i = 0; i < 150; ++i) t.Next();
    t.Edit();
    t.FieldByName("Text").SetAsString("geändert");
    t.Post();
    t.Next();
    t.Delete();  // "Zeile 151"
    t.FlushBuffers();
    auto rows = dbtest::readWithPxlib(dir.file("protokoll.DB"));
    ASSERT_EQ(rows.size(), 299u);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Rows up to 150 hold line i; later rows shift by one because 151 is gone, leaving 299.
        const size_t line = i <= 150 ? i : i + 1;
        // pxlib returns the single stored byte E4 for the ä that the source literal spells in
        // UTF-8.
        EXPECT_EQ(rows[i]["Text"], i == 150 ? std::string("ge\xE4ndert") : "Zeile " + std::to_string(line))
            << i;
    }
    // Called only for its checks on links, length and counts.
    readChain(dbtest::readFile(dir.file("protokoll.DB")));
}

TEST(Layout, BlobsWrittenWithEachPostAndKeptWhenUnchanged) {
    TempDir dir;
    Table t;
    t.SetDatabaseName(dir.path());
    t.SetTableName("notizen.DB");
    t.FieldDefs().Add("Nr", ftInteger, 0, true);
    t.FieldDefs().Add("Notiz", ftMemo, 10, false);
    t.FieldDefs().Add("Bild", ftGraphic, 10, false);
    t.FieldDefs().Add("Stand", ftInteger, 0, false);
    t.IndexDefs().Add("", "Nr", {TIndexOption::ixPrimary});
    t.CreateTable();
    t.Open();
    // For k up to 60 the moduli never apply: text(k) is k*37 copies of one letter and picture(k)
    // is "BM" plus k*101 bytes of value k, so blobs of many lengths land in the .MB.
    auto text = [](int k) {
        return std::string(static_cast<size_t>(k * 37 % 5000), static_cast<char>('a' + k % 26));
    };
    auto picture = [](int k) {
        return "BM" + std::string(static_cast<size_t>(k * 101 % 9000), static_cast<char>(k));
    };
    for (int k = 1; k <= 60; ++k) {
        t.Append();
        t.FieldByName("Nr").SetAsInteger(k);
        t.FieldByName("Notiz").SetAsString(text(k));
        t.FieldByName("Bild").SetAsBlob(picture(k));
        t.Post();
    }
    // An edit of another field leaves the blobs where they are; a changed blob goes to new space.
    const size_t mbBefore = dbtest::readFile(dir.file("notizen.MB")).size();
    ASSERT_TRUE(locate(t, 5));
    t.Edit();
    t.FieldByName("Stand").SetAsInteger(2);
    t.Post();
    t.FlushBuffers();
    EXPECT_EQ(dbtest::readFile(dir.file("notizen.MB")).size(), mbBefore);
    ASSERT_TRUE(locate(t, 6));
    t.Edit();
    t.FieldByName("Notiz").SetAsString(std::string(3000, 'z'));
    t.Post();
    t.FlushBuffers();

    // A second, read-only Table must see all 60 records in key order: 3000 z's only for 6, every
    // picture unchanged, and Stand 2 only for 5, 0 where never set.
    Table other;
    other.SetDatabaseName(dir.path());
    other.SetTableName("notizen.DB");
    other.SetReadOnly(true);
    other.Open();
    ASSERT_EQ(other.RecordCount(), 60);
    int k = 1;
    for (other.First(); !other.Eof(); other.Next(), ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(other.FieldByName("Notiz").AsString(), k == 6 ? std::string(3000, 'z') : text(k));
        EXPECT_EQ(other.FieldByName("Bild").AsBlob(), picture(k));
        EXPECT_EQ(other.FieldByName("Stand").AsInteger(), k == 5 ? 2 : 0);
    }
    EXPECT_EQ(dbtest::readFile(dir.file("notizen.MB")).size() % 4096, 0u);
}

}  // namespace
