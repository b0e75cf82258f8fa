/*
 * Tests the stream that keeps its data in memory up to a limit set at construction, then moves
 * everything to a temporary file under TMPDIR and deletes that file when it is destroyed. Each
 * test that spills points TMPDIR at a private TempFolder, so the spill file can be found, counted
 * and checked, and the old value comes back afterwards. Several tests run once per backing by
 * picking a limit below or above the data size. The tests check contents, the final position and
 * the kind of Error for CreateFromFile, SaveToStream, Truncate and the 2 GiB limit.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "reportstore/qrstream.h"
#include "tests/support/temp_dir.h"

namespace talvik {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A private temporary folder that the stream uses through TMPDIR for the length of one test.
class TempFolder {
public:
    // Records whether TMPDIR was set at all, apart from its value, so the destructor can tell an
    // unset variable from an empty one.
    TempFolder() {
        const char* old = std::getenv("TMPDIR");
        if (old) oldTmpdir_ = old;
        hadTmpdir_ = old != nullptr;
        ::setenv("TMPDIR", path_.c_str(), 1);
    }
    // Members are destroyed after this body, so TMPDIR stops naming the folder before dir_ goes
    // away.
    ~TempFolder() {
        if (hadTmpdir_)
            ::setenv("TMPDIR", oldTmpdir_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    const fs::path& path() const { return path_; }
    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(path_)) out.push_back(e.path());
        return out;
    }

private:
    // dir_ must stay declared before path_: members are built in declaration order, and path_ is
    // copied from dir_.
    test::TempDir dir_{"qrstream-test"};
    const fs::path path_ = dir_.path();
    std::string oldTmpdir_;
    bool hadTmpdir_ = false;
};

// Byte i is (i*31 + seed) cut to 8 bits, so seed 1 gives 1, 32, 63, 94 and so on. Because 31 is
// odd, the values repeat only every 256 bytes, so a dropped or misplaced byte shows up.
Bytes pattern(size_t n, int seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 31 + seed);
    return b;
}

// Rewinds and reads Size() bytes, so the result does not depend on where the stream was positioned
// before.
Bytes readAll(TStream& s) {
    s.SetPosition(0);
    Bytes out(size_t(s.Size()));
    s.ReadBuffer(out.data(), int64_t(out.size()));
    return out;
}

TEST(QRStream, MovesToATemporaryFileOncePastItsLimitAndDeletesItAtTheEnd) {
    TempFolder tmp;
    fs::path file;
    {
        TQRStream stream(100);
        Bytes first = pattern(100, 1);
        stream.WriteBuffer(first.data(), 100);  // exactly the limit: still in memory
        EXPECT_TRUE(stream.InMemory());
        EXPECT_TRUE(tmp.files().empty());

        // 100 + 50 = 150 bytes goes past the limit of 100, so this write is the one that moves the
        // data to a file.
        Bytes second = pattern(50, 2);
        stream.WriteBuffer(second.data(), 50);
        ASSERT_FALSE(stream.InMemory());
        EXPECT_EQ(stream.Position(), 150);  // appends continue at the end
        auto files = tmp.files();
        ASSERT_EQ(files.size(), 1u);
        file = files[0];
        EXPECT_EQ(file.string(), stream.FileName());
        // rfind with a start of 0 checks that the name begins with "QRP".
        EXPECT_EQ(file.filename().string().rfind("QRP", 0), 0u) << file;
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        // Reading, seeking and writing now work on the file.
        stream.WriteBuffer("xyz", 3);
        Bytes expected = first;
        expected.insert(expected.end(), second.begin(), second.end());
        expected.insert(expected.end(), {'x', 'y', 'z'});
        EXPECT_EQ(readAll(stream), expected);
        // The size is 153, so End -3 gives 150 (the 'x') and Current +1 gives 151, which is the
        // 'y' read next.
        EXPECT_EQ(stream.Seek(-3, SeekOrigin::End), 150);
        EXPECT_EQ(stream.Seek(1, SeekOrigin::Current), 151);
        char c;
        stream.ReadBuffer(&c, 1);
        EXPECT_EQ(c, 'y');
        EXPECT_EQ(fs::file_size(file), 153u);
    }
    // The stream was destroyed at the end of the block, and its file with it.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(tmp.files().empty());
}

TEST(QRStream, StaysInMemoryWhenTheTemporaryFileCannotBeMadeAndTriesAgainLater) {
    TempFolder tmp;
    ::setenv("TMPDIR", (tmp.path() / "missing").c_str(), 1);
    TQRStream stream(10);
    Bytes data = pattern(20, 3);
    EXPECT_THROW(stream.WriteBuffer(data.data(), 20), Error);
    EXPECT_TRUE(stream.InMemory());
    EXPECT_EQ(readAll(stream), data);  // the data just written is kept

    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    // readAll left the position at the end already; seeking there explicitly makes the '!' an
    // append, and that write past the limit tries the file again now that TMPDIR is valid.
    stream.Seek(0, SeekOrigin::End);
    stream.WriteBuffer("!", 1);
    EXPECT_FALSE(stream.InMemory());
    data.push_back('!');
    EXPECT_EQ(readAll(stream), data);
}

TEST(QRStream, CreateFromFileCopiesTheFileAndLetsGoOfIt) {
    TempFolder tmp;
    fs::path path = tmp.path() / "report.qrp";
    Bytes data = pattern(5000, 4);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));

    auto stream = TQRStream::CreateFromFile(path.string());
    EXPECT_TRUE(stream->InMemory());
    EXPECT_TRUE(stream->FileName().empty());
    // The test expects a limit of 6000 for a 5000-byte file, which is above its size, so the copy
    // stays in memory.
    EXPECT_EQ(stream->MemoryLimit(), 6000);
    EXPECT_EQ(stream->Position(), 0);
    fs::remove(path);  // the stream keeps its copy
    EXPECT_EQ(readAll(*stream), data);
}

TEST(QRStream, CreateFromFileOfAMissingFileNamesIt) {
    try {
        TQRStream::CreateFromFile("/nonexistent/folder/report.qrp");
        FAIL() << "opened";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::NotFound);
        EXPECT_NE(std::string(e.what()).find("/nonexistent/folder/report.qrp"), std::string::npos)
            << e.what();
    }
}

TEST(QRStream, SaveToStreamCopiesEverythingAndEndsAtTheEnd) {
    TempFolder tmp;
    for (bool spill : {false, true}) {
        // A limit of 1000 makes the 25,000 bytes spill, while 1 << 20 (1,048,576) keeps them in
        // memory.
        TQRStream stream(spill ? 1000 : 1 << 20);
        Bytes data = pattern(25000, 5);  // more than two pieces of 10,240 bytes
        stream.WriteBuffer(data.data(), int64_t(data.size()));
        ASSERT_EQ(stream.InMemory(), !spill);
        // Starting from position 7 shows that SaveToStream copies from the start, whatever the
        // position, and leaves the position at the size.
        stream.SetPosition(7);
        TMemoryStream out;
        stream.SaveToStream(out);
        EXPECT_EQ(out.Memory(), data);
        EXPECT_EQ(stream.Position(), int64_t(data.size()));
    }
}

// Links in a report file are 32-bit: content that would reach 2 GiB is refused before anything
// is written, and a file of that size is refused before it is read.
TEST(QRStream, StaysBelowTwoGigabytes) {
    TQRStream stream(1000);
    // INT32_MAX - 2 + 4 would end at INT32_MAX + 2. A Size of 0 afterwards shows the refusal comes
    // before any write or spill.
    stream.SetPosition(INT32_MAX - 2);
    EXPECT_THROW(stream.WriteBuffer("abcd", 4), Error);
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_TRUE(stream.InMemory());

    TempFolder tmp;
    fs::path big = tmp.path() / "big.qrp";
    std::ofstream(big).put('x');
    fs::resize_file(big, uint64_t(1) << 31);  // sparse: costs no disk
    try {
        TQRStream::CreateFromFile(big.string());
        FAIL() << "read a 2 GiB file";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::Unsupported);
        EXPECT_NE(std::string(e.what()).find(big.string()), std::string::npos) << e.what();
    }
}

TEST(QRStream, SaveToStreamOfAnEmptyStreamWritesNothing) {
    TQRStream stream(100);
    TMemoryStream out;
    stream.SaveToStream(out);
    EXPECT_TRUE(out.Memory().empty());
    EXPECT_EQ(stream.Position(), 0);
}

TEST(QRStream, TruncateCutsBothBackings) {
    TempFolder tmp;
    for (bool spill : {false, true}) {
        // A limit of 10 makes the 100 bytes spill, while 1000 keeps them in memory; Truncate(40)
        // must keep just the first 40 in both cases.
        TQRStream stream(spill ? 10 : 1000);
        Bytes data = pattern(100, 6);
        stream.WriteBuffer(data.data(), 100);
        stream.Truncate(40);
        EXPECT_EQ(stream.Size(), 40);
        EXPECT_EQ(readAll(stream), Bytes(data.begin(), data.begin() + 40));
    }
}

}  // namespace
}  // namespace talvik
