/*
 * Checks how a metafile's raw bytes are split into records and read. forEachRecord and
 * RecordReader walk the records in order and stop at the end-of-file record. A size field that
 * cannot frame a record makes the walk throw Error. EmfRecord's accessors return zero or false
 * rather than reach past the record. textRun decodes both wide and ANSI text records and refuses a
 * string that lies outside its record.
 */
#include "platform/metafile/records.h"

#include <gtest/gtest.h>

#include "platform/core/error.h"
#include "tests/platform/metafile/fixtures.h"

namespace talvik {
namespace {

using namespace test;

// The finished page holds four records, not three: the header, MoveToEx, LineTo and Eof, in that
// order.
Metafile threeRecords() {
    MetafileWriter w = pixelPage();
    w.moveTo(1, 1);
    w.lineTo(5, 5);
    return w.finish();
}

TEST(RecordReader, WalksEveryRecordAndStopsAtEndOfFile) {
    Metafile mf = threeRecords();
    std::vector<uint32_t> types;
    forEachRecord(mf, [&](const EmfRecord& r) {
        types.push_back(r.type());
        return true;
    });
    EXPECT_EQ(types, (std::vector<uint32_t>{emr::Header, emr::MoveToEx, emr::LineTo, emr::Eof}));
}

TEST(RecordReader, CallbackStopsTheWalkEarly) {
    Metafile mf = threeRecords();
    int seen = 0;
    forEachRecord(mf, [&](const EmfRecord& r) {
        ++seen;
        // Returning false on MoveToEx ends the walk there, so only the header and MoveToEx are
        // counted.
        return r.type() != emr::MoveToEx;
    });
    EXPECT_EQ(seen, 2);
}

TEST(RecordReader, RecordsAfterEndOfFileAreNotVisited) {
    std::vector<uint8_t> b = threeRecords().bytes();
    // A stray record behind EMR_EOF, as some producers pad their files.
    append32(b, emr::Rectangle);
    // The stray record is a minimal frame of just a type and a size of 8, so it is well formed and
    // could only be skipped because Eof ended the walk.
    append32(b, 8);
    RecordReader reader(b.data(), b.size());
    EmfRecord r;
    int n = 0;
    while (reader.next(r)) ++n;
    EXPECT_EQ(n, 4);
}

struct BadFrame {
    const char* name;
    uint32_t size;  // written into the MOVETOEX record's size field
};

class BrokenFrame : public ::testing::TestWithParam<BadFrame> {};

TEST_P(BrokenFrame, StopsTheWalkWithTheMetafileError) {
    std::vector<uint8_t> b = threeRecords().bytes();
    // The header's size field, at offset 4, is also the offset of the record after it; that
    // record's own size field is 4 bytes further on.
    size_t at = get32(b, 4);  // the record after the header
    put32(b, at + 4, GetParam().size);
    RecordReader reader(b.data(), b.size());
    EmfRecord r;
    // The header is read first so that the error can only come from the damaged record.
    ASSERT_TRUE(reader.next(r));  // the header is sound
    try {
        reader.next(r);
        FAIL() << "accepted";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Metadatei ist ungültig");
    }
}

// Zero and 4 are below the 8 bytes of type and size, 18 is not a multiple of 4, 4096 runs past the
// buffer, and 0xFFFFFFFC is aligned but far past any buffer.
INSTANTIATE_TEST_SUITE_P(Cases, BrokenFrame,
                         ::testing::Values(BadFrame{"Zero", 0}, BadFrame{"BelowEight", 4},
                                           BadFrame{"NotAligned", 18}, BadFrame{"PastTheEnd", 4096},
                                           BadFrame{"Huge", 0xFFFFFFFCu}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordReader, TrailingBytesTooShortForARecordAreAnError) {
    std::vector<uint8_t> b = threeRecords().bytes();
    // Eof is the last 20 bytes; four zero bytes replace it, too few for a record's type and size,
    // so the walk has to throw rather than end quietly.
    b.resize(b.size() - 20);  // drop EOF
    b.push_back(0);
    b.push_back(0);
    b.push_back(0);
    b.push_back(0);
    RecordReader reader(b.data(), b.size());
    EmfRecord r;
    EXPECT_THROW(
        {
            while (reader.next(r)) {
            }
        },
        Error);
}

TEST(EmfRecord, AccessorsNeverLeaveTheRecord) {
    uint8_t bytes[12] = {1, 0, 0, 0, 12, 0, 0, 0, 7, 0, 0, 0};
    EmfRecord r(bytes, 12);
    EXPECT_EQ(r.u32(8), 7u);
    // Reading 4 bytes from offset 9 would need bytes 9 to 12 of a 12-byte record.
    EXPECT_EQ(r.u32(9), 0u);  // would cross the end
    EXPECT_TRUE(r.fits(8, 1, 4));
    // One 4-byte item at offset 8 ends exactly at 12; two would end at 16.
    EXPECT_FALSE(r.fits(8, 2, 4));
    // An offset past the end fails even with nothing to read.
    EXPECT_FALSE(r.fits(13, 0));
    // 0x40000001 items of 4 bytes make 0x100000004, which wraps to 4 in 32 bits and would look as
    // if it fits.
    EXPECT_FALSE(r.fits(0, 0x40000001u, 4));  // a count whose byte size overflows 32 bits
}

// Builds an EXTTEXTOUTW record by hand with the given string fields.
std::vector<uint8_t> textRecord(uint32_t type, uint32_t nChars, uint32_t offString, size_t size) {
    std::vector<uint8_t> b(size, 0);
    put32(b, 0, type);
    put32(b, 4, uint32_t(size));
    put32(b, 44, nChars);
    put32(b, 48, offString);
    return b;
}

TEST(TextRun, ReadsWideAndAnsiStrings) {
    auto w = textRecord(emr::ExtTextOutW, 2, 76, 80);
    // Two UTF-16LE units at 76 end exactly at the record's 80 bytes.
    w[76] = 'O', w[78] = 0xAC, w[79] = 0x20;  // "O€"
    auto run = textRun(EmfRecord(w.data(), 80));
    ASSERT_TRUE(run);
    EXPECT_EQ(toUtf16(*run), u"O\u20AC");

    auto a = textRecord(emr::ExtTextOutA, 3, 76, 80);
    a[76] = 'a', a[77] = 0x80, a[78] = 0xFC;  // "a€ü" in Windows-1252
    run = textRun(EmfRecord(a.data(), 80));
    ASSERT_TRUE(run);
    EXPECT_EQ(toUtf16(*run), u"a\u20AC\u00FC");
}

TEST(TextRun, StringOutsideTheRecordGivesNoText) {
    struct Case {
        uint32_t nChars, offString;
    };
    // 3 wide characters at 76 need bytes up to 82; 1 at 80 starts at the end; 0x80000000
    // characters of 2 bytes wrap to 0; 0xFFFFFFFE wraps when added to.
    for (Case c : {Case{3, 76}, Case{1, 80}, Case{0x80000000u, 76}, Case{1, 0xFFFFFFFEu}}) {
        auto b = textRecord(emr::ExtTextOutW, c.nChars, c.offString, 80);
        EXPECT_FALSE(textRun(EmfRecord(b.data(), 80))) << c.nChars << " at " << c.offString;
    }
    // Only text record types give a run, whatever their string fields hold.
    auto other = textRecord(emr::Rectangle, 0, 0, 80);
    EXPECT_FALSE(textRun(EmfRecord(other.data(), 80)));
}

}  // namespace
}  // namespace talvik
