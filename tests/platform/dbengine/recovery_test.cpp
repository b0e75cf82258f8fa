// What an open does with the hidden files a crashed write left beside a table.

#include "platform/dbengine/core/recovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/core/error.h"
#include "platform/dbengine/paradox/check.h"
#include "platform/dbengine/table.h"
#include "readers.h"

using namespace talvik;
using dbtest::column;
using dbtest::define;
using dbtest::errorOf;
using dbtest::TempDir;

namespace {

using enum TFieldType;
using enum TIndexOption;

struct Recovery : ::testing::Test {
    TempDir dir;
    Session session;

    void SetUp() override {
        for (const char* name : {"T.db", "Other.db"}) {
            Table t(&session);
            define(t, dir.path(), name, {{"ID", ftInteger, 0, true}, {"Name", ftString, 10, false}},
                   {{"", "ID", {ixPrimary, ixUnique}}});
            t.CreateTable();
            t.Open();
            for (int id : {3, 1, 2}) {
                t.Append();
                t.FieldByName("ID").SetAsInteger(id);
                t.FieldByName("Name").SetAsString("n" + std::to_string(id));
                t.Post();
            }
            t.Close();
        }
    }
    void put(const std::string& name, const std::string& text = "leftover") {
        std::ofstream(dir.file(name)) << text;
    }
    // A save's manifest as the engine writes it; 'identified' takes the temporary file's identity
    // from the file itself.
    struct Step {
        std::string target, temporary;
        unsigned long dev = 0, ino = 0;
        bool identified = false;
    };
    std::string manifest(std::vector<Step> steps, std::vector<std::string> drops = {}) {
        auto str = [](const std::string& s) { return std::to_string(s.size()) + ":" + s + " "; };
        std::string m = "talvik-save 1\n";
        for (Step& s : steps) {
            struct stat st {};
            if (s.identified &&
                ::stat((s.temporary[0] == '/' ? s.temporary : dir.file(s.temporary)).c_str(), &st) == 0) {
                s.dev = st.st_dev;
                s.ino = st.st_ino;
            }
            m += "step " + str(s.target) + std::to_string(s.dev) + " " + std::to_string(s.ino) + " " +
                 str(s.temporary) + str("") + "0 0\n";
        }
        for (const std::string& d : drops) m += "drop " + str(d) + "\n";
        return m + "end\n";
    }
    bool has(const std::string& name) const { return std::filesystem::exists(dir.file(name)); }
    std::vector<std::string> names(bool exclusive) {
        Table t(&session);
        t.SetDatabaseName(dir.path());
        t.SetTableName("T.db");
        t.SetExclusive(exclusive);
        t.Open();
        return column(t, "Name");
    }
};

// Which hidden files an exclusive open removes: those of a save of this table (files of its
// family from a process whose leftovers include the table file), never another table's, which
// that process may be saving now, or a foreign file.
TEST_F(Recovery, AnExclusiveOpenRemovesTheLeftoversOfTheTablesOwnSavesOnly) {
    struct Case {
        const char* name;
        bool removed;
    } cases[] = {
        {".T.db.123-456-0.tmp", true},       // a save cut short before its renames
        {".T.PX.123-456-1.tmp", true},       // ... its index
        {".T.db.123-456-2.old", true},       // ... and the backups it had begun to keep
        {".T.PX.123-456-3.old", true},       //
        {".T.tvc.123-456-4.tmp", true},      // its sidecar
        {".T.db.9-9-0.journal", true},       // a journal that is no journal undoes nothing
        {".T.PX.777-1-0.tmp", false},        // no table file among them: not a save of T.db
        {".Other.db.123-456-5.tmp", false},  // another table's
        {".Other.PX.123-456-6.old", false},  // ... even when the same process saved T.db
        {".T.X02.123-456-8.tmp", true},      // a secondary index of T.db's save
        {".T.DBF.123-456-9.tmp", false},     // a dBase table of the same base name
        {".T.db.notes.tmp", false},          // not a name the engine gives
        {".T.db.1-2.tmp", false},            //
        {"T.db.123-456-7.tmp", false},       // not hidden
    };
    for (const Case& c : cases) put(c.name);
    EXPECT_EQ(names(true), (std::vector<std::string>{"n1", "n2", "n3"}));
    for (const Case& c : cases) EXPECT_EQ(has(c.name), !c.removed) << c.name;
    EXPECT_EQ(paradox::checkTable(dir.file("T.db"), {}, "T.db"), "");
}

// A manifest whose files are no longer those its save wrote (another save replaced them since)
// must not roll anything forward over the table as it is now.
TEST_F(Recovery, AStaleSaveIsRemovedNotFinished) {
    put(".T.PX.5-6-1.tmp", "not an index");
    put(".T.db.5-6-0.save", manifest({{"T.PX", ".T.PX.5-6-1.tmp", 1, 1}}));
    EXPECT_EQ(names(false), (std::vector<std::string>{"n1", "n2", "n3"}));
    EXPECT_FALSE(has(".T.db.5-6-0.save"));
    EXPECT_FALSE(has(".T.PX.5-6-1.tmp"));
    EXPECT_EQ(paradox::checkTable(dir.file("T.db"), {}, "T.db"), "");
}

// A manifest lies in a folder others may write to: one that names files outside the folder or
// outside the table's family finishes nothing and removes nothing it names.
TEST_F(Recovery, AManifestNamingOtherFilesIsNotFollowed) {
    std::filesystem::create_directory(dir.file("sub"));
    const std::string sub = std::filesystem::path(dir.path()).filename().string();
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"a temporary file above the folder", manifest({{"T.X05", "../" + sub + "/sub/keep", 0, 0, true}})},
        {"an absolute temporary path", manifest({{"T.X05", dir.file("sub/keep"), 0, 0, true}})},
        {"a target of another table", manifest({{"Other.X05", "sub/keep", 0, 0, true}})},
        {"a target in a subfolder", manifest({{"sub/T.X05", "sub/keep", 0, 0, true}})},
        {"a dropped file of another name", manifest({}, {"Other.txt"})},
    };
    for (const Case& c : cases) {
        put("sub/keep", "someone's file");
        put("Other.txt", "someone's file");
        put(".T.db.5-6-0.save", c.text);
        EXPECT_EQ(names(true), (std::vector<std::string>{"n1", "n2", "n3"})) << c.what;
        EXPECT_TRUE(has("sub/keep")) << c.what;
        EXPECT_TRUE(has("Other.txt")) << c.what;
        EXPECT_FALSE(has(".T.db.5-6-0.save")) << c.what;
        EXPECT_EQ(paradox::checkTable(dir.file("T.db"), {}, "T.db"), "") << c.what;
    }
}

// While another open holds the table, its leftovers may be that open's save in progress: a shared
// open leaves them alone, and one that finds a save half done refuses instead of reading a mix.
TEST_F(Recovery, LeftoversOfATableOpenElsewhereAreLeftAlone) {
    Table other(&session);
    other.SetDatabaseName(dir.path());
    other.SetTableName("T.db");
    other.Open();
    put(".T.db.42-7-0.tmp");
    EXPECT_EQ(names(false), (std::vector<std::string>{"n1", "n2", "n3"}));
    EXPECT_TRUE(has(".T.db.42-7-0.tmp"));
    put(".T.db.42-7-1.save", "talvik-save 1\nend\n");
    EXPECT_NE(errorOf([&] { names(false); }).find("left half written"), std::string::npos);
    EXPECT_TRUE(has(".T.db.42-7-1.save"));
    // Once the other open is gone, the next open sorts it out.
    other.Close();
    EXPECT_EQ(names(false), (std::vector<std::string>{"n1", "n2", "n3"}));
    EXPECT_FALSE(has(".T.db.42-7-0.tmp"));
    EXPECT_FALSE(has(".T.db.42-7-1.save"));
}

// A save whose rename failed, ended while it put the old files back: the .PX is already the old
// one again (its new file gone), the .db is still the new one with the old one beside it. The save
// cannot go forward, so the open takes it back.
TEST_F(Recovery, ASaveEndedWhileTakingItselfBackIsTakenBack) {
    const std::vector<uint8_t> oldDb = dbtest::readFile(dir.file("T.db"));
    ASSERT_EQ(::link(dir.file("T.db").c_str(), dir.file(".T.db.8-8-2.old").c_str()), 0);
    ASSERT_EQ(::link(dir.file("T.PX").c_str(), dir.file(".T.PX.8-8-3.old").c_str()), 0);
    // The new .db: the table with another record, written beside it and renamed into place.
    {
        TempDir other;
        Table t(&session);
        define(t, other.path(), "T.db", {{"ID", ftInteger, 0, true}, {"Name", ftString, 10, false}},
               {{"", "ID", {ixPrimary, ixUnique}}});
        t.CreateTable();
        std::filesystem::copy_file(other.file("T.db"), dir.file(".T.db.8-8-1.tmp"));
    }
    struct stat fresh {
    }, old{}, pxOld{};
    ASSERT_EQ(::stat(dir.file(".T.db.8-8-1.tmp").c_str(), &fresh), 0);
    ASSERT_EQ(::stat(dir.file("T.db").c_str(), &old), 0);
    ASSERT_EQ(::stat(dir.file("T.PX").c_str(), &pxOld), 0);
    auto str = [](const std::string& s) { return std::to_string(s.size()) + ":" + s + " "; };
    const std::string m =
        "talvik-save 1\nstep " + str("T.PX") + "1 999999 " + str(".T.PX.8-8-4.tmp") + str(".T.PX.8-8-3.old") +
        std::to_string(pxOld.st_dev) + " " + std::to_string(pxOld.st_ino) + "\nstep " + str("T.db") +
        std::to_string(fresh.st_dev) + " " + std::to_string(fresh.st_ino) + " " + str(".T.db.8-8-1.tmp") +
        str(".T.db.8-8-2.old") + std::to_string(old.st_dev) + " " + std::to_string(old.st_ino) + "\nend\n";
    std::filesystem::rename(dir.file(".T.db.8-8-1.tmp"), dir.file("T.db"));
    put(".T.db.8-8-0.save", m);
    EXPECT_EQ(names(true), (std::vector<std::string>{"n1", "n2", "n3"}));
    EXPECT_EQ(dbtest::readFile(dir.file("T.db")), oldDb);
    EXPECT_TRUE(leftoverFiles(dir.path(), "T.db").empty());
    EXPECT_EQ(paradox::checkTable(dir.file("T.db"), {}, "T.db"), "");
}

// A table whose first save was cut short after its manifest: the open finishes the save.
TEST_F(Recovery, AnOpenFinishesTheFirstSaveOfATable) {
    std::vector<Step> steps;
    for (const char* f : {"T.PX", "T.tvc", "T.db"}) {
        const std::string temp = std::string(".") + f + ".8-8-1.tmp";
        std::filesystem::rename(dir.file(f), dir.file(temp));
        steps.push_back({f, temp, 0, 0, true});
    }
    put(".T.db.8-8-0.save", manifest(steps));
    EXPECT_EQ(names(true), (std::vector<std::string>{"n1", "n2", "n3"}));
    EXPECT_TRUE(leftoverFiles(dir.path(), "T.db").empty());
}

// A burst killed after its journal was written is undone whether none, some or all of its blocks
// were written; a journal cut short, or emptied after its burst, undoes nothing; nor does one for
// files that have since been replaced.
TEST_F(Recovery, AJournalUndoesTheBurstItHolds) {
    const std::string db = dir.file("T.db");
    const std::vector<uint8_t> original = dbtest::readFile(db);
    std::vector<uint8_t> half, changed, journal, emptied;
    std::string kept;
    auto journalNow = [&] {
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().extension() == ".journal") {
                kept = e.path().filename().string();
                return dbtest::readFile(e.path());
            }
        return std::vector<uint8_t>{};
    };
    {
        Journal j(dir.path(), "T.db");
        const int fd = ::open(db.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::string name = "T.db";
        j.begin({{fd, &name, 100, 4}, {fd, &name, static_cast<off_t>(original.size()), 4096}});
        journal = journalNow();
        ASSERT_EQ(::pwrite(fd, "AAAA", 4, 100), 4);
        half = dbtest::readFile(db);
        const std::vector<uint8_t> tail(4096, 'C');
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(original.size())), 4096);
        changed = dbtest::readFile(db);
        j.end();
        emptied = journalNow();
        ::close(fd);
    }
    ASSERT_EQ(changed.size(), original.size() + 4096);
    EXPECT_TRUE(leftoverFiles(dir.path(), "T.db").empty()) << "the journal goes with its image";
    // Killed while writing the record: its length, written last, is still 0.
    std::vector<uint8_t> withoutLength = journal;
    std::fill(withoutLength.begin() + 12, withoutLength.begin() + 16, 0);
    struct Case {
        const char* what;
        const std::vector<uint8_t>& before;
        std::vector<uint8_t> journal;
        const std::vector<uint8_t>& after;
    } cases[] = {
        {"killed before its blocks", original, journal, original},
        {"killed between its blocks", half, journal, original},
        {"killed after them", changed, journal, original},
        {"emptied", changed, emptied, changed},
        {"cut short", original, std::vector<uint8_t>(journal.begin(), journal.end() - 1), original},
        {"without its length", original, withoutLength, original},
    };
    for (const Case& c : cases) {
        dbtest::writeFile(db, c.before);
        dbtest::writeFile(dir.file(kept), c.journal);
        recoverTable(dir.path(), "T.db");
        EXPECT_EQ(dbtest::readFile(db), c.after) << c.what;
        EXPECT_FALSE(has(kept)) << c.what;
    }
    // Another file under the same name (a later save replaced it) is not touched. The old one
    // stays, as the save's backup would, so that the new one cannot have its inode.
    std::filesystem::rename(db, dir.file("T.db.before"));
    dbtest::writeFile(db, changed);
    dbtest::writeFile(dir.file(kept), journal);
    recoverTable(dir.path(), "T.db");
    EXPECT_EQ(dbtest::readFile(db), changed);

    // A journal of T.db that names another table's file (made by hand, say) is not followed.
    const std::string other = dir.file("Other.db");
    std::vector<uint8_t> foreign;
    {
        Journal j(dir.path(), "T.db");
        const int fd = ::open(other.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::string name = "Other.db";
        j.begin({{fd, &name, 100, 4}});
        foreign = journalNow();
        ASSERT_EQ(::pwrite(fd, "ZZZZ", 4, 100), 4);
        ::close(fd);
        j.end();
    }
    const std::vector<uint8_t> otherNow = dbtest::readFile(other);
    dbtest::writeFile(dir.file(kept), foreign);
    recoverTable(dir.path(), "T.db");
    EXPECT_EQ(dbtest::readFile(other), otherNow);
    EXPECT_FALSE(has(kept));
}

}  // namespace
