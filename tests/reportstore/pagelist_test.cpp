/*
 * Tests TQRPageList, which keeps report pages as metafiles in a TQRStream. The stream holds a
 * header (128 bytes when written here), then one record per page: the page number, a forward link
 * to the next record, the body, and a back link to the record's own start. A body is either the
 * raw metafile, or its length followed by its coded bytes. AddPage appends a page and writes a
 * provisional header on the first one, and Finish writes the final header. GetPage follows the
 * links to fetch any page in any order, and streams past their memory limit spill to a temporary
 * file. Loading reads 124- and 120-byte headers too, and damaged, truncated or foreign files must
 * fail with an Error naming the file and the cause.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/error.h"
#include "reportstore/qrpagelist.h"
#include "tests/reportstore/emf_fixture.h"
#include "tests/reportstore/ref_coder.h"
#include "tests/support/temp_dir.h"

namespace talvik {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing::get32;
using testing::put32;

// Pages differ in text and in size: n = 5 gives "Seite F Provision Müller" on 1 + 5 % 4 = 2 lines.
Bytes pageBytes(int n) {
    return testing::makeEmf(u"Seite " + std::u16string(1, char16_t(u'A' + n % 26)) + u" Provision Müller",
                            1 + n % 4);
}

Metafile pageMetafile(int n) {
    Metafile mf;
    mf.loadFromBytes(pageBytes(n));
    return mf;
}

// memoryLimit is handed to the TQRStream; tests pass small limits to force the stream to spill
// into a file.
std::unique_ptr<TQRPageList> producedList(int pages, bool compressed, int32_t memoryLimit = 1 << 20) {
    auto list = std::make_unique<TQRPageList>();
    list->SetStream(std::make_unique<TQRStream>(memoryLimit));
    list->SetCompression(compressed);
    for (int i = 1; i <= pages; ++i) list->AddPage(pageMetafile(i));
    list->Finish();
    return list;
}

// Copies the whole stream out through SaveToStream, so the bytes a saved file would hold can be
// inspected.
Bytes streamBytes(TQRStream& s) {
    TMemoryStream out;
    s.SaveToStream(out);
    return out.Memory();
}

Bytes report(int pages, bool compressed) {
    return streamBytes(*producedList(pages, compressed)->Stream());
}

class Files : public ::testing::Test {
protected:
    std::string write(const std::string& name, const Bytes& bytes) {
        fs::path p = dir_ / name;
        // The ofstream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is returned.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p.string();
    }
    test::TempDir tmp_{"pagelist-test"};
    const fs::path dir_ = tmp_.path();
};

// Follows forward links from the end of the header until one reaches the end of the file. The cap
// of 100000 stops the walk on looping links in damaged files.
std::vector<int64_t> recordStarts(const Bytes& file, int64_t header) {
    std::vector<int64_t> starts;
    for (int64_t at = header; at < int64_t(file.size()) && starts.size() < 100000;) {
        starts.push_back(at);
        at = int32_t(get32(file, size_t(at + 4)));
    }
    return starts;
}

// Page n must equal pageBytes(n), so this only works on lists whose page n was produced from
// pageBytes(n).
void expectPage(TQRPageList& list, int n) {
    std::unique_ptr<Metafile> page = list.GetPage(n);
    ASSERT_TRUE(page) << "page " << n;
    EXPECT_EQ(page->bytes(), pageBytes(n)) << "page " << n;
}

TEST(PageList, WritesHeaderAndLinkedRecords) {
    for (bool compressed : {false, true}) {
        double before = currentLocalDateTime();
        Bytes file = report(4, compressed);
        double after = currentLocalDateTime();
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        // Fixed 16-bit little-endian values at offsets 0 and 2, then the page count as a 32-bit
        // value at 8.
        EXPECT_EQ(file[0] | file[1] << 8, 3);
        EXPECT_EQ(file[2] | file[3] << 8, 50);
        EXPECT_EQ(get32(file, 8), 4u);
        double date;
        // The creation date is an 8-byte double at offset 16, in currentLocalDateTime's day count;
        // it must lie between the two readings taken around the production.
        std::memcpy(&date, file.data() + 16, 8);
        EXPECT_GE(date, before - 1e-6);
        EXPECT_LE(date, after + 1e-6);
        EXPECT_EQ(file[25], compressed ? 1 : 0);
        // Bytes 26 to 125 of a written header are filled with 'H'.
        for (int i = 26; i < 126; ++i) ASSERT_EQ(file[size_t(i)], 'H') << i;
        if (!compressed) {
            // In a plain file, page 1's metafile starts at 136, after the 128-byte header and the
            // record's number and forward link; the text "EMF" at 177 to 179 lies inside it.
            EXPECT_EQ(std::string(file.begin() + 177, file.begin() + 180), "EMF");
        }

        std::vector<int64_t> starts = recordStarts(file, 128);
        ASSERT_EQ(starts.size(), 4u);
        for (size_t i = 0; i < starts.size(); ++i) {
            int64_t start = starts[i];
            int64_t next = i + 1 < starts.size() ? starts[i + 1] : int64_t(file.size());
            EXPECT_EQ(get32(file, size_t(start)), i + 1);
            EXPECT_EQ(int64_t(get32(file, size_t(start + 4))), next);
            // Each record ends with a back link holding its own start, so the record before offset
            // next can be found by reading the 4 bytes below next.
            EXPECT_EQ(int64_t(get32(file, size_t(next - 4))), start);
            Bytes page = pageBytes(int(i + 1));
            if (compressed) {
                // A compressed body holds the uncompressed length at start + 8, then the coded
                // bytes up to the back link.
                EXPECT_EQ(get32(file, size_t(start + 8)), page.size());
                Bytes coded(file.begin() + start + 12, file.begin() + next - 4);
                EXPECT_EQ(coded, testing::RefCoder::encode(page));
            } else {
                EXPECT_EQ(Bytes(file.begin() + start + 8, file.begin() + next - 4), page);
            }
        }
    }
}

TEST(PageList, DaysCountFromTheLastDayOf1899) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    double expectedDay =
        std::floor(double(now + local.tm_gmtoff) / 86400.0) + 25569.0;  // 1970-01-01 is day 25569
    EXPECT_EQ(std::floor(currentLocalDateTime()), expectedDay);
}

TEST(PageList, FirstAppendWritesAProvisionalHeaderAndFinishTheFinalOne) {
    TQRPageList list;
    list.SetStream(std::make_unique<TQRStream>(1 << 20));
    list.AddPage(pageMetafile(1));
    Bytes afterFirst = streamBytes(*list.Stream());
    EXPECT_EQ(get32(afterFirst, 8), 1u);
    list.AddPage(pageMetafile(2));
    list.AddPage(pageMetafile(3));
    // Later appends leave the provisional count of 1 in place; only Finish writes the real count.
    EXPECT_EQ(get32(streamBytes(*list.Stream()), 8), 1u);
    list.Finish();
    // Finish leaves the stream at 128, the end of the header it rewrote.
    EXPECT_EQ(list.Stream()->Position(), 128);
    EXPECT_EQ(get32(streamBytes(*list.Stream()), 8), 3u);
}

TEST(PageList, FetchesInAnyOrder) {
    // The orders include jumps in both directions and repeated pages, so any state GetPage keeps
    // between calls is tested too.
    const std::vector<std::vector<int>> orders = {
        {5, 2, 9, 1},  {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {10, 1, 10, 1, 5, 5},
        {3, 7, 2, 10},
    };
    for (bool compressed : {false, true}) {
        for (const auto& order : orders) {
            // A fresh list for each order, so every order starts from the state left by
            // production.
            auto list = producedList(10, compressed);
            for (int n : order) expectPage(*list, n);
            ASSERT_FALSE(HasFailure())
                << (compressed ? "compressed " : "plain ") << ::testing::PrintToString(order);
        }
    }
}

TEST_F(Files, SavesAndLoadsBackAndFetchesInAnyOrder) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        auto list = producedList(10, compressed);
        expectPage(*list, 4);
        std::string path = (dir_ / (compressed ? "c.qrp" : "p.qrp")).string();
        list->SaveToFile(path);
        // Saving leaves the stream at its end, and fetching must still work from there.
        EXPECT_EQ(list->Stream()->Position(), list->Stream()->Size());
        // After saving, the walk starts from the last record.
        expectPage(*list, 9);
        expectPage(*list, 2);

        TQRPageList loaded;
        loaded.LoadFromFile(path);
        EXPECT_EQ(loaded.PageCount(), 10);
        EXPECT_EQ(loaded.Compression(), compressed);
        EXPECT_EQ(loaded.HeaderSize(), 128);
        EXPECT_EQ(loaded.Stream()->Position(), loaded.Stream()->Size());
        for (int n : {10, 5, 2, 9, 1, 1, 6}) expectPage(loaded, n);
    }
}

TEST_F(Files, LoadsACompressedReportOfOneTinyPage) {
    // Shorter than the places the header probe looks at first.
    TQRPageList list;
    list.SetStream(std::make_unique<TQRStream>(1 << 20));
    list.SetCompression(true);
    Bytes header(88, 0);
    // Only the fields this metafile needs are set, at the offsets makeEmf uses: type, size 88, the
    // signature at 40 and the total size at 48.
    put32(header, 0, 1);
    put32(header, 4, 88);
    put32(header, 40, 0x464D4520);
    put32(header, 48, 88);
    Metafile tiny;
    tiny.loadFromBytes(header);
    list.AddPage(tiny);
    list.Finish();
    ASSERT_LT(list.Stream()->Size(), 180);
    std::string path = write("tiny.qrp", streamBytes(*list.Stream()));
    TQRPageList loaded;
    loaded.LoadFromFile(path);
    ASSERT_EQ(loaded.PageCount(), 1);
    auto page = loaded.GetPage(1);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->bytes(), tiny.bytes());
}

// A compressed page whose coded bytes spell "EMF" where the header probe looks: built by
// expanding the wanted bytes from the compressor's state at a byte boundary, which gives the
// values that compress to exactly those bytes.
TEST_F(Files, LoadsACompressedReportWhoseCodedBytesHoldTheSignature) {
    // The page: a text record, a comment with a 64-byte payload that we fill as we go, and EOF.
    // Every size field is set first, since changing a byte changes the code of all after it.
    constexpr size_t kPayload = 64;
    // makeEmf's 20-byte EOF record is dropped, and a comment record and a new EOF record are
    // appended in its place.
    Bytes page = testing::makeEmf(u"Kopf", 1);
    page.resize(page.size() - 20);
    size_t comment = page.size();
    page.resize(comment + 12 + kPayload + 20, 0);
    put32(page, comment, 70);  // EMR_GDICOMMENT
    put32(page, comment + 4, uint32_t(12 + kPayload));
    put32(page, comment + 8, uint32_t(kPayload));
    size_t eof = comment + 12 + kPayload;
    put32(page, eof, 14);
    put32(page, eof + 4, 20);
    put32(page, eof + 16, 20);
    put32(page, 48, uint32_t(page.size()));
    // The record count at 52 is 4: header, text, comment and EOF.
    put32(page, 52, 4);

    testing::RefCoder coder;
    Bytes coded;
    size_t at = 0;
    for (; at < comment + 12; ++at) coder.compress(page[at], coded);
    while (coder.bitsWritten % 8 != 0) coder.compress(page[at++], coded);  // payload zeros
    // The coder's state is copied, so expanding the wanted bytes from that state yields the
    // payload values whose codes are exactly those bytes.
    testing::RefCoder expander = coder;
    Bytes wanted = {'E', 'M', 'F', 0, 0, 0, 0, 0};
    size_t pos = 0;
    // pos counts the wanted bytes consumed; the loop stops after four bytes, "EMF" and a zero, or
    // when expand gives a negative result.
    for (int v; pos < 4 && (v = expander.expand(wanted, pos)) >= 0;) {
        // The values must fit inside the 64-byte payload, or they would overwrite the EOF record.
        ASSERT_LT(at, comment + 12 + kPayload);
        page[at++] = uint8_t(v);
    }
    Metafile mf;
    mf.loadFromBytes(page);

    TQRPageList list;
    list.SetStream(std::make_unique<TQRStream>(1 << 20));
    list.SetCompression(true);
    list.AddPage(mf);
    list.AddPage(pageMetafile(2));
    list.Finish();
    Bytes file = streamBytes(*list.Stream());
    std::string text(file.begin(), file.begin() + int64_t(std::min<size_t>(file.size(), 1004)));
    size_t hit = text.find("EMF");
    ASSERT_NE(hit, std::string::npos);
    // The hit must lie in page data past offset 140, so it sits inside a record rather than in the
    // 128-byte header.
    ASSERT_GT(hit, 140u);

    TQRPageList loaded;
    loaded.LoadFromFile(write("signature.qrp", file));
    // Even with the signature inside coded data, the loader must still take the header to be 128
    // bytes.
    EXPECT_EQ(loaded.HeaderSize(), 128);
    ASSERT_EQ(loaded.PageCount(), 2);
    auto first = loaded.GetPage(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes(), page);
    expectPage(loaded, 2);
}

TEST(PageList, PageBeyondTheCountIsNoneAndLeavesTheStreamAlone) {
    auto list = producedList(3, true);
    expectPage(*list, 2);
    // A page number outside 1 to count must return null without moving the stream, so the next
    // fetch still works.
    int64_t position = list->Stream()->Position();
    EXPECT_EQ(list->GetPage(4), nullptr);
    EXPECT_EQ(list->GetPage(0), nullptr);
    EXPECT_EQ(list->GetPage(-1), nullptr);
    EXPECT_EQ(list->Stream()->Position(), position);
    expectPage(*list, 3);
}

TEST(PageList, WithoutAStreamAppendingFailsAndFetchingGivesNone) {
    TQRPageList list;
    // Without a stream, AddPage and Finish throw, while PageCount and GetPage just report nothing.
    EXPECT_THROW(list.AddPage(pageMetafile(1)), Error);
    EXPECT_EQ(list.PageCount(), 0);
    EXPECT_EQ(list.GetPage(1), nullptr);
    EXPECT_THROW(list.Finish(), Error);
}

TEST(PageList, ClearResetsTheCountAndKeepsTheStream) {
    auto list = producedList(3, false);
    TQRStream* stream = list->Stream();
    list->Clear();
    EXPECT_EQ(list->PageCount(), 0);
    EXPECT_EQ(list->Stream(), stream);
    EXPECT_EQ(list->GetPage(1), nullptr);
}

TEST(PageList, ReportsLargerThanTheMemoryLimitSpillToATemporaryFile) {
    // A 2000-byte limit is far below thirty pages, so the stream moves to a file, which must be
    // removed when the list is destroyed.
    auto list = producedList(30, true, 2000);
    EXPECT_FALSE(list->Stream()->InMemory());
    std::string file = list->Stream()->FileName();
    EXPECT_TRUE(fs::exists(file));
    for (int n : {30, 1, 17, 18, 2}) expectPage(*list, n);
    list.reset();
    EXPECT_FALSE(fs::exists(file));
}

TEST(PageList, AFailedAppendIsTakenBack) {
    std::string tmp = fs::temp_directory_path().string();
    // The limit is the size of a 3-page plain report plus 100 bytes, so the three pages stay in
    // memory and the 40-line page must spill.
    auto list = producedList(3, false, int32_t(report(3, false).size()) + 100);  // just below the limit
    ASSERT_TRUE(list->Stream()->InMemory());
    ::setenv("TMPDIR", "/nonexistent-folder-for-this-test", 1);
    Bytes big = testing::makeEmf(u"groß", 40);
    Metafile mf;
    mf.loadFromBytes(big);
    // TMPDIR points at a missing folder, so the spill cannot create its file and AddPage throws.
    EXPECT_THROW(list->AddPage(mf), Error);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    // After the failed append, the count, the pages and the fetch of page 4 are as before it.
    EXPECT_EQ(list->PageCount(), 3);
    EXPECT_EQ(list->GetPage(4), nullptr);
    for (int n : {3, 1, 2}) expectPage(*list, n);
    list->AddPage(mf);  // the move to a file works now
    EXPECT_FALSE(list->Stream()->InMemory());
    auto page = list->GetPage(4);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->bytes(), big);
    expectPage(*list, 3);
}

TEST(PageList, FetchesWhileAnotherThreadAppends) {
    for (bool compressed : {false, true}) {
        TQRPageList list;
        list.SetStream(std::make_unique<TQRStream>(20000));  // spills while both threads work
        list.SetCompression(compressed);
        constexpr int kPages = 200;
        std::thread producer([&] {
            for (int i = 1; i <= kPages; ++i) list.AddPage(pageMetafile(i));
        });
        int fetched = 0;
        unsigned seed = 1;
        while (fetched < 2000) {
            // The count is read before fetching, so every page up to it must already be readable
            // while the producer keeps writing.
            int count = list.PageCount();
            if (count == 0) {
                std::this_thread::yield();
                continue;
            }
            seed = seed * 1103515245 + 12345;
            // Every third fetch takes the newest page; the others take a page in 1 to count from a
            // simple linear congruential step.
            int n = fetched % 3 == 0 ? count : 1 + int(seed >> 8) % count;
            auto page = list.GetPage(n);
            ASSERT_TRUE(page) << n;
            ASSERT_EQ(page->bytes(), pageBytes(n)) << n;
            ++fetched;
        }
        producer.join();
        EXPECT_EQ(list.PageCount(), kPages);
        expectPage(list, kPages);
    }
}

// Report files with the older header sizes, made by moving the records of a fresh report behind
// a header of the other size.
Bytes withHeader(const Bytes& file, const Bytes& header) {
    Bytes out = header;
    // shift is the change from the 128-byte layout: for a 124-byte header it is -4, so the record
    // at 128 moves to 124 and its back link becomes 124.
    int64_t shift = int64_t(header.size()) - 128;
    for (int64_t at : recordStarts(file, 128)) {
        int64_t next = int32_t(get32(file, size_t(at + 4)));
        Bytes record(file.begin() + at, file.begin() + next);
        put32(record, 4, uint32_t(next + shift));
        put32(record, record.size() - 4, uint32_t(at + shift));
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

TEST_F(Files, ReadsTheOlderHeaderSizes) {
    Bytes plain = report(5, false);
    {
        // 124 bytes: count at 8, compression flag at 21. Byte 25 lies in the filler here.
        Bytes header(124, 'H');
        put32(header, 4, 0);
        put32(header, 8, 5);
        header[21] = 0;
        // Byte 25 is set to 1 here to show that the 128-byte flag position is not read in this
        // layout; compression is expected off.
        header[25] = 1;
        Bytes file = withHeader(plain, header);
        // The signature moved from 177 to 173 with the 4-byte shift.
        ASSERT_EQ(std::string(file.begin() + 173, file.begin() + 176), "EMF");
        TQRPageList list;
        list.LoadFromFile(write("h124.qrp", file));
        EXPECT_EQ(list.HeaderSize(), 124);
        EXPECT_EQ(list.PageCount(), 5);
        EXPECT_FALSE(list.Compression());
        for (int n : {1, 5, 3}) expectPage(list, n);
    }
    {
        // 120 bytes: the count in the bytes at 5 to 8; what follows at 9 does not belong to it.
        Bytes header(120, 0);
        put32(header, 5, 4);
        // The 0x7F at byte 9 must not change the count of 4.
        header[9] = 0x7F;
        header[25] = 0;
        Bytes file = withHeader(plain, header);
        TQRPageList list;
        list.LoadFromFile(write("h120.qrp", file));
        EXPECT_EQ(list.HeaderSize(), 120);
        EXPECT_EQ(list.PageCount(), 4);
        for (int n : {4, 1, 2}) expectPage(list, n);
    }
}

TEST_F(Files, RefusesHeadersThatGiveNoPageCountAndKeepsTheReportItHad) {
    Bytes plain = report(3, false);
    struct Case {
        const char* name;
        Bytes header;
        std::string why;
    } cases[] = {
        {"96-byte header", Bytes(96, 0), "header size 96"},
        {"scanned 60-byte header", Bytes(60, 0), "header size 60"},
        {"scanned 140-byte header", Bytes(140, 0), "header size 140"},
    };
    TQRPageList list;
    std::string good = write("good.qrp", report(2, true));
    // A good compressed two-page report is loaded first; each refused load must leave its count,
    // compression flag and pages in place.
    list.LoadFromFile(good);
    for (const Case& c : cases) {
        std::string path = write("refused.qrp", withHeader(plain, c.header));
        try {
            list.LoadFromFile(path);
            ADD_FAILURE() << c.name << " accepted";
        } catch (const Error& e) {
            std::string what = e.what();
            EXPECT_NE(what.find("not a report file: " + path), std::string::npos) << c.name << ": " << what;
            EXPECT_NE(what.find(c.why), std::string::npos) << c.name << ": " << what;
        }
        EXPECT_EQ(list.PageCount(), 2) << c.name;
        EXPECT_TRUE(list.Compression()) << c.name;
        expectPage(list, 1);
        expectPage(list, 2);
    }
}

// One way to damage a three-page report: its name, whether the report is compressed, a function
// that edits the bytes given the record starts, and text the error must contain.
struct Damage {
    const char* name;
    bool compressed;
    std::function<void(Bytes&, const std::vector<int64_t>&)> apply;
    std::string expected;
};

// The value goes through int32_t, so negative values are stored in two's complement.
void set32(Bytes& b, int64_t at, int64_t v) {
    put32(b, size_t(at), uint32_t(int32_t(v)));
}

// Puts `extra` zero bytes in front of record k's back link and moves every link behind them.
void growRecord(Bytes& f, const std::vector<int64_t>& r, size_t k, int64_t extra) {
    // end is record k's forward link; the zeros go just in front of the back link at end - 4. Each
    // later record's start, forward link and back link then shift by extra. Record k's own back
    // link keeps its value because its start did not move.
    int64_t end = int32_t(get32(f, size_t(r[k] + 4)));
    f.insert(f.begin() + end - 4, size_t(extra), 0);
    set32(f, r[k] + 4, end + extra);
    for (size_t j = k + 1; j < r.size(); ++j) {
        int64_t start = r[j] + extra;
        int64_t next = int32_t(get32(f, size_t(start + 4))) + extra;
        set32(f, start + 4, next);
        set32(f, next - 4, start);
    }
}

// Three-page reports, each damaged one way. Loading or fetching every page must fail with the
// error named, never crash, hang or read past the data.
const std::vector<Damage>& damages() {
    // r holds the record starts of the undamaged file, so r[k] is page k + 1's record. In "length
    // too large", page 2's coded bytes fill r[2] - r[1] - 16 bytes (number, forward link, length,
    // back link), and the length set is one more than the bits they hold.
    static const std::vector<Damage> list = {
        {"count beyond the records", false, [](Bytes& f, auto&) { set32(f, 8, 4); },
         "page 4: the records end at page 3"},
        {"huge count", true, [](Bytes& f, auto&) { set32(f, 8, 0x7FFFFFFF); }, "the records end at page 3"},
        {"negative count", false, [](Bytes& f, auto&) { set32(f, 8, -2); }, "not a report file"},
        {"forward link back to page 1", false, [](Bytes& f, auto& r) { set32(f, r[1] + 4, r[0]); },
         "page 2: forward link"},
        {"forward link to itself", true, [](Bytes& f, auto& r) { set32(f, r[0] + 4, r[0]); },
         "page 1: forward link"},
        {"forward link past the end", false,
         [](Bytes& f, auto& r) { set32(f, r[1] + 4, int64_t(f.size()) + 40); }, "page 2: forward link"},
        {"forward link into a body", true, [](Bytes& f, auto& r) { set32(f, r[0] + 4, r[0] + 40); },
         "page 1: back link"},
        {"last back link looping", false,
         [](Bytes& f, auto&) { set32(f, int64_t(f.size()) - 4, int64_t(f.size()) - 4); },
         "page 3: back link"},
        {"middle back link wrong", false, [](Bytes& f, auto& r) { set32(f, r[2] - 4, r[2]); }, "back link"},
        {"page numbers out of order", false, [](Bytes& f, auto& r) { set32(f, r[1], 3); },
         "page 2: record at offset"},
        {"first record numbered 2", true, [](Bytes& f, auto& r) { set32(f, r[0], 2); },
         "holds page number 2"},
        {"length too large", true, [](Bytes& f, auto& r) { set32(f, r[1] + 8, 8 * (r[2] - r[1] - 16) + 1); },
         "page 2: page length"},
        {"length zero", true, [](Bytes& f, auto& r) { set32(f, r[2] + 8, 0); }, "page 3: page length 0"},
        {"length negative", true, [](Bytes& f, auto& r) { set32(f, r[0] + 8, -5); },
         "page 1: page length -5"},
        {"length a little too large", true,
         [](Bytes& f, auto& r) { set32(f, r[1] + 8, int32_t(get32(f, size_t(r[1] + 8))) + 50); }, "page 2:"},
        {"body no metafile", false, [](Bytes& f, auto& r) { f[size_t(r[1] + 8)] = 9; },
         "page 2: Metadatei ist ungültig"},
        {"metafile records run past its size", false,
         [](Bytes& f, auto& r) { set32(f, r[2] + 8 + 48, get32(f, size_t(r[2] + 56)) - 4); },
         "page 3: Metadatei ist ungültig"},
        {"metafile longer than its record", false,
         [](Bytes& f, auto& r) { set32(f, r[0] + 8 + 48, 1 << 30); }, "page 1: metafile of 1073741824 bytes"},
        {"coded data shorter than its record", true, [](Bytes& f, auto& r) { growRecord(f, r, 1, 3); },
         "page 2: coded data does not fill its record"},
        {"coded body no metafile", true, [](Bytes& f, auto& r) { f[size_t(r[1] + 12)] ^= 0x5A; }, "page 2:"},
    };
    return list;
}

// Lets gtest print a Damage by its name in failure messages.
void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

class DamagedReport : public Files, public ::testing::WithParamInterface<Damage> {};

// Loads the file and then fetches every page, first forward and then backward. Any damage must
// surface as an Error of kind Corrupt, on one line, that names both the file and the expected
// cause.
TEST_P(DamagedReport, FailsWithAClearError) {
    const Damage& d = GetParam();
    Bytes file = report(3, d.compressed);
    std::vector<int64_t> records = recordStarts(file, 128);
    ASSERT_EQ(records.size(), 3u);
    d.apply(file, records);
    std::string path = write("damaged.qrp", file);
    TQRPageList list;
    try {
        list.LoadFromFile(path);
        for (int n = 1; n <= list.PageCount(); ++n) list.GetPage(n);
        for (int n = list.PageCount(); n >= 1; --n) list.GetPage(n);
        FAIL() << "no error";
    } catch (const Error& e) {
        std::string what = e.what();
        EXPECT_NE(what.find(d.expected), std::string::npos) << what;
        EXPECT_NE(what.find(path), std::string::npos) << what;
        EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        EXPECT_EQ(e.kind(), Error::Kind::Corrupt) << what;
    }
}

// Characters other than letters and digits become '_', so "length zero" runs as "length_zero".
INSTANTIATE_TEST_SUITE_P(Cases, DamagedReport, ::testing::ValuesIn(damages()),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Writers that leave bytes behind a metafile: the page is the metafile, the rest is dropped.
TEST_F(Files, PageRecordLongerThanItsMetafileGivesTheMetafile) {
    Bytes file = report(3, false);
    std::vector<int64_t> records = recordStarts(file, 128);
    ASSERT_EQ(records.size(), 3u);
    // The 12 zeros are added behind page 2's plain metafile; that page and its neighbours must
    // still come back as the metafiles alone.
    growRecord(file, records, 1, 12);
    TQRPageList list;
    list.LoadFromFile(write("tail.qrp", file));
    ASSERT_EQ(list.PageCount(), 3);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(list.GetPage(n)->bytes(), pageBytes(n)) << n;
}

TEST_F(Files, EveryTruncationIsRefused) {
    for (bool compressed : {false, true}) {
        Bytes file = report(3, compressed);
        // Every prefix of the file, from empty to one byte short, must be refused when loading or
        // when fetching.
        for (size_t cut = 0; cut < file.size(); ++cut) {
            std::string path = write("cut.qrp", Bytes(file.begin(), file.begin() + int64_t(cut)));
            TQRPageList list;
            try {
                list.LoadFromFile(path);
                for (int n = 1; n <= list.PageCount(); ++n) list.GetPage(n);
                ADD_FAILURE() << "cut at " << cut << " accepted";
            } catch (const Error& e) {
                std::string what = e.what();
                // Either message is accepted, depending on whether the cut makes the file not a
                // report or a damaged one.
                bool clear = what.find("not a report file: " + path) != std::string::npos ||
                             what.find("damaged report file: " + path) != std::string::npos;
                EXPECT_TRUE(clear) << "cut at " << cut << ": " << what;
            }
        }
    }
}

TEST_F(Files, AFaultyPageLeavesTheOthersReadable) {
    Bytes file = report(5, false);
    std::vector<int64_t> records = recordStarts(file, 128);
    file[size_t(records[2] + 8 + 40)] = 'X';  // page 3's signature
    TQRPageList list;
    list.LoadFromFile(write("one-bad-page.qrp", file));
    expectPage(list, 2);
    // Page 3 fails each time it is fetched, while the pages before and after it stay readable.
    EXPECT_THROW(list.GetPage(3), Error);
    expectPage(list, 4);
    expectPage(list, 1);
    EXPECT_THROW(list.GetPage(3), Error);
    expectPage(list, 5);
}

TEST_F(Files, LoadingAMissingFileKeepsTheReport) {
    TQRPageList list;
    list.LoadFromFile(write("good.qrp", report(2, false)));
    // Loading a missing file throws, and the report loaded before stays usable.
    EXPECT_THROW(list.LoadFromFile((dir_ / "missing.qrp").string()), Error);
    EXPECT_EQ(list.PageCount(), 2);
    expectPage(list, 2);
}

TEST(PageList, RefusesAnEmptyPage) {
    auto list = producedList(1, false);
    // An empty Metafile is refused, and the page already in the list stays intact.
    EXPECT_THROW(list->AddPage(Metafile()), Error);
    EXPECT_EQ(list->PageCount(), 1);
    expectPage(*list, 1);
}

}  // namespace
}  // namespace talvik
