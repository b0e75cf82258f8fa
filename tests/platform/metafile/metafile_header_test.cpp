/*
 * Checks that Metafile::loadFromBytes takes a metafile only up to the nBytes size in its header
 * and refuses damaged headers and record chains. tinyEmf builds a two-record metafile by hand. One
 * test feeds it with extra bytes after it. A parameterised suite applies one named change per case
 * and expects the German metafile error and an empty Metafile afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/core/error.h"
#include "platform/metafile/metafile.h"
#include "tests/support/bytes.h"

namespace talvik {
namespace {

using test::put32;

// The smallest metafile there is: a header record and EMR_EOF. Frame 210 x 297 mm on a
// reference device of 2480 x 3508 pixels over 210 x 297 mm (300 dpi).
std::vector<uint8_t> tinyEmf() {
    // 88 header bytes are followed by a 20-byte EOF record; nBytes at offset 48 is set to the
    // total of 108.
    std::vector<uint8_t> b(88 + 20, 0);
    put32(b, 0, 1);
    put32(b, 4, 88);
    put32(b, 24, 0);
    put32(b, 28, 0);
    // The frame is in hundredths of a millimetre: 21000 is 210 mm and 29700 is 297 mm.
    put32(b, 32, 21000);
    put32(b, 36, 29700);
    put32(b, 40, 0x464D4520);
    put32(b, 44, 0x10000);
    put32(b, 48, uint32_t(b.size()));
    put32(b, 52, 2);
    put32(b, 72, 2480);
    put32(b, 76, 3508);
    put32(b, 80, 210);
    put32(b, 84, 297);
    put32(b, 88, 14);  // EMR_EOF
    put32(b, 92, 20);
    // The EOF record's last word repeats the record's size, 20.
    put32(b, 104, 20);
    return b;
}

TEST(Metafile, PlaysTheFirstNBytesWhenDataGoesOnAfterThem) {
    std::vector<uint8_t> emf = tinyEmf();
    std::vector<uint8_t> withTail = emf;
    // These four bytes lie beyond nBytes, so loading must drop them and report the first 108 bytes
    // only.
    withTail.insert(withTail.end(), {'t', 'a', 'i', 'l'});

    Metafile mf;
    mf.loadFromBytes(withTail);
    EXPECT_EQ(mf.bytes(), emf);
    EXPECT_EQ(mf.header().nRecords, 2u);
    EXPECT_EQ(mf.width(), 2480);
    EXPECT_EQ(mf.height(), 3508);

    TMemoryStream out;
    mf.saveToStream(out);
    EXPECT_EQ(out.Memory(), emf);
}

// A named change to the tiny metafile; PrintTo below makes gtest show the name instead of the raw
// struct.
struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
};

void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

class DamagedMetafile : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedMetafile, IsRefusedWithTheMetafileError) {
    std::vector<uint8_t> emf = tinyEmf();
    GetParam().apply(emf);
    Metafile mf;
    try {
        mf.loadFromBytes(emf);
        FAIL() << "accepted";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Metadatei ist ungültig");
    }
    // A refused load must leave nothing loaded.
    EXPECT_TRUE(mf.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedMetafile,
    ::testing::Values(Damage{"WrongRecordType", [](auto& b) { put32(b, 0, 2); }},
                      Damage{"WrongSignature", [](auto& b) { b[40] = 'X'; }},
                      Damage{"HeaderTooSmall", [](auto& b) { put32(b, 4, 80); }},
                      Damage{"HeaderSizeNotAligned", [](auto& b) { put32(b, 4, 90); }},
                      Damage{"NBytesBelowHeader", [](auto& b) { put32(b, 48, 40); }},
                      Damage{"NBytesBeyondData", [](auto& b) { put32(b, 48, 0xFFFFFFF0u); }},
                      // nBytes short of the end-of-file record: the records
                      // run past the metafile's own size
                      Damage{"RecordsRunPastNBytes", [](auto& b) { put32(b, 48, uint32_t(b.size()) - 4); }},
                      // a chain that ends before nBytes is no sound metafile
                      // even with data after it
                      Damage{"EofBeforeNBytes",
                             [](auto& b) {
                                 // Here 108 + 8 = 116 bytes and nBytes becomes 112, so the EOF
                                 // record ends at 108, before nBytes.
                                 b.insert(b.end(), 8, 0);
                                 put32(b, 48, uint32_t(b.size()) - 4);
                             }},
                      Damage{"TruncatedHeader", [](auto& b) { b.resize(50); }},
                      Damage{"Empty", [](auto& b) { b.clear(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvik
