// Tables whose file was cut short (a copy that stopped early): read in full when every record the
// header counts is still in the file, read as far as they go and kept from being written otherwise.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/dbengine/table.h"
#include "readers.h"

using namespace talvik;
using dbtest::TempDir;

namespace {

using enum TFieldType;
using enum TIndexOption;

// Enough rows to fill several 2 KB blocks, so that the last block is only partly used.
constexpr int kRecords = 1000;

// A keyed table of kRecords records in 2 KB blocks, packed the way Paradox leaves a table: full
// blocks one after the other, the last one partly used.
void makeTable(const TempDir& dir) {
    Session session;
    Table t(&session);
    dbtest::define(t, dir.path(), "kunden.db", {{"Nr", ftInteger, 0, true}, {"Name", ftString, 40}},
                   {{"", "Nr", {ixPrimary}}, {"Name", "Name", {}}});
    t.CreateTable();
    t.Open();
    // Nr runs 0 to 999 in append order while Name counts down, so the Name index orders the
    // records differently from the key.
    for (int i = 0; i < kRecords; ++i) {
        t.Append();
        t.FieldByName("Nr").SetAsInteger(i);
        t.FieldByName("Name").SetAsString("Kunde " + std::to_string(kRecords - i));
        t.Post();
    }
    t.Close();
    // Restructuring the closed table rewrites its file in the packed layout described above, which
    // the cut cases rely on.
    DbiDoRestructure(DatabaseHandle{dir.path(), &session},
                     CRTblDesc{"kunden.db", "PARADOX", "", false, true});
}

// Where the table file's last block starts and where its last record ends.
struct LastBlock {
    size_t start = 0, recordsEnd = 0, blockSize = 0;
    int records = 0;
};

// Reads the table header: record size at 0, header size at 2, block size in KB at byte 5, block
// count at 0x0C; the last block starts at header + (count - 1) * blockSize. The word at offset 4
// of a block is the offset of its last record, so offset / recordSize + 1 is the record count; for
// 44-byte records an offset of 88 means 3 records, ending at start + 6 + 132.
LastBlock lastBlock(const std::string& path) {
    const std::vector<uint8_t> f = dbtest::readFile(path);
    LastBlock b;
    const size_t recordSize = dbtest::le16(f, 0), headerSize = dbtest::le16(f, 2);
    b.blockSize = static_cast<size_t>(f.at(5)) * 1024;
    b.start = headerSize + (dbtest::le16(f, 0x0C) - 1u) * b.blockSize;
    const auto last = static_cast<int16_t>(dbtest::le16(f, b.start + 4));
    // A negative last-record offset counts as a block without records.
    b.records = last < 0 ? 0 : last / static_cast<int>(recordSize) + 1;
    b.recordsEnd = b.start + 6 + static_cast<size_t>(b.records) * recordSize;
    return b;
}

void cutTo(const std::string& path, size_t size) {
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

// Read-only and uni-directional must be set before Open.
std::unique_ptr<Table> openTable(Session& session, const TempDir& dir, bool readOnly, bool uniDirectional) {
    auto t = std::make_unique<Table>(&session);
    t->SetDatabaseName(dir.path());
    t->SetTableName("kunden.db");
    t->SetReadOnly(readOnly);
    t->SetUniDirectional(uniDirectional);
    t->Open();
    return t;
}

std::vector<std::string> numbers(Table& t) {
    std::vector<std::string> seen;
    for (t.First(); !t.Eof(); t.Next()) seen.push_back(t.FieldByName("Nr").AsString());
    return seen;
}

// The expected Nr values as strings, in append order, for the first n records.
std::vector<std::string> firstNumbers(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(std::to_string(i));
    return v;
}

TEST(CutTable, FixtureEndsInAPartlyUsedBlock) {
    TempDir dir;
    makeTable(dir);
    const LastBlock b = lastBlock(dir.file("kunden.db"));
    ASSERT_GT(b.records, 2);
    // The cut cases below cut into the free tail of the last block, so it needs room after the
    // last record.
    ASSERT_LT(b.recordsEnd + 100, b.start + b.blockSize) << "room after the last record to cut in";
}

// One way of cutting the file: where it ends, and how many of the last block's records should
// still be read.
struct CutCase {
    const char* what;
    // Where the file ends, from the last block's layout.
    size_t (*end)(const LastBlock&);
    // Records of the last block still in the file; all of them means the table is whole.
    int (*kept)(const LastBlock&);
};

// The first two cuts lose nothing, so the table counts as whole; a cut inside the last record
// loses that record; a cut inside the block's six-byte header or at its start loses the whole last
// block.
const CutCase kCuts[] = {
    {"half-way between the last record and the block's end",
     [](const LastBlock& b) { return (b.recordsEnd + b.start + b.blockSize) / 2; },
     [](const LastBlock& b) { return b.records; }},
    {"right after the last record", [](const LastBlock& b) { return b.recordsEnd; },
     [](const LastBlock& b) { return b.records; }},
    {"inside the last record", [](const LastBlock& b) { return b.recordsEnd - 3; },
     [](const LastBlock& b) { return b.records - 1; }},
    {"inside the block's links", [](const LastBlock& b) { return b.start + 4; },
     [](const LastBlock&) { return 0; }},
    {"before the last block", [](const LastBlock& b) { return b.start; }, [](const LastBlock&) { return 0; }},
};

TEST(CutTable, ReadsWhatTheFileHoldsAndKnowsWhetherRecordsWereLost) {
    for (const CutCase& c : kCuts) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        makeTable(dir);
        const std::string path = dir.file("kunden.db");
        const LastBlock b = lastBlock(path);
        cutTo(path, c.end(b));
        // The records before the last block plus those of it kept; if the last block held 20
        // records, a cut inside the last record keeps 1000 - 20 + 19 = 999.
        const int kept = kRecords - b.records + c.kept(b);
        const bool whole = kept == kRecords;
        // The last block's 1-based number, (start - header size) / blockSize + 1, which every
        // warning must name.
        const std::string block =
            "block " + std::to_string((b.start - dbtest::le16(dbtest::readFile(path), 2)) / b.blockSize + 1);

        // Each cut is read both as a normal open and as a read-only uni-directional one; both must
        // give the same records and warning.
        for (bool uni : {false, true}) {
            SCOPED_TRACE(uni ? "uni-directional" : "whole");
            Session session;
            auto t = openTable(session, dir, uni, uni);
            EXPECT_EQ(numbers(*t), firstNumbers(kept));
            EXPECT_NE(t->Warning().find(block), std::string::npos) << t->Warning();
            // The warning names the block in every case, but speaks of what could be read only
            // when records were lost.
            EXPECT_EQ(t->Warning().find("could be read") == std::string::npos, whole) << t->Warning();
        }
        Session session;
        auto t = openTable(session, dir, false, false);
        // A whole table still takes an append; one that lost records refuses both the append and a
        // restructure, and its file must stay at the cut size.
        const std::string refused = dbtest::errorOf([&] {
            t->Append();
            t->FieldByName("Nr").SetAsInteger(kRecords);
            t->Post();
        });
        if (whole) {
            EXPECT_EQ(refused, "");
        } else {
            EXPECT_NE(refused.find("can only be read"), std::string::npos) << refused;
            t->Close();
            const std::string restructured = dbtest::errorOf([&] {
                DbiDoRestructure(DatabaseHandle{dir.path(), &session},
                                 CRTblDesc{"kunden.db", "PARADOX", "geheim", true, true});
            });
            EXPECT_NE(restructured.find("can only be read"), std::string::npos) << restructured;
            EXPECT_EQ(dbtest::readFile(path).size(), c.end(b)) << "the cut file is left as it is";
        }
    }
}

TEST(CutTable, PxlibReadsTheSameRecordsOfATableCutAfterItsLastRecord) {
    TempDir dir;
    makeTable(dir);
    const std::string path = dir.file("kunden.db");
    const LastBlock b = lastBlock(path);
    // The same half-way cut as the first case, so no record is lost and pxlib must see all 1000.
    cutTo(path, (b.recordsEnd + b.start + b.blockSize) / 2);
    const auto read = dbtest::readWithPxlib(path);
    ASSERT_EQ(read.size(), static_cast<size_t>(kRecords));
    // The paradox.js comparison runs only when that reader gives a result.
    if (const auto js = dbtest::readWithParadoxJs(path)) {
        EXPECT_EQ(js->size(), read.size()) << "paradox.js reads the cut table too";
    }
    Session session;
    auto t = openTable(session, dir, true, false);
    size_t i = 0;
    for (t->First(); !t->Eof(); t->Next(), ++i) {
        ASSERT_LT(i, read.size());
        EXPECT_EQ(read[i]["Nr"], t->FieldByName("Nr").AsString());
        EXPECT_EQ(read[i]["Name"], t->FieldByName("Name").AsString());
    }
    EXPECT_EQ(i, read.size());
}

TEST(CutTable, TheFirstChangeRewritesTheTableWhole) {
    TempDir dir;
    makeTable(dir);
    const std::string path = dir.file("kunden.db");
    const LastBlock b = lastBlock(path);
    // Ten bytes after the last record: no record is lost, but the last block is no longer whole in
    // the file.
    cutTo(path, b.recordsEnd + 10);
    {
        Session session;
        auto t = openTable(session, dir, false, false);
        t->Append();
        t->FieldByName("Nr").SetAsInteger(kRecords);
        t->FieldByName("Name").SetAsString("Neu");
        t->Post();
        EXPECT_EQ(t->Warning(), "") << "the files are whole again";
        t->Close();
    }
    const std::vector<uint8_t> f = dbtest::readFile(path);
    // After the first write, the file is again the header plus whole blocks, as many as the header
    // counts.
    EXPECT_EQ(f.size(), dbtest::le16(f, 2) + dbtest::le16(f, 0x0C) * b.blockSize) << "every block is whole";
    const auto read = dbtest::readWithPxlib(path);
    ASSERT_EQ(read.size(), static_cast<size_t>(kRecords + 1));
    EXPECT_EQ(read[kRecords]["Name"], "Neu");
    dbtest::checkPrimaryIndexWithPxlib(path, dir.file("kunden.PX"));
    Session session;
    auto t = openTable(session, dir, true, false);
    EXPECT_EQ(numbers(*t), firstNumbers(kRecords + 1));
    EXPECT_EQ(t->Warning(), "");
}

TEST(CutTable, ABlockTheHeaderDoesNotCountIsStillAnError) {
    // A chain that leads beyond the blocks the header counts is damage, not a cut copy.
    TempDir dir;
    makeTable(dir);
    const std::string path = dir.file("kunden.db");
    std::vector<uint8_t> f = dbtest::readFile(path);
    const LastBlock b = lastBlock(path);
    // Points the last block's next link at block 0xF0, which the header does not count; opening
    // must then fail rather than treat the table as cut.
    f[b.start] = 0xF0;  // the last block's next link
    f[b.start + 1] = 0x00;
    dbtest::writeFile(path, f);
    Session session;
    const std::string error = dbtest::errorOf([&] { openTable(session, dir, true, false); });
    EXPECT_NE(error.find("lies beyond the end of the file"), std::string::npos) << error;
}

TEST(CutTable, RewriteKeepsTheRecordsThatCouldBeReadAndOtherReadersAgree) {
    TempDir dir;
    makeTable(dir);
    const std::string path = dir.file("kunden.db");
    const LastBlock b = lastBlock(path);
    // A cut inside the last record loses that record, leaving 999.
    cutTo(path, b.recordsEnd - 3);
    const int kept = kRecords - 1;
    {
        Session session;
        Table t(&session);
        t.SetDatabaseName(dir.path());
        t.SetTableName("kunden.db");
        t.Open();
        // Rewrite refuses a table that is not open exclusively, so it is closed and reopened with
        // SetExclusive.
        EXPECT_NE(dbtest::errorOf([&] { t.Rewrite(); }).find("exclusively"), std::string::npos);
        t.Close();
        t.SetExclusive(true);
        t.Open();
        // After the rewrite the warning is gone and appends are taken; pxlib must then see the 999
        // kept records, Nr 0 to 998 in order, plus the new one.
        t.Rewrite();
        EXPECT_EQ(t.Warning(), "");
        t.Append();
        t.FieldByName("Nr").SetAsInteger(kRecords);
        t.Post();
    }
    const auto read = dbtest::readWithPxlib(path);
    ASSERT_EQ(read.size(), static_cast<size_t>(kept + 1));
    for (int i = 0; i < kept; ++i) EXPECT_EQ(read[static_cast<size_t>(i)]["Nr"], std::to_string(i));
    dbtest::checkPrimaryIndexWithPxlib(path, dir.file("kunden.PX"));
    if (const auto js = dbtest::readWithParadoxJs(path)) {
        EXPECT_EQ(js->size(), read.size());
    }
}

TEST(CutTable, AProtectedTableGivesOnlyRecordsItCanDecrypt) {
    // The cipher works on 256-byte pieces: a record reaching into a piece the cut left partial
    // cannot be decrypted and counts as lost, never as a record of garbage.
    TempDir dir;
    makeTable(dir);
    // The layout as written packed; protecting the table packs it the same way, and its blocks
    // can no longer be read here.
    const std::string path = dir.file("kunden.db");
    const LastBlock b = lastBlock(path);
    Session session;
    session.AddPassword("geheim");
    DbiDoRestructure(DatabaseHandle{dir.path(), &session},
                     CRTblDesc{"kunden.db", "PARADOX", "geheim", true, true});
    // If the last record ended exactly on a piece boundary, the cut would lose nothing and the
    // test would show nothing.
    ASSERT_NE(b.recordsEnd % 256, 0u) << "the fixture's last record ends inside a piece";
    cutTo(path, b.recordsEnd);
    auto t = openTable(session, dir, true, false);
    // pieceStart rounds the cut down to a 256-byte boundary; the records lying wholly before it,
    // counted from the block's data at start + 6, are all that can be decrypted. For a block at
    // 4096 with 44-byte records and recordsEnd 5000, pieceStart is 4864 and (4864 - 4102) / 44
    // gives 17.
    const size_t pieceStart = b.recordsEnd / 256 * 256;
    const int inWholePieces = static_cast<int>(
        (pieceStart - b.start - 6) / ((b.recordsEnd - b.start - 6) / static_cast<size_t>(b.records)));
    const std::vector<std::string> seen = numbers(*t);
    EXPECT_EQ(seen, firstNumbers(kRecords - b.records + inWholePieces));
    EXPECT_NE(t->Warning().find("could be read"), std::string::npos) << t->Warning();
}

}  // namespace
