// Pages fetched, expanded and searched on worker threads: results in page order, a damaged page
// reported with its number while the others are read, and the text of searched pages kept.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/core/error.h"
#include "reportstore/qrpagefeed.h"
#include "reportstore/qrpagetext.h"
#include "reportstore/qrprinter.h"
#include "tests/reportstore/emf_fixture.h"
#include "tests/support/bytes.h"
#include "tests/support/temp_dir.h"

namespace talvik {
namespace {

using Bytes = std::vector<uint8_t>;

// Page n says "Seite n", and "Provision" on every third page.
Bytes pageBytes(int n) {
    std::u16string text = u"Seite " + std::u16string(QString::number(n).toStdU16String());
    if (n % 3 == 0) text += u" Provision";
    return testing::makeEmf(text, 1 + n % 3);
}

std::unique_ptr<TQRPageList> compressedList(int pages) {
    auto list = std::make_unique<TQRPageList>();
    list->SetStream(std::make_unique<TQRStream>(1 << 20));
    list->SetCompression(true);
    for (int n = 1; n <= pages; ++n) {
        Metafile mf;
        mf.loadFromBytes(pageBytes(n));
        list->AddPage(mf);
    }
    list->Finish();
    return list;
}

// Makes the stored length of page n's metafile larger than its coded bytes could hold.
void damagePage(TQRPageList& list, int n) {
    TQRStream& s = *list.Stream();
    s.SetPosition(TQRPageList::kHeaderSize);
    for (int k = 1; k < n; ++k) {
        s.SetPosition(s.Position() + 4);
        s.SetPosition(s.ReadValue<int32_t>());
    }
    const int64_t start = s.Position();
    s.SetPosition(start + 4);
    const int64_t next = s.ReadValue<int32_t>();
    s.SetPosition(start + 8);
    s.WriteValue<int32_t>(int32_t(8 * (next - 4 - (start + 12)) + 1));
    s.SetPosition(s.Size());
}

TEST(PageFeed, DeliversEveryPageInOrderWhateverOrderTheJobsEndIn) {
    std::vector<int32_t> delivered;
    std::vector<int32_t> jobResult(300, 0);
    runInPageOrder(
        0, 299, 8,
        [&](int32_t n) {
            // Later pages end sooner, so the workers finish out of order.
            std::this_thread::sleep_for(std::chrono::microseconds((300 - n) % 7 * 50));
            jobResult[size_t(n)] = n + 1;
        },
        [&](int32_t n) {
            EXPECT_EQ(jobResult[size_t(n)], n + 1) << "delivered before its job ended";
            delivered.push_back(n);
            return true;
        });
    ASSERT_EQ(delivered.size(), 300u);
    for (int32_t n = 0; n < 300; ++n) EXPECT_EQ(delivered[size_t(n)], n);
}

TEST(PageFeed, StopsWhenDeliveryDeclinesOrThrows) {
    for (bool throws : {false, true}) {
        std::atomic<int32_t> highest{-1};
        auto walk = [&] {
            runInPageOrder(
                0, 9999, 8,
                [&](int32_t n) {
                    int32_t seen = highest.load();
                    while (n > seen && !highest.compare_exchange_weak(seen, n)) {
                    }
                },
                [&](int32_t n) {
                    if (n < 20) return true;
                    if (throws) throw std::runtime_error("stop");
                    return false;
                });
        };
        if (throws)
            EXPECT_THROW(walk(), std::runtime_error);
        else
            walk();
        // No job runs more than the window ahead of the page being delivered.
        EXPECT_LT(highest.load(), 20 + 8) << throws;
    }
}

TEST(PageFeed, ADamagedPageInTheMiddleIsReportedWithItsNumberAndTheOthersAreRead) {
    std::unique_ptr<TQRPageList> list = compressedList(40);
    damagePage(*list, 20);
    std::vector<int32_t> good, bad;
    forEachPageInParallel<Bytes>(
        *list, pageNumbers(1, 40), [](int32_t, std::unique_ptr<Metafile> page) { return page->bytes(); },
        [&](TQRPageResult<Bytes>& r) {
            if (r.error) {
                bad.push_back(r.page);
                try {
                    std::rethrow_exception(r.error);
                } catch (const Error& e) {
                    EXPECT_NE(std::string(e.what()).find("page 20: page length"), std::string::npos)
                        << e.what();
                }
            } else {
                EXPECT_EQ(*r.value, pageBytes(r.page)) << r.page;
                good.push_back(r.page);
            }
            return true;
        });
    EXPECT_EQ(bad, std::vector<int32_t>{20});
    EXPECT_EQ(good.size(), 39u);
    EXPECT_TRUE(std::is_sorted(good.begin(), good.end()));

    // In order, the walk ends at the damaged page, named, after the pages before it.
    int32_t used = 0;
    try {
        forEachPageInOrder(*list, 1, 40, [&](int32_t n, const Metafile&) { used = n; });
        ADD_FAILURE() << "the damaged page passed";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("page 20: damaged report file: page 20:", 0), 0u) << e.what();
    }
    EXPECT_EQ(used, 19);
}

TEST(PageSearch, FindsThePagesInOrderAndKeepsTheirTextForTheNextSearch) {
    std::unique_ptr<TQRPageList> list = compressedList(40);
    damagePage(*list, 21);
    TQRPageTextCache cache;
    std::vector<int32_t> failed;
    auto search = [&](const QString& text, bool matchCase) {
        failed.clear();
        return SearchPages(*list, 1, 40, text, matchCase, &cache,
                           [&](int32_t n, const std::exception_ptr&) { failed.push_back(n); });
    };
    std::vector<int32_t> expected;
    for (int32_t n = 3; n <= 40; n += 3)
        if (n != 21) expected.push_back(n);
    EXPECT_EQ(search(QStringLiteral("provision"), false), expected);
    EXPECT_EQ(failed, std::vector<int32_t>{21});
    EXPECT_GT(cache.Bytes(), 0u);
    EXPECT_TRUE(search(QStringLiteral("provision"), true).empty());

    // The pages read are not read again: without its stream the list gives no page, yet the
    // search still finds them.
    list->SetStream(nullptr);
    EXPECT_EQ(search(QStringLiteral("Seite 4"), false), (std::vector<int32_t>{4, 40}));
    EXPECT_TRUE(failed.empty());
}

// A record frame that breaks after the page's text records: the page holds "Seite 3 Provision"
// and then cannot be read on.
TEST(PageSearch, APageWhoseTextStandsBeforeABrokenRecordIsFoundAndStillReported) {
    auto list = std::make_unique<TQRPageList>();
    list->SetStream(std::make_unique<TQRStream>(1 << 20));
    list->SetCompression(true);
    for (int n = 1; n <= 5; ++n) {
        Bytes bytes = pageBytes(n);
        if (n == 3) testing::put32(bytes, bytes.size() - 20 + 4, 0x1000);  // EMR_EOF's size runs off the page
        Metafile mf;
        mf.loadFromBytes(bytes);
        list->AddPage(mf);
    }
    list->Finish();
    TQRPageTextCache cache;
    struct Case {
        const char* text;
        std::vector<int32_t> found;
    } cases[] = {
        {"Provision", {3}},  // before the break: listed, as the page-by-page search listed it
        {"Seite 4", {4}},    // not on page 3: a page without the text
        {"Seite 3", {3}},    // page 3's text is not kept, so it is read (and reported) again
    };
    for (const Case& c : cases) {
        std::vector<int32_t> failed;
        EXPECT_EQ(SearchPages(*list, 1, 5, QString::fromLatin1(c.text), false, &cache,
                              [&](int32_t n, const std::exception_ptr& error) {
                                  EXPECT_TRUE(error);
                                  failed.push_back(n);
                              }),
                  c.found)
            << c.text;
        EXPECT_EQ(failed, std::vector<int32_t>{3}) << c.text;
    }
    EXPECT_FALSE(cache.Find(3));
    EXPECT_TRUE(cache.Find(2));
}

TEST(PageSearch, TheTextCacheKeepsToItsBudget) {
    std::unique_ptr<TQRPageList> list = compressedList(10);
    TQRPageTextCache small(300);
    EXPECT_EQ(SearchPages(*list, 1, 10, QStringLiteral("Seite 1"), false, &small, {}),
              (std::vector<int32_t>{1, 10}));
    EXPECT_GT(small.Bytes(), 0u);
    EXPECT_LE(small.Bytes(), 300u);
    EXPECT_TRUE(small.Find(1) && !small.Find(10));
}

TEST(PageSearch, LoadingAReportDropsTheTextOfTheOneBefore) {
    test::TempDir tmp("pagefeed-test");
    std::unique_ptr<TQRPageList> a = compressedList(3), b = compressedList(6);
    const std::string fileA = tmp.path() + "/a.qrp", fileB = tmp.path() + "/b.qrp";
    a->SaveToFile(fileA);
    b->SaveToFile(fileB);
    TQRPrinter printer;
    printer.Load(fileA);
    SearchPages(*printer.PageList(), 1, printer.PageCount(), QStringLiteral("Seite"), false,
                &printer.TextCache(), {});
    EXPECT_TRUE(printer.TextCache().Find(3));
    printer.Load(fileB);
    EXPECT_EQ(printer.TextCache().Bytes(), 0u);
    EXPECT_EQ(SearchPages(*printer.PageList(), 1, printer.PageCount(), QStringLiteral("Seite 6"), false,
                          &printer.TextCache(), {}),
              std::vector<int32_t>{6});
}

}  // namespace
}  // namespace talvik
