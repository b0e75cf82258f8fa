// Record bytes held packed: every shape of zero runs comes back byte for byte, whether unpacked in
// place, viewed, copied or compared.

#include "platform/dbengine/core/recordbytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using talvik::RecordBytes;

namespace {

std::string zeros(size_t n) {
    return std::string(n, '\0');
}

struct Shape {
    const char* name;
    std::string bytes;
};

std::vector<Shape> shapes() {
    std::string noZeros(300, 'x');
    // Cycles through 1..255 and never writes a zero byte.
    for (size_t i = 0; i < noZeros.size(); ++i) noZeros[i] = static_cast<char>(1 + i % 255);
    std::string maximum(65535, '\0');
    // Mostly zeros, with one byte every 997 positions; OR-ing in 0x80 keeps that byte nonzero,
    // e.g. position 997 gets 0x80 | 101.
    for (size_t i = 0; i < maximum.size(); i += 997) maximum[i] = static_cast<char>(0x80 | (i & 0x7F));
    return {
        {"empty", ""},
        {"one zero", zeros(1)},
        {"one byte", "A"},
        {"all zeros", zeros(2069)},
        {"no zeros", noZeros},
        {"run at the start", zeros(200) + "Meyer"},
        {"run at the end", "Meyer" + zeros(200)},
        {"run in the middle", "Meyer" + zeros(200) + "Hamburg"},
        {"short runs stay literal", std::string("a\0b\0\0c\0\0\0d", 10)},
        {"run of exactly four", std::string("a\0\0\0\0b", 6)},
        {"short run at the end", std::string("ab\0\0", 4)},
        {"runs either side of every count width", zeros(127) + "a" + zeros(128) + "b" + zeros(16384) + "c"},
        {"high bytes", std::string("\xff\x80\0\0\0\0\0\x7f\xfe", 9)},
        {"maximum record length", maximum},
    };
}

TEST(RecordBytes, PackedRecordsComeBackWhole) {
    for (const Shape& s : shapes()) {
        SCOPED_TRACE(s.name);
        RecordBytes r;
        r.assign(s.bytes.data(), s.bytes.size());
        r.pack();
        // Only records that packing makes at least half as long are held packed.
        const bool sparse = RecordBytes::packBytes(s.bytes).size() <= s.bytes.size() / 2;
        EXPECT_EQ(r.packed(), sparse);
        EXPECT_EQ(r.size(), s.bytes.size());
        EXPECT_EQ(r.str(), s.bytes);
        std::string scratch;
        EXPECT_EQ(r.view(scratch), s.bytes);
        EXPECT_EQ(r.view(scratch, 7), s.bytes.substr(0, 7));
        // The start is clamped because std::string::substr throws when pos exceeds the size, while
        // the record's substr is expected to give an empty or short tail.
        EXPECT_EQ(r.substr(3, 150), s.bytes.substr(std::min<size_t>(3, s.bytes.size()), 150));
        std::string copied(s.bytes.size(), 'q');
        r.copyTo(copied.data());
        EXPECT_EQ(copied, s.bytes);
        std::string front(9, 'q');
        r.copyTo(front.data(), 9);
        // Only the first min(9, size) bytes are checked; the 'q' bytes past a shorter record are
        // not.
        EXPECT_EQ(front.substr(0, std::min<size_t>(9, s.bytes.size())), s.bytes.substr(0, 9));
        EXPECT_EQ(r.packed(), sparse) << "reading without unpacking in place";
        // A const reference calls the const data(), which must give the bytes without unpacking
        // the record in place.
        const RecordBytes& read = r;
        EXPECT_EQ(std::string(read.data(), r.size()), s.bytes);
        EXPECT_EQ(r.packed(), sparse) << "reading keeps the packed form";
        EXPECT_EQ(r.str(), s.bytes);
        EXPECT_EQ(r.view(scratch, 5), s.bytes.substr(0, 5));
        r.pack();
        // The non-const data() unpacks in place, so the record is no longer packed even though
        // pack() ran just before.
        EXPECT_EQ(std::string(r.data(), r.size()), s.bytes);
        EXPECT_FALSE(r.packed());
        // Packing twice, and packing what was unpacked again, changes nothing.
        r.pack();
        r.pack();
        EXPECT_EQ(r.str(), s.bytes);
        // Packing may grow a record by at most 2 + size/64 bytes, e.g. 306 for the 300 bytes with
        // no zeros.
        EXPECT_LE(RecordBytes::packBytes(s.bytes).size(), s.bytes.size() + 2 + s.bytes.size() / 64);
    }
}

TEST(RecordBytes, ZeroPaddingIsWhatPackingSaves) {
    // 2057 bytes, nearly all zero padding, expected to pack to under 40.
    const std::string record = "10042" + zeros(40) + "Meyer" + zeros(1000) + "Hamburg" + zeros(1000);
    EXPECT_LT(RecordBytes::packBytes(record).size(), 40u);
}

TEST(RecordBytes, ChangesThroughDataSurviveThePacking) {
    RecordBytes r;
    r.assign(64, '\0');
    r.pack();
    // The writable pointer unpacks the record, so the next pack() sees the written name.
    char* p = r.data();
    std::memcpy(p + 10, "Schulz", 6);
    r.pack();
    std::string expected = zeros(64);
    expected.replace(10, 6, "Schulz");
    EXPECT_EQ(r.str(), expected);
}

TEST(RecordBytes, ADenseRecordStaysUnpackedUntilAChangeMakesItSparse) {
    RecordBytes r;
    const std::string dense = "Meyer, Hamburg";
    r.assign(dense.data(), dense.size());
    r.pack();
    EXPECT_FALSE(r.packed());
    EXPECT_EQ(r.str(), dense);
    // Leaves "M" and 13 zeros, which is now sparse enough for pack() to hold packed.
    std::memset(r.data() + 1, 0, dense.size() - 1);
    r.pack();
    EXPECT_TRUE(r.packed());
    EXPECT_EQ(r.str(), "M" + zeros(dense.size() - 1));
}

TEST(RecordBytes, AChangeAfterAReadKeepsTheReadBytesAndTheChange) {
    RecordBytes r;
    r.assign(64, '\0');
    r.pack();
    const RecordBytes& read = r;
    // A const read leaves the record packed, so the write below must still unpack it.
    EXPECT_EQ(read.data()[10], '\0');
    r.data()[10] = 'x';
    EXPECT_FALSE(r.packed());
    r.pack();
    std::string expected = zeros(64);
    expected[10] = 'x';
    EXPECT_EQ(r.str(), expected);
    // The pointer from the earlier const read is expected to show the final bytes after the write
    // and the repack.
    EXPECT_EQ(std::string(read.data(), 64), expected);
}

TEST(RecordBytes, ComparesAsMemcmpOfTheBytes) {
    auto make = [](const std::string& bytes, bool packed) {
        RecordBytes r;
        r.assign(bytes.data(), bytes.size());
        if (packed) r.pack();
        return r;
    };
    const std::string a = std::string("Ab\0\0\0\0\0\x90", 8) + zeros(20);
    const std::string b = std::string("Ab\0\0\0\0\0\x10", 8) + zeros(20);
    for (bool packA : {false, true})
        for (bool packB : {false, true}) {
            RecordBytes ra = make(a, packA), rb = make(b, packB);
            // The records differ at index 7, 0x90 against 0x10; read as signed char, 0x90 would be
            // negative and the order would flip.
            EXPECT_GT(ra.compare(rb, 8), 0) << "bytes compare unsigned";
            EXPECT_EQ(ra.compare(rb, 7), 0);
            EXPECT_LT(rb.compare(ra, 28), 0);
            EXPECT_EQ(ra.comparePrefix(std::string_view(a).substr(0, 5)), 0);
            EXPECT_LT(rb.comparePrefix(a.substr(0, 8)), 0);
            // A difference inside a run of zeros, and one in the padding after the last literal.
            EXPECT_LT(ra.comparePrefix(std::string("Ab\0\0\x01", 5)), 0);
            // The 28th byte falls in the trailing zero padding, where the probe's 0x01 is greater.
            EXPECT_LT(ra.comparePrefix(a.substr(0, 27) + "\x01"), 0);
            EXPECT_LT(ra.comparePrefix(a + "more"), 0) << "a longer probe sorts after";
        }
}

}  // namespace
