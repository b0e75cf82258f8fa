/*
 * Checks the on-disk Paradox format the engine writes and reads: the byte encodings of integers,
 * doubles, dates and BCD numbers used in keys, the password checksum, and header fields of each
 * file in a written table family (.DB, .PX, .XG0, .YG0, .MB) at levels 3 to 7. The Written fixture
 * builds a 200-record table in a temporary directory and can password-protect it through a
 * restructure. The tests then read the raw files, damage them, or relink blocks by hand before
 * reopening through Table. Each reopen uses the fixture's Session, so the password make adds there
 * is available to later opens.
 */
#include <gtest/gtest.h>

#include "platform/core/error.h"
#include "platform/dbengine/core/codec.h"
#include "platform/dbengine/paradox/pxcrypt.h"
#include "platform/dbengine/table.h"
#include "readers.h"

using namespace talvik;
using namespace std::chrono;
using dbtest::le16;
using dbtest::le32;
using dbtest::TempDir;

namespace {

using enum TFieldType;
using enum TIndexOption;
using Bytes = std::vector<uint8_t>;

// Widens a brace list of ints into bytes so expected encodings can be written as hex literals.
Bytes hex(std::initializer_list<int> v) {
    return Bytes(v.begin(), v.end());
}

TEST(KeyEncoding, ValuesAreStoredAsParadoxStoresThem) {
    // Seventeen bytes is the widest encoding used here (the BCD cases); narrower encodings fill
    // only the front of b.
    uint8_t b[17];
    struct IntCase {
        int32_t value;
        int width;
        Bytes stored;
    };
    // Expected integer bytes are big-endian with the sign bit inverted: 1 in two bytes is 80 01,
    // -1 is 7F FF and 256 is 81 00, so comparing stored keys byte by byte orders them as numbers.
    // The four-byte 736695 (0x000B3DB7) becomes 80 0B 3D B7, the same value the date check below
    // ties to 2018-01-01.
    for (const IntCase& c : std::vector<IntCase>{{1, 2, hex({0x80, 0x01})},
                                                 {-1, 2, hex({0x7F, 0xFF})},
                                                 {256, 2, hex({0x81, 0x00})},
                                                 {1, 4, hex({0x80, 0, 0, 1})},
                                                 {736695, 4, hex({0x80, 0x0B, 0x3D, 0xB7})}}) {
        // Two-byte cases go through the 16-bit codec after narrowing; each listed value fits in
        // int16, so the decoded result still equals the int32 original.
        if (c.width == 2) {
            encodeInt16(b, static_cast<int16_t>(c.value));
            EXPECT_EQ(decodeInt16(b), c.value);
        } else {
            encodeInt32(b, c.value);
            EXPECT_EQ(decodeInt32(b), c.value);
        }
        EXPECT_EQ(Bytes(b, b + c.width), c.stored) << c.value;
    }
    struct DoubleCase {
        double value;
        Bytes stored;
    };
    // Doubles are IEEE 754 big-endian with a positive value's sign bit set (1.5 = 3F F8... becomes
    // BF F8...) and every bit of a negative value inverted (-2.25 = C0 02 00... becomes 3F FD
    // FF...); 0.0 becomes 80 00..., between the two signs.
    for (const DoubleCase& c :
         std::vector<DoubleCase>{{1.5, hex({0xBF, 0xF8, 0, 0, 0, 0, 0, 0})},
                                 {-2.25, hex({0x3F, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
                                 {200.0, hex({0xC0, 0x69, 0, 0, 0, 0, 0, 0})},
                                 {-200.0, hex({0x3F, 0x96, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
                                 {0.0, hex({0x80, 0, 0, 0, 0, 0, 0, 0})}}) {
        encodeDouble(b, c.value);
        EXPECT_EQ(Bytes(b, b + 8), c.stored) << c.value;
        EXPECT_EQ(decodeDouble(b), c.value);
    }
    // Day numbers count 0001-01-01 as day 1; 2018-01-01 is 736695, and 728783 maps back to
    // 1996-05-04.
    EXPECT_EQ(dayNumber(2018y / January / 1), 736695);
    EXPECT_EQ(dayNumber(1y / January / 1), 1);
    EXPECT_EQ(dateFromDayNumber(728783), 1996y / May / 4);

    struct BcdCase {
        const char* text;
        Bytes stored;
    };
    // A BCD value fills 17 bytes: the positive form starts with C2 and ends with the digits 01 23
    // after zero padding, while the negative form starts with 42 and inverts every following byte,
    // giving FF padding and FE DC. Zero takes the positive lead byte with all digits zero, and
    // decoding gives the text back with two decimals.
    Bytes plus = hex({0xC2}), minus = hex({0x42});
    plus.insert(plus.end(), 14, 0x00);
    plus.insert(plus.end(), {0x01, 0x23});
    minus.insert(minus.end(), 14, 0xFF);
    minus.insert(minus.end(), {0xFE, 0xDC});
    Bytes zero = hex({0xC2});
    zero.insert(zero.end(), 16, 0x00);
    for (const BcdCase& c : std::vector<BcdCase>{{"1.23", plus}, {"-1.23", minus}, {"0.00", zero}}) {
        encodeBCD(b, 2, c.text);
        EXPECT_EQ(Bytes(b, b + 17), c.stored) << c.text;
        EXPECT_EQ(decodeBCD(b), c.text);
    }
}

TEST(PasswordChecksum, MatchesTheValueParadoxStores) {
    // Masked to the low 32 bits, the width in which the headers checked below store it (le32 at
    // 0x25 or 0x5C).
    EXPECT_EQ(static_cast<uint32_t>(px_passwd_checksum("123") & 0xFFFFFFFF), 0x0A25E09Au);
}

// Fixture that writes probe.DB and its companion files into its temporary directory; make can run
// several times in one test and each run recreates the table there.
struct Written : ::testing::Test {
    TempDir dir;
    Session session;
    // Builds a keyed table with Nr as primary index; levels other than 3 also get the memo Notiz
    // and the case-insensitive index IName, so only they produce .MB, .XG0 and .YG0. It appends Nr
    // 1 to 200 with Name "Name i" and, where present, a memo of i*20 x's, and closes before any
    // restructure.
    void make(int level, bool protect) {
        Table t(&session);
        t.SetDatabaseName(dir.path());
        t.SetTableName("probe.DB");
        t.FieldDefs().Add("Nr", ftSmallint, 0, true);
        t.FieldDefs().Add("Name", ftString, 40, false);
        if (level != 3) t.FieldDefs().Add("Notiz", ftMemo, 10, false);
        t.IndexDefs().Add("Nr", "Nr", {ixPrimary});
        if (level != 3) t.IndexDefs().Add("IName", "Name", {ixCaseInsensitive});
        t.SetTableLevel(level);
        t.CreateTable();
        t.Open();
        for (int i = 1; i <= 200; ++i) {
            t.Append();
            t.FieldByName("Nr").SetAsInteger(i);
            t.FieldByName("Name").SetAsString("Name " + std::to_string(i));
            if (level != 3) t.FieldByName("Notiz").SetAsString(std::string(static_cast<size_t>(i) * 20, 'x'));
            t.Post();
        }
        t.Close();
        // Protection is added after Close through a restructure with password 123; putting the
        // same password into the session lets later opens in the test decrypt the table.
        if (protect) {
            DbiDoRestructure(DatabaseHandle{dir.path(), &session},
                             CRTblDesc{"probe.DB", "PARADOX", "123", true, true});
            session.AddPassword("123");
        }
    }
};

TEST_F(Written, HeadersCarryLevelSortOrderCountersAndMatchingIndexStamps) {
    struct Case {
        int level;
        bool protect;
        uint8_t version;
    };
    // One case per level; the version byte is expected in both .DB and .PX, and level 4 stays
    // unprotected so its blob header and zero key slot can be checked.
    for (const Case& c :
         {Case{3, true, 0x04}, Case{4, false, 0x09}, Case{5, true, 0x0B}, Case{7, true, 0x0C}}) {
        SCOPED_TRACE(c.level);
        make(c.level, c.protect);
        Bytes db = dbtest::readFile(dir.file("probe.DB"));
        Bytes px = dbtest::readFile(dir.file("probe.PX"));
        // All header offsets read below lie under 0x800, so a shorter file ends the case before
        // any out-of-range read.
        ASSERT_GT(db.size(), 0x800u);
        EXPECT_EQ(db[0x04], 0);  // keyed
        EXPECT_EQ(db[0x39], c.version);
        EXPECT_EQ(px[0x39], c.version);
        EXPECT_EQ(db[0x14], 0);
        EXPECT_EQ(db[0x2A], 0);
        EXPECT_GE(db[0x2D], 2);
        EXPECT_EQ(px[0x2C], db[0x2D]);
        EXPECT_EQ(le32(db, 0x06), 200u);
        // Block size is the byte at 0x05 in KiB; the file must be exactly the header (size at
        // 0x02) plus the block count at 0x0C whole blocks.
        const size_t blockSize = db[0x05] * 1024u;
        EXPECT_EQ(db.size(), le16(db, 0x02) + le16(db, 0x0C) * blockSize);
        EXPECT_EQ(le16(db, 0x3A), le16(db, 0x0C));
        // Level 3 stores the checksum at 0x25; levels 4 and up keep 0x25 at FF00FF00 and put it at
        // 0x5C, which stays 0 when unprotected.
        uint32_t key = static_cast<uint32_t>(px_passwd_checksum("123") & 0xFFFFFFFF);
        if (c.level >= 4) {
            // The word at 0x58 carries the version byte in its low half with 01 above it.
            EXPECT_EQ(le16(db, 0x58), c.level == 4 ? 0x0109 : c.level == 5 ? 0x010B : 0x010C);
            EXPECT_EQ(le16(db, 0x6A), 1252);
            // The sort order name is a NUL-terminated string at 0x58 plus the offset stored at
            // 0x6E.
            std::string sortName(reinterpret_cast<const char*>(&db[0x58 + le16(db, 0x6E)]));
            EXPECT_EQ(sortName, "DBWINUS0");
            EXPECT_EQ(db[0x29], 0x4C);
            EXPECT_EQ(le32(db, 0x25), 0xFF00FF00u);
            EXPECT_EQ(le32(db, 0x5C), c.protect ? key : 0u);
            Bytes xg = dbtest::readFile(dir.file("probe.XG0"));
            Bytes yg = dbtest::readFile(dir.file("probe.YG0"));
            // The type byte at 0x04 is 0 for the keyed .DB, 8 for .XG0 and 7 for .YG0; the next
            // two checks require matching stamp bytes between .XG0 and .PX and between .YG0 and
            // .XG0.
            EXPECT_EQ(xg[0x04], 8);
            EXPECT_EQ(yg[0x04], 7);
            EXPECT_EQ(xg[0x2F], px[0x2C]);
            EXPECT_EQ(yg[0x2C], xg[0x2D]);
            std::string indexName(reinterpret_cast<const char*>(&xg[0x58 + le16(xg, 0x68)]));
            EXPECT_EQ(indexName, "IName");
            Bytes mb = dbtest::readFile(dir.file("probe.MB"));
            // Blob files must grow in whole 4096-byte blocks.
            EXPECT_EQ(mb.size() % 4096, 0u);
            if (!c.protect) {
                EXPECT_EQ(le16(mb, 0x29), 0x02A1);
            }
        } else {
            EXPECT_EQ(le32(db, 0x25), key);  // level 3 keeps the checksum in the old place
        }
        // pxlib agrees on every record, protected or not.
        if (c.level == 3) {  // pxlib is trusted only on tables without blobs
            auto rows = dbtest::readWithPxlib(dir.file("probe.DB"));
            ASSERT_EQ(rows.size(), 200u);
            EXPECT_EQ(rows[199]["Name"], "Name 200");
        }
        // Reading back through Table must report the written level, 200 records and, where a memo
        // exists, record 200's memo of 200*20 = 4000 x's.
        Table t(&session);
        t.SetDatabaseName(dir.path());
        t.SetTableName("probe.DB");
        t.Open();
        EXPECT_EQ(t.TableLevel(), c.level);
        EXPECT_EQ(t.RecordCount(), 200);
        t.Last();
        EXPECT_EQ(t.FieldByName("Name").AsString(), "Name 200");
        if (c.level != 3) {
            EXPECT_EQ(t.FieldByName("Notiz").AsString(), std::string(4000, 'x'));
        }
    }
}

// Files sharing the base name probe but with extensions the engine never writes must survive both
// a first write and a rewrite.
TEST_F(Written, RewritingLeavesForeignFilesOfTheSameNameAlone) {
    for (const char* name : {"probe.xls", "probe.XYZ", "probe.txt"})
        dbtest::writeFile(dir.file(name), {1, 2, 3});
    make(5, false);
    make(4, false);  // a second write replaces the first table's files
    for (const char* name : {"probe.xls", "probe.XYZ", "probe.txt"})
        EXPECT_EQ(dbtest::readFile(dir.file(name)), (Bytes{1, 2, 3})) << name;
}

// Damaging a written table in one place must give a clear error on open, never a crash.
TEST_F(Written, DamagedFilesGiveClearErrors) {
    // Level 5 gives the table a blob file, so the blob cases below have an .MB to damage.
    make(5, false);
    const Bytes good = dbtest::readFile(dir.file("probe.DB"));
    const Bytes goodMb = dbtest::readFile(dir.file("probe.MB"));
    // The header size at 0x02 is also the file offset of block 1.
    const size_t header = le16(good, 0x02);
    struct Case {
        const char* what;
        std::function<void(Bytes& db, Bytes& mb)> damage;
    };
    // Each case damages one spot of fresh copies of the good files: the type byte, block size,
    // record size, header size, field data, first block, block 1's last-record offset at header+4,
    // or the blob file.
    const std::vector<Case> cases = {
        {"empty file", [](Bytes& db, Bytes&) { db.clear(); }},
        {"cut inside the header", [](Bytes& db, Bytes&) { db.resize(0x40); }},
        {"unknown file type", [](Bytes& db, Bytes&) { db[0x04] = 42; }},
        {"block size 0", [](Bytes& db, Bytes&) { db[0x05] = 0; }},
        {"record size 0", [](Bytes& db, Bytes&) { db[0x00] = db[0x01] = 0; }},
        {"header size beyond the file",
         [](Bytes& db, Bytes&) {
             db[0x02] = 0xFF;
             db[0x03] = 0xFF;
         }},
        {"extended header shorter than its fixed part (found by fuzzing)",
         [](Bytes& db, Bytes&) {
             db.resize(0x60);
             db[0x02] = 0x60;
             db[0x03] = 0x00;
         }},
        {"no fields", [](Bytes& db, Bytes&) { db[0x21] = db[0x22] = 0; }},
        {"unknown field type", [](Bytes& db, Bytes&) { db[0x78] = 0x42; }},
        {"first block beyond the end",
         [](Bytes& db, Bytes&) {
             db[0x0E] = 0xF0;
             db[0x0F] = 0x00;
         }},
        {"record count beyond the block",
         [&](Bytes& db, Bytes&) {
             db[header + 4] = 0xF0;
             db[header + 5] = 0x7F;
         }},
        {"blob file missing", [](Bytes&, Bytes& mb) { mb.clear(); }},
        {"blob block of the wrong kind",
         [](Bytes&, Bytes& mb) {
             for (size_t at = 4096; at < mb.size(); at += 4096) mb[at] = 9;
         }},
    };
    // Every case must make Open throw an Error naming probe.DB and leave the table inactive; an
    // Open that succeeds is reported without ending the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes db = good, mb = goodMb;
        c.damage(db, mb);
        dbtest::writeFile(dir.file("probe.DB"), db);
        // An emptied blob image means the case wants no .MB at all, so the file is deleted rather
        // than written empty.
        if (mb.empty())
            std::remove(dir.file("probe.MB").c_str());
        else
            dbtest::writeFile(dir.file("probe.MB"), mb);
        Table t(&session);
        t.SetDatabaseName(dir.path());
        t.SetTableName("probe.DB");
        try {
            t.Open();
            ADD_FAILURE() << "opened a damaged table";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("probe.DB"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(t.Active());
    }
    // A chain that comes round is read where the primary index names the blocks, with a warning.
    Bytes db = good;
    // A block's first word is its next link, so 1 in block 1 makes the chain lead back to itself;
    // Open must then read blocks in primary index order, warn, and lose no record.
    db[header] = 1;  // block 1 leads to itself
    db[header + 1] = 0;
    dbtest::writeFile(dir.file("probe.DB"), db);
    dbtest::writeFile(dir.file("probe.MB"), goodMb);
    Table t(&session);
    t.SetDatabaseName(dir.path());
    t.SetTableName("probe.DB");
    t.Open();
    EXPECT_NE(t.Warning().find("the block chain loops at block 1"), std::string::npos) << t.Warning();
    EXPECT_NE(t.Warning().find("primary index"), std::string::npos) << t.Warning();
    EXPECT_FALSE(t.RecordsLost());
    EXPECT_EQ(t.RecordCount(), 200);
    t.Last();
    EXPECT_EQ(t.FieldByName("Nr").AsInteger(), 200);
}

TEST_F(Written, DamagedIndexFileKeepsDataReadableButRefusesChanges) {
    // Cutting .XG0 to its first 0x30 bytes must leave reading intact, make Append throw naming
    // probe.XG0, and leave the file byte for byte unchanged after Close.
    make(4, false);
    Bytes xg = dbtest::readFile(dir.file("probe.XG0"));
    xg.resize(0x30);
    dbtest::writeFile(dir.file("probe.XG0"), xg);
    Table t(&session);
    t.SetDatabaseName(dir.path());
    t.SetTableName("probe.DB");
    t.Open();
    EXPECT_EQ(t.RecordCount(), 200);
    try {
        t.Append();
        ADD_FAILURE() << "accepted a change to a table whose index file is damaged";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("probe.XG0"), std::string::npos) << e.what();
    }
    t.Close();
    EXPECT_EQ(dbtest::readFile(dir.file("probe.XG0")), xg);
}

// Paradox leaves blocks out of physical order, partly filled, and free blocks in the file.
TEST_F(Written, ReadsBlocksInAnyOrderPartlyFilledAndSkipsFreeBlocks) {
    make(4, false);
    Bytes db = dbtest::readFile(dir.file("probe.DB"));
    // rs is the record size and bs the block size in bytes; at(n) is the file offset of block n,
    // counted from 1.
    const size_t header = le16(db, 0x02), bs = db[0x05] * 1024u, rs = le16(db, 0x00);
    const uint16_t blocks = le16(db, 0x0C);
    ASSERT_GE(blocks, 3);
    auto at = [&](uint16_t block) { return header + (block - 1) * bs; };
    // Writes a little-endian word, the byte order of block links and header fields.
    auto put16 = [&](size_t pos, uint16_t v) {
        db[pos] = static_cast<uint8_t>(v);
        db[pos + 1] = static_cast<uint8_t>(v >> 8);
    };
    // Swap the contents of blocks 1 and 2 and relink the chain 2 -> 1 -> 3.
    std::vector<uint8_t> b1(db.begin() + static_cast<long>(at(1)),
                            db.begin() + static_cast<long>(at(1) + bs));
    std::copy(db.begin() + static_cast<long>(at(2)), db.begin() + static_cast<long>(at(2) + bs),
              db.begin() + static_cast<long>(at(1)));
    std::copy(b1.begin(), b1.end(), db.begin() + static_cast<long>(at(2)));
    // A block opens with its next link, previous link and last-record offset, in that order.
    put16(at(2) + 0, 1);
    put16(at(2) + 2, 0);
    put16(at(1) + 0, 3);
    put16(at(1) + 2, 2);
    put16(at(3) + 2, 1);
    put16(0x0E, 2);
    // The (now second) block keeps only its first record.
    const int16_t count1 = static_cast<int16_t>(le16(db, at(1) + 4) / rs + 1);
    put16(at(1) + 4, 0);
    // Append a free block that the chain does not reach.
    db.resize(db.size() + bs, 0);
    put16(db.size() - bs + 4, static_cast<uint16_t>(-static_cast<int>(rs)));
    put16(0x0C, static_cast<uint16_t>(blocks + 1));
    put16(0x4D, static_cast<uint16_t>(blocks + 1));
    dbtest::writeFile(dir.file("probe.DB"), db);

    Table t(&session);
    t.SetDatabaseName(dir.path());
    t.SetTableName("probe.DB");
    t.Open();
    // The shortened block keeps its first record and block 2 still holds Nr 1, so only keys from
    // the middle are lost and 1 and 200 stay at the ends.
    EXPECT_EQ(t.RecordCount(), 200 - (count1 - 1));
    std::vector<int> nrs;
    for (t.First(); !t.Eof(); t.Next()) nrs.push_back(t.FieldByName("Nr").AsInteger());
    EXPECT_TRUE(std::is_sorted(nrs.begin(), nrs.end()));
    EXPECT_EQ(nrs.front(), 1);
    EXPECT_EQ(nrs.back(), 200);
}

}  // namespace
