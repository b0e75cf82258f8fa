// Damaged metafiles: each case breaks one thing in a page that ends with a marker square. A broken
// record frame must raise the metafile error; damage inside a record must skip that record and
// leave the marker drawn. Nothing may crash or read outside the bytes (run under the sanitizers).
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/error.h"
#include "platform/metafile/records.h"
#include "tests/platform/metafile/fixtures.h"

namespace talvik {
namespace {

using namespace test;

// Error: a broken record frame makes drawing throw the metafile error. Skipped: only the damaged
// record is dropped, and the marker square after it is still drawn.
enum class Outcome { Error, Skipped };

// Every case has a draw function, possibly empty; patch may be null, and is then not called.
struct Damage {
    const char* name;
    // Draws the damaged content with the writer, or patches the finished bytes.
    std::function<void(MetafileWriter&)> draw;
    std::function<void(std::vector<uint8_t>&)> patch;
    Outcome outcome;
};

// Walks the records from offset 0, which is the header, jumping by each record's size word at
// offset 4 until the type word matches. When none matches it records a test failure and returns 0.
size_t findRecord(const std::vector<uint8_t>& b, uint32_t type) {
    size_t at = 0;
    while (at + 8 <= b.size()) {
        if (get32(b, at) == type) return at;
        at += get32(b, at + 4);
    }
    ADD_FAILURE() << "no record of type " << type;
    return 0;
}

// The 18 parameter words are 72 bytes; after the record's eight-byte type and size they end at 80,
// where the 40-byte header starts, and that header ends at 120, where the 24 filler bytes start.
std::vector<uint8_t> bitmapRecord(uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits,
                                  int32_t w, int32_t h) {
    // STRETCHDIBITS with a 24-bit header at 80 and bits at 120.
    std::vector<uint8_t> p = words({0, 0, 10, 10, 0, 0, 0, 0, uint32_t(w), uint32_t(h), offBmi, cbBmi,
                                    offBits, cbBits, 0, 0x00CC0020, 10, 10});
    // 0x00180001 packs one plane into the low half and a bit count of 24 (0x18) into the high
    // half.
    std::vector<uint8_t> bmi = words({40, uint32_t(w), uint32_t(h), 0x00180001, 0, 0, 0, 0, 0, 0});
    p.insert(p.end(), bmi.begin(), bmi.end());
    p.resize(p.size() + 24, 0x7F);
    return p;
}

// Rewrites the header's total-size word at 48 to the shortened length, so the only damage left is
// a record cut off in the middle.
void truncateBy(std::vector<uint8_t>& b, size_t n) {
    b.resize(b.size() - n);
    put32(b, 48, uint32_t(b.size()));
}

// The first four cases break record sizes or the end of the file and must throw; every other case
// breaks something inside one record and must be skipped.
const Damage kCases[] = {
    {"RecordPastTheEnd", [](auto& w) { w.moveTo(1, 1); },
     [](auto& b) { put32(b, findRecord(b, emr::MoveToEx) + 4, 4000); }, Outcome::Error},
    {"RecordSizeBelowEight", [](auto& w) { w.moveTo(1, 1); },
     [](auto& b) { put32(b, findRecord(b, emr::MoveToEx) + 4, 4); }, Outcome::Error},
    {"RecordSizeNotAligned", [](auto& w) { w.moveTo(1, 1); },
     [](auto& b) { put32(b, findRecord(b, emr::MoveToEx) + 4, 14); }, Outcome::Error},
    {"TruncatedInsideARecord", [](auto&) {}, [](auto& b) { truncateBy(b, 6); }, Outcome::Error},
    {"PolylineCountPastTheRecord",
     [](auto& w) {
         // The patch sets the point count at offset 24, after type, size and the 16-byte bounds;
         // 0x20000000 points of 8 bytes each make 2^32 bytes, which wraps to zero in 32-bit
         // arithmetic.
         w.polyline({{0, 0}, {5, 5}});
     },
     [](auto& b) { put32(b, findRecord(b, emr::Polyline) + 24, 0x20000000u); }, Outcome::Skipped},
    {"Polygon16CountPastTheRecord",
     [](auto& w) {
         // The writer stores these points as a Polygon16 record, which the patch looks up; its
         // count becomes 1000 where three points are stored.
         w.polygon({{0, 0}, {5, 5}, {0, 5}});
     },
     [](auto& b) { put32(b, findRecord(b, emr::Polygon16) + 24, 1000); }, Outcome::Skipped},
    {"PolyPolygonCountsPastThePoints",
     [](auto& w) {
         // Bounds, 2 polygons, 3 points in all, per-polygon counts 2 and 0xFFFFFFFF, then the
         // three points: the counts add up to far more than the stated total.
         w.record(emr::PolyPolygon, words({0, 0, 9, 9, 2, 3, 2, 0xFFFFFFFFu, 0, 0, 5, 5, 0, 5}));
     },
     nullptr, Outcome::Skipped},
    {"PolyPolygonTooManyPolygons",
     [](auto& w) {
         // A polygon count of 0x40000000 needs a count array of 2^32 bytes, which wraps to zero in
         // 32 bits.
         w.record(emr::PolyPolygon, words({0, 0, 9, 9, 0x40000000u, 3, 3, 0, 0, 5, 5, 0, 5}));
     },
     nullptr, Outcome::Skipped},
    {"TextCharsPastTheRecord", [](auto& w) { w.textOut(5, 5, QStringLiteral("Hallo")); },
     [](auto& b) { put32(b, findRecord(b, emr::ExtTextOutW) + 44, 0x7FFFFFFFu); }, Outcome::Skipped},
    {"TextStringOffsetOutside", [](auto& w) { w.textOut(5, 5, QStringLiteral("Hallo")); },
     [](auto& b) { put32(b, findRecord(b, emr::ExtTextOutW) + 48, 0xFFFFFFF0u); }, Outcome::Skipped},
    {"TextAdvancesOutside", [](auto& w) { w.textOut(5, 5, QStringLiteral("Hallo")); },
     [](auto& b) { put32(b, findRecord(b, emr::ExtTextOutW) + 72, 0xFFFFFFF0u); }, Outcome::Skipped},
    {"TextHugeFont",
     [](auto& w) {
         // Negating INT32_MIN overflows, and the escapement lies far beyond a full turn of 3600
         // tenths of a degree.
         LogFont f;
         f.height = int32_t(0x80000000u);
         f.escapement = 123456789;
         w.selectObject(w.createFont(f));
         w.textOut(5, 5, QStringLiteral("Hallo"));
     },
     nullptr, Outcome::Skipped},
    {"BitmapBitsOutside",
     [](auto& w) { w.record(emr::StretchDIBits, bitmapRecord(80, 40, 0xFFFFFF00u, 24, 2, 2)); }, nullptr,
     Outcome::Skipped},
    {"BitmapHeaderOutside",
     [](auto& w) { w.record(emr::StretchDIBits, bitmapRecord(200, 40, 120, 24, 2, 2)); }, nullptr,
     Outcome::Skipped},
    {"BitmapBitsTooShortForItsSize",
     [](auto& w) { w.record(emr::StretchDIBits, bitmapRecord(80, 40, 120, 24, 4000, 4000)); }, nullptr,
     Outcome::Skipped},
    {"BitmapSizesOverflow",
     [](auto& w) { w.record(emr::StretchDIBits, bitmapRecord(80, 0xFFFFFFF0u, 120, 0x20u, 2, 2)); }, nullptr,
     Outcome::Skipped},
    {"BitBltBitmapOutside",
     [](auto& w) {
         // 0x3F800000 is 1.0f, so the source transform is the identity; the header at 100 with 40
         // bytes fits in the record padded by 48 zero bytes, while the bits offset 0xFFFF lies far
         // past it.
         std::vector<uint8_t> p = words({0, 0, 9,          9, 0, 0, 5, 5,   0x00CC0020, 0,      0, 0x3F800000,
                                         0, 0, 0x3F800000, 0, 0, 0, 0, 100, 40,         0xFFFF, 24});
         p.resize(p.size() + 48, 0);
         w.record(emr::BitBlt, p);
     },
     nullptr, Outcome::Skipped},
    {"RegionCountPastTheRecord",
     [](auto& w) {
         // 48 bytes of region data, then a region header claiming 0x10000000 rectangles of 16
         // bytes each, which wraps to zero in 32 bits, where two rectangles follow.
         w.record(emr::ExtSelectClipRgn, words({48, 5, 32, 1, 0x10000000u, 16, 0, 0, 9, 9, 0, 0, 9, 9}));
     },
     nullptr, Outcome::Skipped},
    {"RegionSizePastTheRecord",
     [](auto& w) {
         // The region data size 0xFFFFFF00 claims far more bytes than the record holds.
         w.record(emr::ExtSelectClipRgn, words({0xFFFFFF00u, 5, 32, 1, 1, 16, 0, 0, 9, 9, 0, 0, 9, 9}));
     },
     nullptr, Outcome::Skipped},
    {"FontRecordTooShort",
     [](auto& w) {
         // An object index followed by only two words of font description.
         w.record(emr::ExtCreateFontIndirectW, words({1, 20, 0}));
     },
     nullptr, Outcome::Skipped},
    {"ObjectIndexOutOfTable",
     [](auto& w) {
         // Index 60000 lies beyond the object table the page header declares, so the create,
         // select and delete must all be ignored.
         w.record(emr::CreateBrushIndirect, words({60000, 0, 0x0000FF, 0}));
         w.selectObject(60000);
         w.deleteObject(60000);
     },
     nullptr, Outcome::Skipped},
    {"RestoreBeyondTheStack", [](auto& w) { w.restoreDC(-100); }, nullptr, Outcome::Skipped},
    {"WorldTransformNotANumber",
     [](auto& w) {
         // 0x7FC00000 is a float NaN and 0x7F800000 is infinity, placed as the two scale factors.
         w.record(emr::SetWorldTransform, words({0x7FC00000u, 0, 0, 0x7F800000u, 0, 0}));
     },
     nullptr, Outcome::Skipped},
    {"ExtPenDashesPastTheRecord",
     [](auto& w) {
         // The last word is the dash count, 0xFFFFFFFF, with no dash entries after it.
         w.record(emr::ExtCreatePen, words({1, 0, 0, 0, 0, 7, 1, 0, 0, 0, 0xFFFFFFFFu}));
     },
     nullptr, Outcome::Skipped},
    {"PaletteEntriesPastTheRecord",
     [](auto& w) {
         // The low half holds palette version 0x300 and the high half an entry count of 0xFFFF,
         // with a single entry word present.
         w.record(emr::CreatePalette, words({1, 0xFFFF0300u, 0}));
     },
     nullptr, Outcome::Skipped},
    {"GradientVerticesPastTheRecord",
     [](auto& w) {
         // 0x10000000 vertices are claimed where the record holds only a few words.
         w.record(emr::GradientFill, words({0, 0, 9, 9, 0x10000000u, 1, 0, 0, 0}));
     },
     nullptr, Outcome::Skipped},
    {"ZeroMappingExtents",
     [](auto& w) {
         // Zero window and viewport extents, then a scale record whose factors are all zero, so
         // any division by an extent meets zero.
         w.setMapMode(MM_ANISOTROPIC);
         w.setWindowExt(0, 0);
         w.setViewportExt(0, 0);
         w.record(emr::ScaleViewportExtEx, words({0, 0, 0, 0}));
         w.setMapMode(MM_TEXT);
     },
     nullptr, Outcome::Skipped},
    {"ExtremeCoordinates",
     [](auto& w) {
         // A pen 2,000,000,000 units wide, a rectangle spanning the whole int32 range and a
         // polyline just inside it.
         w.selectObject(w.createPen(0, 2000000000, qRgb(0, 0, 255)));
         w.record(emr::Rectangle, words({0x80000000u, 0x80000000u, 0x7FFFFFFFu, 0x7FFFFFFFu}));
         w.polyline({{-2000000000, 5}, {2000000000, 5}});
         w.selectObject(MetafileWriter::stock(7));
         // A scale of 1e30 is set, then applied again, pushing coordinates far beyond what floats
         // can keep exact.
         w.setWorldTransform(QTransform(1e30, 0, 0, 1e30, 0, 0));
         w.modifyWorldTransform(QTransform(1e30, 0, 0, 1e30, 0, 0), 2);
         w.setMapMode(MM_ANISOTROPIC);
         w.setWindowExt(1, 1);
         // A 1 : 2,000,000,000 window-to-viewport scale before a small rectangle and a very long
         // thin ellipse.
         w.setViewportExt(2000000000, 2000000000);
         w.rectangle({-5, -5, 5, 5});
         w.ellipse({1, 1, 1000000000, 3});
         w.setMapMode(MM_TEXT);
         // The mapping and transform are reset so the marker square is drawn in plain pixels.
         w.setWorldTransform(QTransform());
     },
     nullptr, Outcome::Skipped},
    {"OpaqueTextWithoutCharacters",
     [](auto& w) {
         // An empty string with a rectangle to fill behind it.
         w.textOut(5, 5, QString(), {}, 2, {0, 0, 10, 10});
     },
     nullptr, Outcome::Skipped},
};

class DamagedPage : public ::testing::TestWithParam<Damage> {};

// Each case draws its damage first, then the black marker square at 150..190, whose centre 170,
// 170 is checked.
TEST_P(DamagedPage, ErrsOrSkipsButNeverCrashes) {
    const Damage& d = GetParam();
    MetafileWriter w = pixelPage();
    d.draw(w);
    // Stock objects are selected afresh, so the marker's pen and brush do not depend on what the
    // damage selected.
    w.selectObject(MetafileWriter::stock(7));
    w.selectObject(MetafileWriter::stock(4));  // black
    w.rectangle({150, 150, 190, 190});
    std::vector<uint8_t> bytes = w.finishBytes();
    // The patch works on the finished bytes, so it can break frames the writer would always write
    // correctly.
    if (d.patch) d.patch(bytes);
    Metafile mf;
    // Loading is not expected to throw even for the Error cases; the test expects the error from
    // drawStretched.
    mf.loadFromBytes(bytes);

    QImage img(kPx, kPx, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    if (d.outcome == Outcome::Error) {
        try {
            mf.drawStretched(p, QRectF(0, 0, kPx, kPx));
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Metadatei ist ungültig");
        }
        EXPECT_EQ(p.transform(), QTransform());  // the painter is restored on the way out
        return;
    }
    mf.drawStretched(p, QRectF(0, 0, kPx, kPx));
    p.end();
    EXPECT_EQ(at(img, 170, 170), kBlack) << "the record after the damage was not drawn";
}

// Each instance is named by its Damage::name, so a failure names the broken record.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedPage, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Found by fuzzing: a frame 16,945 km tall squeezes the page a million times more in one direction
// than in the other, and a reference device of 67 km makes every font on the page enormous; glyphs
// drawn as cached bitmaps under such transforms crashed Qt's font engine. Such text is filled as
// outlines; pages only squeezed a little keep their glyph runs.
TEST(DamagedPageText, TextSqueezedOutOfShapeIsDrawnWithoutCrashing) {
    struct Case {
        uint32_t at, value;
        bool inked;
    };
    // Offset 36 is the frame's bottom and 84 the reference device's height. The first two values
    // distort so much that they need only draw without crashing; 6000 and 3000 squeeze mildly and
    // must still leave ink.
    for (Case c : {Case{36, 1694528515u, false}, Case{84, 67109161u, false}, Case{36, 6000u, true},
                   Case{36, 3000u, true}}) {
        MetafileWriter w = pixelPage();
        LogFont f;
        f.height = -40;
        w.selectObject(w.createFont(f));
        w.textOut(20, 80, QStringLiteral("Provisionsabrechnung März"));
        std::vector<uint8_t> bytes = w.finishBytes();
        put32(bytes, c.at, c.value);  // frame bottom, or the reference device's height in mm
        Metafile mf;
        mf.loadFromBytes(bytes);
        QImage img(200, 48, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        mf.drawStretched(p, QRectF(0, 0, 200, 48));
        p.end();
        if (c.inked) {
            EXPECT_FALSE(ink(img).isEmpty()) << c.value;
        }
    }
}

// Found by fuzzing: a header may declare the largest object table there is (65,535 handles) for a
// page that uses two of them; the table's top slot works and the index past it is refused.
TEST(DamagedPage, ObjectTableAsLargeAsTheHeaderAllows) {
    MetafileWriter w = pixelPage();
    w.selectObject(MetafileWriter::stock(8));  // no outline
    // A COLORREF stores red in its low byte, so 0x0000FF is red and 0xFF0000 below is blue.
    w.record(emr::CreateBrushIndirect, words({65534, 0, 0x0000FF, 0}));
    w.selectObject(65534);
    w.rectangle({10, 10, 50, 50});
    // After the header patch, indices 0..65534 are valid; 65535 must be refused, so the second
    // rectangle keeps the red brush.
    w.record(emr::CreateBrushIndirect, words({65535, 0, 0xFF0000, 0}));
    w.selectObject(65535);
    w.rectangle({60, 10, 100, 50});
    std::vector<uint8_t> bytes = w.finishBytes();
    // nHandles is 16 bits wide, so writing 0xFFFF as 32 bits also zeroes the reserved word after
    // it.
    put32(bytes, 56, 0xFFFF);  // nHandles, and the reserved word after it
    Metafile mf;
    mf.loadFromBytes(bytes);
    const QImage img = render(mf, kPx, kPx);
    EXPECT_EQ(at(img, 30, 30), kRed);
    EXPECT_EQ(at(img, 80, 30), kRed) << "an object past the table was selected";
}

// A page with a bit of everything the player reads: objects, text, shapes, clips, bitmaps.
std::vector<uint8_t> busyPage() {
    MetafileWriter w = pixelPage();
    LogFont f;
    f.height = -14;
    f.escapement = 300;
    f.underline = true;
    w.selectObject(w.createFont(f));
    // A geometric pen (0x10000) with a user-defined style (7) and the dash pattern 4, 2, 1, 2.
    w.selectObject(w.createExtPen(0x10000 | 7, 3, qRgb(0, 0, 255), {4, 2, 1, 2}));
    w.selectObject(w.createBrush(2, qRgb(0, 128, 0), 5));
    w.saveDC();
    w.intersectClipRect({5, 5, 150, 150});
    w.selectClipRects({{0, 0, 60, 60}, {80, 80, 120, 120}}, 2);
    w.textOut(10, 30, QStringLiteral("Grüße € 100"), {}, 4, {0, 0, 90, 60});
    w.polygon({{10, 10}, {90, 20}, {50, 90}});
    w.polyline({{0, 0}, {100, 100}, {150, 20}});
    w.ellipse({20, 20, 80, 60});
    w.roundRect({30, 100, 120, 140}, 10, 10);
    w.restoreDC(-1);
    w.setMapMode(MM_ANISOTROPIC);
    w.setWindowExt(100, 100);
    w.setViewportExt(150, 120);
    QImage img(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) img.setPixel(x, y, qRgb(x * 50, y * 100, 128));
    w.image({100, 10, 130, 30}, img, 0x008800C6);
    // A 2 x 2, 8-bit header with compression 1, run-length, followed by four palette quads; the
    // bits are the same as in the Rle8 case of the bitmap tests.
    std::vector<uint8_t> bmi = {40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0, 1, 0, 0, 0};
    bmi.resize(40, 0);
    for (int i = 0; i < 4; ++i) bmi.insert(bmi.end(), {uint8_t(i * 60), 0, uint8_t(255 - i * 60), 0});
    w.stretchDIBits({100, 40, 140, 80}, 2, 2, bmi, {1, 2, 1, 3, 0, 0, 2, 0, 0, 0, 0, 1});
    w.setMapMode(MM_TEXT);
    w.moveTo(0, 190);
    w.lineTo(190, 190);
    return w.finishBytes();
}

// Overwrites words of the records (never the header) with values that break counts, offsets and
// sizes; every variant must either play or raise the metafile error.
TEST(DamagedPage, MutatedPagesNeverCrash) {
    const std::vector<uint8_t> original = busyPage();
    // The header size is read from word 4, so mutations only land after it and the header stays
    // intact.
    const uint32_t headerSize = get32(original, 4);
    const uint32_t nasty[] = {0,           1,           2,           3,          4,           7,
                              8,           12,          16,          0x7F,       0xFF,        0x100,
                              0x7FFF,      0x8000,      0xFFFF,      0x10000,    0x7FFFFFFFu, 0x80000000u,
                              0xFFFFFFFFu, 0xFFFFFFF0u, 0x40000000u, 0x3F800000u};
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so every run mutates the page in the same
    // way.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    int errors = 0, played = 0;
    for (int round = 0; round < 1000; ++round) {
        std::vector<uint8_t> b = original;
        // One to four words are changed per round.
        const int changes = 1 + int(next() % 4);
        for (int k = 0; k < changes; ++k) {
            size_t words = (b.size() - headerSize) / 4;
            size_t at = headerSize + 4 * (next() % words);
            // Half the time a value from the list above, which hits counts, offsets, sizes and the
            // float 1.0 (0x3F800000), otherwise any 32-bit value.
            uint32_t v = (next() & 1) ? nasty[next() % std::size(nasty)] : next();
            put32(b, at, v);
        }
        Metafile mf;
        mf.loadFromBytes(b);
        QImage img(100, 100, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        try {
            mf.drawStretched(p, QRectF(0, 0, 100, 100));
            ++played;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Metadatei ist ungültig");
            ++errors;
        }
    }
    // Both outcomes must occur, so the mutations reach both the frame checks and the checks inside
    // records.
    EXPECT_GT(played, 0);
    EXPECT_GT(errors, 0);
}

}  // namespace
}  // namespace talvik
