// Throughput of the page coder and of the page list on realistic report pages: enhanced
// metafiles made of text records (EMR_EXTTEXTOUTW, UTF-16 German text with per-glyph advances)
// and a few drawing records, as a report generator writes them; and on random bytes.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "reportstore/qrcompress.h"
#include "reportstore/qrpagelist.h"

namespace {

using Bytes = std::vector<uint8_t>;
using talvik::Metafile;
using talvik::TMemoryStream;
using talvik::TQRCompress;
using talvik::TQRPageList;
using talvik::TQRStream;

// Copies the four bytes of v in host byte order to b[at..at+3]; memcpy needs no alignment at any
// offset, but at + 4 must not pass b.size().
void put32(Bytes& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

// Each record is an 8-byte head, the type and then the record's whole length head included,
// followed by the payload; an 8-byte payload makes a 16-byte record. resize zero-fills, so the new
// bytes start at zero.
void appendRecord(Bytes& b, uint32_t type, const Bytes& payload) {
    size_t at = b.size();
    b.resize(at + 8 + payload.size(), 0);
    put32(b, at, type);
    put32(b, at + 4, uint32_t(8 + payload.size()));
    std::memcpy(b.data() + at + 8, payload.data(), payload.size());
}

// Builds one line of 3 to 10 items separated by spaces. About a quarter of the items are amounts
// such as "4711,25 €", whose fraction 10 + rng() % 90 always has two digits; the rest are words
// from the table. The same seed gives the same text.
std::u16string line(std::mt19937& rng) {
    static const char16_t* words[] = {u"Provision",
                                      u"Versicherung",
                                      u"Müller",
                                      u"Schaden",
                                      u"Vertrag",
                                      u"Kfz-Haftpflicht",
                                      u"Hausrat",
                                      u"Gebäude",
                                      u"Lebensversicherung",
                                      u"Beitrag",
                                      u"fällig",
                                      u"Größe",
                                      u"Straße",
                                      u"München",
                                      u"Köln",
                                      u"Düsseldorf",
                                      u"Zahlung",
                                      u"Kündigung",
                                      u"Summe",
                                      u"Selbstbeteiligung",
                                      u"Jährlich",
                                      u"Quartal",
                                      u"Maklercourtage"};
    std::u16string s;
    int n = 3 + int(rng() % 8);
    for (int i = 0; i < n; ++i) {
        if (i) s += u' ';
        if (rng() % 4 == 0) {
            // The amount holds only ASCII digits and a comma, so widening each char to char16_t
            // gives the right UTF-16 units.
            for (char c : std::to_string(rng() % 100000) + "," + std::to_string(10 + rng() % 90))
                s += char16_t(c);
            s += u" €";
        } else {
            s += words[rng() % (sizeof words / sizeof *words)];
        }
    }
    return s;
}

// One A4 page of a report at 300 dpi: a header record, `lines` text records, some rules, EOF.
Bytes makePage(std::mt19937& rng, int lines) {
    // The 88-byte header stays zero until all records are in, because one of its fields needs the
    // page's final length.
    Bytes b(88, 0);
    for (int row = 0; row < lines; ++row) {
        std::u16string s = line(rng);
        uint32_t chars = uint32_t(s.size());
        // UTF-16 text rounded up to a multiple of four bytes: 7 characters are 14 bytes, and (14 +
        // 3) / 4 * 4 gives 16.
        uint32_t stringBytes = (chars * 2 + 3) / 4 * 4;
        // Payload: 68 fixed bytes, then the padded text, then a 4-byte advance per character.
        Bytes p(68 + stringBytes + chars * 4, 0);
        // x runs from 150 to 540 in steps of 10; each row sits 55 units below the one before it.
        uint32_t x = 150 + rng() % 40 * 10, y = 250 + uint32_t(row) * 55;
        put32(p, 0, x);
        put32(p, 4, y);
        // Right edge of the text box, estimated at 24 units per character.
        put32(p, 8, x + chars * 24);
        put32(p, 12, y + 50);
        put32(p, 16, 1);
        put32(p, 28, x);
        put32(p, 32, y);
        put32(p, 36, chars);
        // The payload starts 8 bytes into the record, so the text at payload offset 68 is at
        // record offset 76; offset 60 points just past the padded text, where the advances begin.
        put32(p, 40, 76);
        put32(p, 60, 76 + stringBytes);
        std::memcpy(p.data() + 68, s.data(), chars * 2);
        // Per-glyph advances from 20 to 31.
        for (uint32_t c = 0; c < chars; ++c) put32(p, 68 + stringBytes + c * 4, 20 + rng() % 12);
        appendRecord(b, 84, p);
        // Rows 0, 5, 10 and so on get a rule 52 units below the row's top, just under the text
        // box's bottom edge at y + 50.
        if (row % 5 == 0) {
            Bytes move(8), to(8);
            put32(move, 0, 150);
            put32(move, 4, y + 52);
            put32(to, 0, 2330);
            put32(to, 4, y + 52);
            appendRecord(b, 27, move);  // EMR_MOVETOEX
            appendRecord(b, 54, to);    // EMR_LINETO
        }
    }
    // The EOF record closes the page; its payload is 12 zero bytes.
    appendRecord(b, 14, Bytes(12, 0));
    put32(b, 0, 1);
    put32(b, 4, 88);
    put32(b, 32, 20999);
    put32(b, 36, 29699);
    put32(b, 40, 0x464D4520);
    put32(b, 44, 0x10000);
    // The page's final byte count is written here, which is why the header is filled in last.
    put32(b, 48, uint32_t(b.size()));
    put32(b, 72, 2480);
    put32(b, 76, 3508);
    put32(b, 80, 210);
    put32(b, 84, 297);
    return b;
}

const Bytes& textData() {
    // Built once on first use, before any timed loop reads it: whole pages of 40 to 59 lines each,
    // appended until there are at least 8 MiB.
    static const Bytes data = [] {
        std::mt19937 rng(42);
        Bytes all;
        while (all.size() < (8u << 20)) {
            Bytes page = makePage(rng, 40 + int(rng() % 20));
            all.insert(all.end(), page.begin(), page.end());
        }
        return all;
    }();
    return data;
}

const Bytes& randomData() {
    static const Bytes data = [] {
        std::mt19937_64 rng(43);
        // 8 MiB is a multiple of 8, so the 8-byte steps fill every byte.
        Bytes all(8u << 20);
        for (size_t i = 0; i + 8 <= all.size(); i += 8) {
            uint64_t v = rng();
            std::memcpy(all.data() + i, &v, 8);
        }
        return all;
    }();
    return data;
}

// Kind 0, from Arg(0), is report pages; any other kind is random bytes.
const Bytes& data(int kind) {
    return kind == 0 ? textData() : randomData();
}

void BM_Compress(benchmark::State& state) {
    const Bytes& plain = data(int(state.range(0)));
    TMemoryStream out;
    for (auto _ : state) {
        // Rewinding lets each iteration write over the same stream, so it does not keep growing.
        out.SetPosition(0);
        TQRCompress coder(&out, true);
        coder.CompressBuffer(plain.data(), plain.size());
        coder.Close();
        benchmark::DoNotOptimize(out.Position());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
    // Uses the position left by the last iteration's Close, which is the length of that
    // iteration's coded output.
    state.counters["ratio"] = double(out.Position()) / double(plain.size());
    state.SetLabel(state.range(0) == 0 ? "report pages" : "random bytes");
}
BENCHMARK(BM_Compress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Expand(benchmark::State& state) {
    const Bytes& plain = data(int(state.range(0)));
    TMemoryStream coded;
    {
        TQRCompress coder(&coded, true);
        coder.CompressBuffer(plain.data(), plain.size());
        coder.Close();
    }
    Bytes back(plain.size());
    for (auto _ : state) {
        coded.SetPosition(0);
        TQRCompress expander(&coded, false);
        expander.ExpandBuffer(back.data(), back.size());
        expander.Close();
        benchmark::DoNotOptimize(back.data());
    }
    // Checked once after the timed loop, so the comparison is not part of the measured time.
    if (back != plain) state.SkipWithError("round trip failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
    state.SetLabel(state.range(0) == 0 ? "report pages" : "random bytes");
}
BENCHMARK(BM_Expand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 10,000-page compressed report in memory, built once.
constexpr int kPages = 10000;
struct Report {
    TQRPageList list;
    int64_t plainBytes = 0;
};
Report& compressedReport() {
    // Allocated on first use and never destroyed, so every page-list benchmark shares one report
    // of pages with 10 to 39 lines each.
    static Report* report = [] {
        auto* r = new Report;
        r->list.SetStream(std::make_unique<TQRStream>(INT32_MAX));
        r->list.SetCompression(true);
        std::mt19937 rng(44);
        for (int i = 0; i < kPages; ++i) {
            Metafile mf;
            mf.loadFromBytes(makePage(rng, 10 + int(rng() % 30)));
            r->plainBytes += int64_t(mf.bytes().size());
            r->list.AddPage(mf);
        }
        r->list.Finish();
        return r;
    }();
    return *report;
}

void BM_GetPageSequential(benchmark::State& state) {
    Report& r = compressedReport();
    int n = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        // Page numbers start at 1 and cycle: 0 becomes 1, and 10000 wraps back to 1.
        n = n % kPages + 1;
        auto page = r.list.GetPage(n);
        bytes += int64_t(page->bytes().size());
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_GetPageSequential)->Unit(benchmark::kMicrosecond);

void BM_GetPageRandom(benchmark::State& state) {
    Report& r = compressedReport();
    std::mt19937 rng(45);
    int64_t bytes = 0;
    for (auto _ : state) {
        // Any page from 1 to kPages.
        auto page = r.list.GetPage(1 + int(rng() % kPages));
        bytes += int64_t(page->bytes().size());
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_GetPageRandom)->Unit(benchmark::kMicrosecond);

// A report file of about 100 MB of uncompressed pages.
const std::string& bigReportFile() {
    static const std::string path = [] {
        // The process id in the name keeps runs that happen at the same time from sharing a file.
        std::string p =
            (std::filesystem::temp_directory_path() / ("bench-report-" + std::to_string(::getpid()) + ".qrp"))
                .string();
        TQRPageList list;
        list.SetStream(std::make_unique<TQRStream>(1 << 20));
        std::mt19937 rng(46);
        std::vector<Metafile> pages(50);
        for (auto& mf : pages) mf.loadFromBytes(makePage(rng, 60 + int(rng() % 30)));
        // 50 different pages repeated until the stream holds 100 MiB; this list never turns on
        // compression.
        for (size_t i = 0; list.Stream()->Size() < (100 << 20); ++i) list.AddPage(pages[i % pages.size()]);
        list.Finish();
        list.SaveToFile(p);
        // Registered inside the initializer, so the handler runs only after the path exists;
        // calling bigReportFile() there returns the path already built.
        std::atexit([] { std::filesystem::remove(bigReportFile()); });
        return p;
    }();
    return path;
}

// Only the raw file read, without parsing, to set beside BM_LoadFromFile.
void BM_ReadFile(benchmark::State& state) {
    const std::string& path = bigReportFile();
    int64_t size = int64_t(std::filesystem::file_size(path));
    for (auto _ : state) {
        std::vector<uint8_t> bytes = talvik::readWholeFile(path);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);

void BM_LoadFromFile(benchmark::State& state) {
    const std::string& path = bigReportFile();
    int64_t size = int64_t(std::filesystem::file_size(path));
    int pages = 0;
    for (auto _ : state) {
        TQRPageList list;
        list.LoadFromFile(path);
        pages = list.PageCount();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    state.counters["pages"] = pages;
}
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
