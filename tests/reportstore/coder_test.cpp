/*
 * Checks the tree-based coder TQRCompress three ways: against fixed byte strings, against the
 * bit-by-bit reference coder RefCoder, and against its own expander. A compressor writes at the
 * stream's current position and flushes when closed or destroyed. An expander reads from the
 * current position and may read ahead, but after Close it must leave the stream directly behind
 * the coded data. Inputs range from empty and single values to random, skewed and sorted data,
 * plus a built sequence whose codes pass 56 bits. The expander must throw Error at a read limit,
 * at the end of the stream and on the code of the value 256.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/stream.h"
#include "reportstore/qrcompress.h"
#include "tests/reportstore/emf_fixture.h"
#include "tests/reportstore/ref_coder.h"

namespace talvik {
namespace {

using Bytes = std::vector<uint8_t>;

// Passing oneByteAtATime feeds the same values through Compress one at a time, so both ways of
// compressing must give identical bytes.
Bytes compressWithCoder(const Bytes& plain, bool oneByteAtATime = false) {
    TMemoryStream stream;
    {
        // A true second argument makes a compressor; the expanders in this file pass false.
        TQRCompress coder(&stream, true);
        if (oneByteAtATime)
            for (uint8_t v : plain) coder.Compress(v);
        else
            coder.CompressBuffer(plain.data(), plain.size());
        // Closed by the destructor, as a coder that is simply freed.
    }
    // The stream is read only after the coder's scope has ended, so the bytes the destructor
    // flushes are included.
    return stream.Memory();
}

TEST(Coder, WritesTheKnownBytes) {
    struct Case {
        const char* name;
        Bytes plain;
        Bytes coded;
    } cases[] = {
        {"nothing", {}, {}},
        {"zero", {0x00}, {0x80}},
        {"abc", {'a', 'b', 'c'}, {0x46, 0x3D, 0x01}},
        {"255 has nine bits", {0xFF}, {0x00, 0x00}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compressWithCoder(c.plain), c.coded) << c.name;
        EXPECT_EQ(compressWithCoder(c.plain, true), c.coded) << c.name << " byte by byte";
    }
}

TEST(Coder, ThousandZerosTake127Bytes) {
    // 1000 values in 127 bytes is just over one bit per value on average.
    EXPECT_EQ(compressWithCoder(Bytes(1000, 0)).size(), 127u);
}

// Content that drives the tree into different shapes: skewed, uniform, sorted runs, deep paths.
std::vector<std::pair<std::string, Bytes>> variedContent() {
    std::vector<std::pair<std::string, Bytes>> out;
    // A fixed seed makes the content the same on every run and for both tests that call
    // variedContent.
    std::mt19937 rng(7);
    Bytes random(20000);
    for (auto& v : random) v = uint8_t(rng());
    out.emplace_back("random", random);
    // Coded, more than twice the expander's read-ahead: it refills in the middle of codes.
    Bytes longer(150000);
    // Taking the remainder by 200 leaves values 200 to 255 unused, so their leaves never move.
    for (auto& v : longer) v = uint8_t(rng() % 200);
    out.emplace_back("longer than the read-ahead", longer);
    Bytes ramp;
    for (int r = 0; r < 40; ++r)
        for (int v = 0; v < 256; ++v) ramp.push_back(uint8_t(v));
    out.emplace_back("ascending runs", ramp);
    Bytes descending(ramp.rbegin(), ramp.rend());
    out.emplace_back("descending runs", descending);
    Bytes alternating;
    for (int i = 0; i < 5000; ++i) alternating.push_back(i % 2 ? 0xFF : 0x00);
    out.emplace_back("alternating 0 and 255", alternating);
    Bytes skewed;
    std::geometric_distribution<int> geo(0.3);
    // The geometric draw is clamped to 255 so it fits a byte; most values are small, which skews
    // the tree.
    for (int i = 0; i < 20000; ++i) skewed.push_back(uint8_t(std::min(geo(rng), 255)));
    out.emplace_back("skewed", skewed);
    out.emplace_back("page", testing::makeEmf(u"Provisionsabrechnung für Müller & Söhne GmbH", 60));
    Bytes once;
    // All 256 values descending, then every third value ascending, so every value occurs at least
    // once.
    for (int v = 255; v >= 0; --v) once.push_back(uint8_t(v));
    for (int v = 0; v < 256; v += 3) once.push_back(uint8_t(v));
    out.emplace_back("every value", once);
    return out;
}

// Interleaving an ascending and a descending sweep pushes some leaves far down the tree; coding
// those leaves then gives codes longer than 56 bits, which the coder writes a bit at a time.
Bytes deepCodes(int& deepOnes) {
    Bytes plain;
    // The reference coder runs alongside, so its tree can be inspected after each value to find
    // the deepest leaf.
    testing::RefCoder c;
    Bytes sink;
    deepOnes = 0;
    auto code = [&](uint8_t v) {
        plain.push_back(v);
        c.compress(v, sink);
    };
    for (int i = 0; i < 3000; ++i) {
        // Even i take values from the top down and odd i from the bottom up: i = 0 gives 255, 1
        // gives 0, 2 gives 254, 3 gives 1.
        code(uint8_t(i % 2 ? (i / 2) % 256 : 255 - (i / 2) % 256));
        unsigned deepest = 0, depth = 0;
        for (unsigned v = 0; v < 256; ++v) {
            unsigned d = 0;
            // Value v is leaf node v + 256; counting steps up the Up links until a link of 0 gives
            // the leaf's depth, which is its code length.
            for (unsigned a = v + 256; a != 0; a = c.Up[a]) ++d;
            if (d > depth) {
                depth = d;
                deepest = v;
            }
        }
        // Coding the deepest value whenever its depth passes 56 makes sure such long codes really
        // get written; deepOnes counts them.
        if (depth > 56) {
            code(uint8_t(deepest));
            ++deepOnes;
        }
    }
    return plain;
}

TEST(Coder, CodesPathsLongerThanAWord) {
    int deepOnes = 0;
    Bytes plain = deepCodes(deepOnes);
    ASSERT_GT(deepOnes, 0);
    Bytes coded = compressWithCoder(plain);
    // The compressed output must match the reference byte for byte and also expand back to the
    // input.
    EXPECT_EQ(coded, testing::RefCoder::encode(plain));
    TMemoryStream stream;
    stream.WriteBuffer(coded.data(), int64_t(coded.size()));
    stream.SetPosition(0);
    Bytes back(plain.size());
    TQRCompress expander(&stream, false);
    expander.ExpandBuffer(back.data(), back.size());
    EXPECT_EQ(back, plain);
}

TEST(Coder, MatchesTheBitByBitCoder) {
    for (const auto& [name, plain] : variedContent())
        EXPECT_EQ(compressWithCoder(plain), testing::RefCoder::encode(plain)) << name;
}

// "head" and "tail" surround the coded data, so the test can check that the expander starts at
// position 4. Despite its read-ahead, it must also leave the stream right behind the coded bytes
// once closed.
TEST(Coder, ExpandsWhatItCompressedAndStopsRightBehindIt) {
    for (const auto& [name, plain] : variedContent()) {
        Bytes coded = compressWithCoder(plain);
        TMemoryStream stream;
        stream.WriteBuffer("head", 4);
        stream.WriteBuffer(coded.data(), int64_t(coded.size()));
        stream.WriteBuffer("tail", 4);
        stream.SetPosition(4);
        Bytes back(plain.size());
        {
            TQRCompress expander(&stream, false);
            // Half in one call, the rest one value at a time.
            size_t half = back.size() / 2;
            expander.ExpandBuffer(back.data(), half);
            for (size_t i = half; i < back.size(); ++i) expander.Expand(back[i]);
            expander.Close();
        }
        EXPECT_EQ(back, plain) << name;
        // The expected position is the 4 bytes of "head" plus the coded length.
        ASSERT_EQ(stream.Position(), int64_t(4 + coded.size())) << name;
        char tail[4];
        stream.ReadBuffer(tail, 4);
        EXPECT_EQ(std::string(tail, 4), "tail") << name;
    }
}

TEST(Coder, CompressorWritesAtTheStreamPosition) {
    TMemoryStream stream;
    // Pre-filled bytes show that the compressor overwrites from position 2 without truncating or
    // growing the stream.
    stream.WriteBuffer("0123456789", 10);
    stream.SetPosition(2);
    TQRCompress coder(&stream, true);
    coder.Compress('a');
    coder.Compress('b');
    coder.Compress('c');
    coder.Close();
    // Position 2 plus the three coded bytes of "abc" gives 5.
    EXPECT_EQ(stream.Position(), 5);
    Bytes expected = {'0', '1', 0x46, 0x3D, 0x01, '5', '6', '7', '8', '9'};
    EXPECT_EQ(stream.Memory(), expected);
}

TEST(Coder, ExpanderStopsAtItsReadLimit) {
    Bytes plain(300);
    // i * 7 wraps at 256, giving 300 values spread over the byte range.
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 7);
    Bytes coded = compressWithCoder(plain);
    TMemoryStream stream;
    stream.WriteBuffer(coded.data(), int64_t(coded.size()));
    stream.SetPosition(0);
    TQRCompress expander(&stream, false);
    // One byte short of the coded data, so expanding all 300 values must hit the limit and throw
    // instead of reading past it.
    expander.SetReadLimit(int64_t(coded.size()) - 1);
    Bytes back(plain.size());
    EXPECT_THROW(expander.ExpandBuffer(back.data(), back.size()), Error);
}

TEST(Coder, ExpanderFailsAtTheEndOfTheStream) {
    TMemoryStream stream;
    stream.WriteBuffer("\x12", 1);
    stream.SetPosition(0);
    TQRCompress expander(&stream, false);
    uint8_t v;
    expander.Expand(v);  // eight bits are one value in a fresh tree
    // The single byte has been used up by the first value, so the next one has no bits left to
    // read.
    EXPECT_THROW(expander.Expand(v), Error);
}

TEST(Coder, RefusesTheCodeOfTheValueNoCompressorWrites) {
    // In a fresh tree the value 256 is node 512: eight left turns, then one right (bits 0 x 8, 1).
    TMemoryStream stream;
    stream.WriteBuffer("\x00\x01", 2);
    stream.SetPosition(0);
    TQRCompress expander(&stream, false);
    uint8_t v;
    // The nine bits form a complete code, but it names a value no compressor produces, so the
    // expander throws instead of returning it.
    EXPECT_THROW(expander.Expand(v), Error);
}

}  // namespace
}  // namespace talvik
