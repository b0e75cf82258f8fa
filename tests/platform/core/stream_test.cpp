#include "platform/core/stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/core/error.h"

namespace talvik {
namespace {

TEST(MemoryStream, ReadsWhatWasWrittenAndStopsAtTheEnd) {
    TMemoryStream s;
    s.WriteBuffer("abcdef", 6);
    EXPECT_EQ(s.Position(), 6);
    EXPECT_EQ(s.Size(), 6);
    s.SetPosition(4);
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 8), 2);
    EXPECT_EQ(std::string(buf, 2), "ef");
    EXPECT_EQ(s.Read(buf, 8), 0);
}

TEST(MemoryStream, WritingPastTheEndFillsTheGapWithZeros) {
    TMemoryStream s;
    s.Seek(3, SeekOrigin::Beginning);
    s.WriteBuffer("x", 1);
    ASSERT_EQ(s.Memory().size(), 4u);
    EXPECT_EQ(s.Memory()[0], 0);
    EXPECT_EQ(s.Memory()[3], 'x');
}

TEST(MemoryStream, ShortReadBufferIsTheStreamReadError) {
    TMemoryStream s;
    s.WriteBuffer("ab", 2);
    s.SetPosition(0);
    char buf[3];
    try {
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

}  // namespace
}  // namespace talvik
