// Saves that fail halfway: the system calls the engine makes are replaced here by versions that
// can be told to fail, so that the cleanup paths run for real.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/core/error.h"
#include "platform/dbengine/table.h"
#include "readers.h"

namespace {

bool failFsync = false;
// Asked with the new name of every rename; true makes that rename fail, once: the renames that
// undo a failed save must go through.
std::function<bool(const std::string&)> failRename;
// A file system without hard links.
bool noHardLinks = false;
// Writes in place (the blocks of an open table) fail.
bool failPwrite = false;

}  // namespace

extern "C" int fsync(int fd) {
    if (failFsync) {
        errno = EIO;
        return -1;
    }
    static auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
    if (failPwrite) {
        errno = ENOSPC;
        return -1;
    }
    static auto real =
        reinterpret_cast<ssize_t (*)(int, const void*, size_t, off_t)>(::dlsym(RTLD_NEXT, "pwrite"));
    return real(fd, buf, n, offset);
}

extern "C" int link(const char* from, const char* to) noexcept {
    if (noHardLinks) {
        errno = EPERM;
        return -1;
    }
    static auto real = reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "link"));
    return real(from, to);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    if (failRename && failRename(to)) {
        failRename = nullptr;
        errno = EIO;
        return -1;
    }
    static auto real = reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}

using namespace talvik;
using dbtest::errorOf;
using dbtest::TempDir;

namespace {

using enum TFieldType;
using enum TIndexOption;

struct Faults : ::testing::Test {
    TempDir dir;
    Session session;

    void TearDown() override {
        failFsync = false;
        failRename = nullptr;
        noHardLinks = false;
        failPwrite = false;
    }

    std::set<std::string> files() const {
        std::set<std::string> out;
        if (DIR* d = ::opendir(dir.path().c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
            ::closedir(d);
        }
        return out;
    }

    static void failRenameTo(const std::string& suffix) {
        failRename = [suffix](const std::string& to) {
            return to.size() > suffix.size() &&
                   to.compare(to.size() - suffix.size(), suffix.size(), suffix) == 0;
        };
    }

    static size_t openDescriptors() {
        size_t n = 0;
        if (DIR* d = ::opendir("/proc/self/fd")) {
            while (::readdir(d)) ++n;
            ::closedir(d);
        }
        return n;
    }

    // A keyed table with a memo, a secondary index and one record.
    void define(Table& t) {
        dbtest::define(
            t, dir.path(), "kunden.DB",
            {{"Nr", ftInteger, 0, true}, {"Name", ftString, 20, false}, {"Notiz", ftMemo, 10, false}},
            {{"", "Nr", {ixPrimary}}, {"IName", "Name", {ixCaseInsensitive}}});
    }

    void append(Table& t, int nr, const std::string& name) {
        t.Append();
        t.FieldByName("Nr").SetAsInteger(nr);
        t.FieldByName("Name").SetAsString(name);
        t.FieldByName("Notiz").SetAsString(std::string(300, 'n'));
        t.Post();
    }
};

TEST_F(Faults, FailedFlushClosesEveryFileItOpenedAndSaysWhy) {
    Table t(&session);
    define(t);
    t.CreateTable();
    t.Open();
    append(t, 1, "Anna");
    const size_t before = openDescriptors();
    failFsync = true;
    std::string err = errorOf([&] { t.FlushBuffers(); });
    failFsync = false;
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
    EXPECT_NE(err.find(std::strerror(EIO)), std::string::npos) << err;
    // The files the open table kept for writing in place are given up too: the table is written
    // whole from now on.
    EXPECT_LE(openDescriptors(), before);
    t.Close();  // the changes are still pending and now reach the disk
    t.Open();
    EXPECT_EQ(t.RecordCount(), 1);
}

TEST_F(Faults, FailedWriteInPlaceTakesThePostBackAndLeavesTheFilesWhole) {
    Table t(&session);
    define(t);
    t.CreateTable();
    t.Open();
    append(t, 1, "Anna");  // the first change writes the table whole
    ::usleep(300'000);     // so that the next one is written at once
    failPwrite = true;
    const std::string err = errorOf([&] { append(t, 2, "Bert"); });
    failPwrite = false;
    EXPECT_NE(err.find(std::strerror(ENOSPC)), std::string::npos) << err;
    // The record is not in the table but still in the edit buffer, to be posted again.
    EXPECT_EQ(t.State(), TDataSetState::dsInsert);
    EXPECT_EQ(t.FieldByName("Name").AsString(), "Bert");
    EXPECT_EQ(t.RecordCount(), 1);
    {
        // The files were written whole again from the records the table holds.
        Table other(&session);
        other.SetDatabaseName(dir.path());
        other.SetTableName("kunden.DB");
        other.SetReadOnly(true);
        other.Open();
        EXPECT_EQ(other.RecordCount(), 1);
        EXPECT_EQ(other.FieldByName("Notiz").AsString(), std::string(300, 'n'));
    }
    t.Post();
    t.Close();
    t.Open();
    EXPECT_EQ(t.RecordCount(), 2);
    t.SetIndexName("IName");
    t.Last();
    EXPECT_EQ(t.FieldByName("Name").AsString(), "Bert");
}

TEST_F(Faults, FailedSaveLeavesNoTemporaryFilesBehind) {
    // Each step of a save that can fail: writing a file, or renaming any one of the family.
    struct Case {
        const char* what;
        bool fsync;
        const char* renamedTo;
    };
    const Case cases[] = {
        {"write", true, ""},
        {"rename .PX", false, ".PX"},
        {"rename .MB", false, ".MB"},
        {"rename .XG0", false, ".XG0"},
        {"rename .YG0", false, ".YG0"},
        {"rename .DB", false, ".DB"},
    };
    Table t(&session);
    define(t);
    t.CreateTable();
    t.Open();
    append(t, 1, "Anna");
    const std::set<std::string> whileOpen = files();  // with the open's lock file
    t.Close();
    const std::set<std::string> before = files();
    int nr = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t.Open();
        // The first change after opening writes the table whole.
        failFsync = c.fsync;
        if (!c.fsync) failRenameTo(c.renamedTo);
        EXPECT_NE(errorOf([&] { append(t, nr++, "Bert"); }), "");
        failFsync = false;
        failRename = nullptr;
        EXPECT_EQ(files(), whileOpen);
        t.Cancel();
        t.Close();
        EXPECT_EQ(files(), before);
    }
}

TEST_F(Faults, SaveLeavesAnotherWritersTemporaryFileAlone) {
    Table t(&session);
    define(t);
    t.CreateTable();
    for (const char* name : {".kunden.DB.tmp", ".kunden.PX.tmp"}) {
        FILE* f = std::fopen(dir.file(name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("another save in progress", f);
        std::fclose(f);
    }
    t.Open();
    append(t, 1, "Anna");
    t.Close();
    for (const char* name : {".kunden.DB.tmp", ".kunden.PX.tmp"}) {
        auto bytes = dbtest::readFile(dir.file(name));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "another save in progress") << name;
    }
    t.Open();
    EXPECT_EQ(t.RecordCount(), 1);
}

TEST_F(Faults, SaveKeepsThePermissionsOfTheFilesItReplaces) {
    Table t(&session);
    define(t);
    t.CreateTable();
    ASSERT_EQ(::chmod(dir.file("kunden.DB").c_str(), 0640), 0);
    t.Open();
    append(t, 1, "Anna");
    t.Close();
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("kunden.DB").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(Faults, FailedCreationWritesNothing) {
    // The side file with the validity checks is part of the table: its failure fails the creation.
    for (const char* suffix : {".tvc", ".PX", ".XG0", ".DB"}) {
        SCOPED_TRACE(suffix);
        Table t(&session);
        define(t);
        failRenameTo(suffix);
        EXPECT_NE(errorOf([&] { t.CreateTable(); }), "");
        failRename = nullptr;
        EXPECT_EQ(files(), std::set<std::string>{});
    }
    Table t(&session);
    define(t);
    t.CreateTable();
    t.Open();
    EXPECT_TRUE(t.FieldDefs()[0].Required);
}

TEST_F(Faults, FailedReplacementPutsTheWholeOldTableBack) {
    Table t(&session);
    define(t);
    t.CreateTable();
    t.Open();
    append(t, 1, "Anna");
    append(t, 2, "bert");
    t.Close();
    auto contents = [&] {
        std::map<std::string, std::vector<uint8_t>> out;
        for (const std::string& f : files()) out[f] = dbtest::readFile(dir.file(f));
        return out;
    };
    const auto before = contents();
    const std::set<std::string> names = files();
    // Protecting rewrites every file of the family; each rename in turn fails, the first ones
    // (.PX, .MB, ...) after others have already been replaced, the .DB last of all.
    struct Case {
        const char* suffix;
        bool hardLinks;
    };
    const Case cases[] = {{".PX", true}, {".MB", true},  {".XG0", true}, {".YG0", true},
                          {".DB", true}, {".MB", false}, {".DB", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.suffix) + (c.hardLinks ? "" : " without hard links"));
        failRenameTo(c.suffix);
        noHardLinks = !c.hardLinks;
        std::string err = errorOf([&] {
            DbiDoRestructure(DatabaseHandle{dir.path(), &session},
                             CRTblDesc{"kunden.DB", "PARADOX", "geheim", true, true});
        });
        failRename = nullptr;
        noHardLinks = false;
        EXPECT_NE(err.find("cannot replace"), std::string::npos) << err;
        const auto after = contents();
        EXPECT_EQ(files(), names);
        for (const auto& [name, bytes] : before)
            EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name << " differs";
        t.Open();  // still unprotected, with both records
        EXPECT_EQ(t.RecordCount(), 2);
        EXPECT_EQ(t.FieldByName("Notiz").AsString(), std::string(300, 'n'));
        t.Close();
    }
    // With nothing failing, the same restructure protects the table.
    DbiDoRestructure(DatabaseHandle{dir.path(), &session},
                     CRTblDesc{"kunden.DB", "PARADOX", "geheim", true, true});
    EXPECT_THROW(t.Open(), Error);
}

}  // namespace
