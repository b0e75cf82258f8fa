// The uni-directional open: a Paradox table walked forward a few blocks at a time.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/error.h"
#include "platform/dbengine/table.h"
#include "readers.h"

using namespace talvik;
using dbtest::TempDir;

namespace {

using enum TFieldType;
using enum TIndexOption;

// A keyed table of 'count' records over many blocks (posted out of key order), protected, with a
// memo and a secondary index.
void makeTable(const TempDir& dir, int count) {
    // The restructure at the end passes the password in its descriptor; afterwards a session must
    // hold it to open the table, which WhatNeedsTheWholeTableIsRefused checks with a session that
    // has none.
    Session session;
    session.AddPassword("geheim");
    Table t(&session);
    dbtest::define(t, dir.path(), "viele.db",
                   {{"Nr", ftInteger, 0, true}, {"Name", ftString, 200}, {"Notiz", ftMemo, 10}},
                   {{"", "Nr", {ixPrimary}}, {"IName", "Name", {ixCaseInsensitive}}});
    t.CreateTable();
    t.Open();
    for (int i = 0; i < count; ++i) {
        // 7919 is prime and shares no factor with 3000, so i * 7919 % count posts each key 0..2999
        // exactly once, out of order: i = 1 gives 1919, i = 2 gives 838.
        const int nr = (i * 7919) % count;
        t.Append();
        t.FieldByName("Nr").SetAsInteger(nr);
        // Names run opposite to the keys (Nr 0 gets "Name 3000"), so the IName order is not the
        // primary order.
        t.FieldByName("Name").SetAsString("Name " + std::to_string(count - nr));
        // Only every third record gets a memo, so a walk meets both empty and filled memo fields.
        if (nr % 3 == 0) t.FieldByName("Notiz").SetAsString("Notiz über " + std::to_string(nr));
        t.Post();
    }
    t.Close();
    DbiDoRestructure(DatabaseHandle{dir.path(), &session},
                     CRTblDesc{"viele.db", "PARADOX", "geheim", true, true});
}

// The test table, read-only, opened whole or uni-directionally.
std::unique_ptr<Table> openTable(Session& session, const TempDir& dir, bool uniDirectional) {
    // Read-only is set before Open because a uni-directional open of a writable table is refused,
    // as the writable case below checks.
    auto t = std::make_unique<Table>(&session);
    t->SetDatabaseName(dir.path());
    t->SetTableName("viele.db");
    t->SetReadOnly(true);
    t->SetUniDirectional(uniDirectional);
    t->Open();
    return t;
}

TEST(UniDirectional, WalksEveryRecordInKeyOrderAndStartsOverOnFirst) {
    TempDir dir;
    const int count = 3000;
    makeTable(dir, count);
    Session session;
    session.AddPassword("geheim");
    // The table read whole gives the reference sequence in primary key order that the
    // uni-directional walks must match.
    auto wholeTable = openTable(session, dir, false);
    Table& whole = *wholeTable;
    std::vector<std::string> expected;
    for (whole.First(); !whole.Eof(); whole.Next())
        expected.push_back(whole.FieldByName("Nr").AsString() + "|" + whole.FieldByName("Name").AsString() +
                           "|" + whole.FieldByName("Notiz").AsString());

    auto uni = openTable(session, dir, true);
    Table& t = *uni;
    // The record count and both index definitions are known right after Open, before any walk.
    EXPECT_EQ(t.RecordCount(), count);
    EXPECT_EQ(t.IndexDefs().Count(), 2) << "the secondary index is still described";
    // The second pass needs First to start the walk again from the first block after the first
    // pass reached Eof.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::string> seen;
        for (t.First(); !t.Eof(); t.Next())
            seen.push_back(t.FieldByName("Nr").AsString() + "|" + t.FieldByName("Name").AsString() + "|" +
                           t.FieldByName("Notiz").AsString());
        EXPECT_EQ(seen, expected) << "pass " << pass;
        // After Next runs past the end, the last record (key 2999 for 3000 records) is still
        // current.
        EXPECT_EQ(t.FieldByName("Nr").AsInteger(), count - 1) << "the last record stays readable at the end";
    }
}

TEST(UniDirectional, WhatNeedsTheWholeTableIsRefused) {
    TempDir dir;
    makeTable(dir, 10);
    Session session;
    session.AddPassword("geheim");
    struct Case {
        const char* what;
        std::function<void(Table&)> act;
        const char* message;
    };
    // Each message is matched as a substring of the error text; for append it is the table's file
    // name.
    const std::vector<Case> cases = {
        {"Prior", [](Table& t) { t.Prior(); }, "Prior is not possible"},
        {"Last", [](Table& t) { t.Last(); }, "Last is not possible"},
        {"secondary order", [](Table& t) { t.SetIndexName("IName"); }, "index IName"},
        {"append", [](Table& t) { t.Append(); }, "viele.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh table per case, so a refused action leaves nothing behind for the next one.
        auto t = openTable(session, dir, true);
        const std::string error = dbtest::errorOf([&] { c.act(*t); });
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // Without SetReadOnly the uni-directional open fails, and the table must stay inactive.
    Table writable(&session);
    writable.SetDatabaseName(dir.path());
    writable.SetTableName("viele.db");
    writable.SetUniDirectional(true);
    EXPECT_NE(dbtest::errorOf([&] { writable.Open(); }).find("read-only"), std::string::npos);
    EXPECT_FALSE(writable.Active());
    // A session without the password is refused on the protected table.
    Session none;
    EXPECT_NE(dbtest::errorOf([&] { openTable(none, dir, true); }).find("protected"), std::string::npos);
}

// The first blocks are read by Open itself: an open that fails there leaves the table closed and
// its lock free, and a later Open tries again.
TEST(UniDirectional, AnOpenWhoseFirstBlockIsDamagedStaysClosed) {
    TempDir dir;
    {
        Table t;
        dbtest::define(t, dir.path(), "kurz.db", {{"Nr", ftInteger, 0, true}}, {{"", "Nr", {ixPrimary}}});
        t.CreateTable();
        t.Open();
        for (int nr = 1; nr <= 5; ++nr) {
            t.Append();
            t.FieldByName("Nr").SetAsInteger(nr);
            t.Post();
        }
    }
    // The file is damaged on disk after the writing table has been closed by its scope.
    std::vector<uint8_t> bytes = dbtest::readFile(dir.file("kurz.db"));
    // The 16-bit word at 0x02 of the header is taken as the file offset of the first block.
    const size_t firstBlock = dbtest::le16(bytes, 0x02);
    bytes[firstBlock + 4] = 3;  // the last record's offset, no longer a multiple of the record size
    dbtest::writeFile(dir.file("kurz.db"), bytes);
    Session session;
    Table t(&session);
    t.SetDatabaseName(dir.path());
    t.SetTableName("kurz.db");
    t.SetReadOnly(true);
    t.SetUniDirectional(true);
    // The second attempt must fail the same way, so the first one left no half-open state behind.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_NE(dbtest::errorOf([&] { t.Open(); }).find("record offset"), std::string::npos) << attempt;
        EXPECT_FALSE(t.Active()) << attempt;
    }
    // An exclusive open reports "elsewhere" if a lock is still held, so it shows the failed opens
    // released theirs.
    Table exclusive(&session);
    exclusive.SetDatabaseName(dir.path());
    exclusive.SetTableName("kurz.db");
    exclusive.SetExclusive(true);
    EXPECT_EQ(dbtest::errorOf([&] { exclusive.Open(); }).find("elsewhere"), std::string::npos)
        << "the failed open keeps no lock";
}

// A record filter may refuse more records in a row than a step of the walk holds: First and Next
// go on through the blocks until one is accepted, as they do over the table read whole.
TEST(UniDirectional, TheFilterMayRefuseManyBlocksInARow) {
    TempDir dir;
    const int count = 3000;
    makeTable(dir, count);
    Session session;
    session.AddPassword("geheim");
    // The refused records lie at the start, at the end, scattered, or cover the whole table.
    const struct {
        const char* what;
        std::function<bool(int)> accept;
    } cases[] = {
        {"a leading stretch refused", [](int nr) { return nr >= 2000; }},
        {"a trailing stretch refused", [](int nr) { return nr < 1000; }},
        {"one record in a thousand", [](int nr) { return nr % 1000 == 999; }},
        {"none", [](int) { return false; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<int>> walks;
        // Each case yields four walks, whole and uni-directional, two passes each, and every one
        // must equal the first.
        for (const bool uniDirectional : {false, true}) {
            auto t = openTable(session, dir, uniDirectional);
            t->SetOnFilterRecord([&](Table& r) { return c.accept(r.FieldByName("Nr").AsInteger()); });
            t->SetFiltered(true);
            for (int pass = 0; pass < 2; ++pass) {
                std::vector<int> seen;
                for (t->First(); !t->Eof(); t->Next()) seen.push_back(t->FieldByName("Nr").AsInteger());
                walks.push_back(seen);
            }
        }
        ASSERT_EQ(walks.size(), 4u);
        for (size_t i = 1; i < walks.size(); ++i) EXPECT_EQ(walks[i], walks[0]) << "walk " << i;
        int expected = 0;
        // The expected length comes from the predicate over all keys: "one record in a thousand"
        // accepts 999, 1999 and 2999, so 3; "none" gives 0, and First must then land on Eof.
        for (int nr = 0; nr < count; ++nr) expected += c.accept(nr) ? 1 : 0;
        EXPECT_EQ(static_cast<int>(walks[0].size()), expected);
    }
}

}  // namespace
