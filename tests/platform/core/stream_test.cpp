/*
 * Exercises the stream layer in stream.h through what it does rather than how: TMemoryStream's
 * position, size, short reads, zero-filled gaps and refused seeks; TFileStream's creation and its
 * errors for missing paths; and replaceFile, which writes a file's new content through a callback.
 * The ReplaceFile fixture gives each test its own temporary folder and a path inside it, and
 * counts that folder's entries to show that a failed replacement leaves no temporary file behind.
 */
#include "platform/core/stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "platform/core/error.h"
#include "tests/support/temp_dir.h"

namespace talvik {
namespace {

TEST(MemoryStream, ReadsWhatWasWrittenAndStopsAtTheEnd) {
    TMemoryStream s;
    s.WriteBuffer("abcdef", 6);
    EXPECT_EQ(s.Position(), 6);
    EXPECT_EQ(s.Size(), 6);
    s.SetPosition(4);
    char buf[8] = {};
    // Read returns the count it actually read: from position 4 of a 6-byte stream only 2 bytes
    // remain, and at the end it returns 0 rather than throwing.
    EXPECT_EQ(s.Read(buf, 8), 2);
    EXPECT_EQ(std::string(buf, 2), "ef");
    EXPECT_EQ(s.Read(buf, 8), 0);
}

TEST(MemoryStream, WritingPastTheEndFillsTheGapWithZeros) {
    TMemoryStream s;
    // Seeking to 3 on an empty stream and then writing one byte grows the memory to 4 bytes, with
    // bytes 0 to 2 zeroed.
    s.Seek(3, SeekOrigin::Beginning);
    s.WriteBuffer("x", 1);
    ASSERT_EQ(s.Memory().size(), 4u);
    EXPECT_EQ(s.Memory()[0], 0);
    EXPECT_EQ(s.Memory()[3], 'x');
}

// A page store appends many small records, and a report load sizes the stream once and then
// overwrites it; both keep every byte, also across the sizes where the buffer is advised for
// huge pages.
TEST(MemoryStream, ManySmallWritesAndALargeSizeKeepEveryByte) {
    TMemoryStream s;
    // 1,500,000 four-byte values make 6,000,000 bytes; sampling every 99991st value checks
    // positions across the whole range.
    for (int32_t i = 0; i < 1500000; ++i) s.WriteValue(i);
    s.SetPosition(0);
    for (int32_t i = 0; i < 1500000; i += 99991) {
        s.SetPosition(int64_t(i) * 4);
        ASSERT_EQ(s.ReadValue<int32_t>(), i);
    }
    EXPECT_EQ(s.Size(), 6000000);

    TMemoryStream sized;
    sized.WriteBuffer("head", 4);
    // 5 << 20 is 5 MiB; growing with SetSize keeps the first four bytes and zeroes the rest, and
    // writing the last byte does not grow it further.
    sized.SetSize(5 << 20);
    EXPECT_EQ(std::string(sized.Memory().begin(), sized.Memory().begin() + 4), "head");
    EXPECT_EQ(sized.Memory()[(5 << 20) - 1], 0);
    sized.SetPosition((5 << 20) - 1);
    sized.WriteBuffer("z", 1);
    EXPECT_EQ(sized.Size(), 5 << 20);
}

TEST(MemoryStream, ShortReadBufferIsTheStreamReadError) {
    TMemoryStream s;
    s.WriteBuffer("ab", 2);
    s.SetPosition(0);
    char buf[3];
    try {
        // ReadBuffer, unlike Read, throws when fewer bytes remain than were asked for: two are
        // there and three are asked.
        s.ReadBuffer(buf, 3);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Stream-Lesefehler");
    }
}

TEST(MemoryStream, SeekBeforeTheStartIsRefused) {
    TMemoryStream s;
    EXPECT_THROW(s.Seek(-1, SeekOrigin::Beginning), Error);
    EXPECT_EQ(s.Position(), 0);
}

TEST(FileStream, CreateWriteReopenRead) {
    char name[] = "/tmp/streamtestXXXXXX";
    // mkstemp makes the file exist first, so Create is shown to overwrite an existing file.
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        TFileStream f(name, TFileStream::Mode::Create);
        f.WriteBuffer("hello", 5);
    }
    EXPECT_EQ(readWholeFile(name), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    unlink(name);
}

TEST(FileStream, MissingFileAndFolderAreNamedErrors) {
    try {
        TFileStream f("/nonexistent/dir/file", TFileStream::Mode::OpenRead);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::NotFound);
        EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/file"), std::string::npos);
    }
    EXPECT_THROW(TFileStream("/tmp", TFileStream::Mode::OpenRead), Error);
}

class ReplaceFile : public ::testing::Test {
protected:
    int filesInDir() const { return int(std::distance(std::filesystem::directory_iterator(dir.path()), {})); }

    test::TempDir dir{"replacefile"};
    const std::string path = dir.file("report.qrp");
};

TEST_F(ReplaceFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    // The first call creates the file; the second throws from its callback after a partial write,
    // and the old content and a single folder entry must remain.
    replaceFile(path, [](TStream& f) { f.WriteBuffer("old", 3); });
    EXPECT_THROW(replaceFile(path,
                             [](TStream& f) {
                                 f.WriteBuffer("new, half", 9);
                                 throw Error(Error::Kind::Io, "disk full");
                             }),
                 Error);
    EXPECT_EQ(readWholeFile(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(filesInDir(), 1);
}

TEST_F(ReplaceFile, ReplacesContentAndKeepsPermissions) {
    replaceFile(path, [](TStream& f) { f.WriteBuffer("first version", 13); });
    // Permissions set between the two writes must survive the replacement.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    replaceFile(path, [](TStream& f) { f.WriteBuffer("2nd", 3); });
    EXPECT_EQ(readWholeFile(path), (std::vector<uint8_t>{'2', 'n', 'd'}));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ReplaceFile, AFolderInTheWayIsAnError) {
    EXPECT_THROW(replaceFile(dir.path(), [](TStream&) {}), Error);
}

}  // namespace
}  // namespace talvik
