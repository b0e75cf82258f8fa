/*
 * Checks what MetafileWriter records. The header's byte, record and handle counts match the
 * finished output, and its ink bounds follow what is drawn under the mapping mode. Freed handles
 * are given out again. Selecting pens or brushes leaves the font used to measure text unchanged.
 * Text records carry one advance per character.
 */
#include <gtest/gtest.h>

#include "platform/core/error.h"
#include "platform/metafile/records.h"
#include "tests/platform/metafile/fixtures.h"

namespace talvik {
namespace {

using namespace test;

TEST(MetafileWriter, HeaderDescribesTheMetafile) {
    // The frame is in hundredths of a millimetre: 21000 is 210 mm. At 96 dpi, 210 / 25.4 × 96 ≈
    // 793.7 gives 794 pixels, and 297 mm gives 1122.5, so 1123.
    MetafileWriter w(21000, 29700, 96);  // A4
    uint32_t pen = w.createPen(0, 0, qRgb(0, 0, 0));
    uint32_t brush = w.createBrush(0, qRgb(255, 0, 0));
    w.selectObject(pen);
    w.selectObject(brush);
    w.rectangle({100, 200, 300, 400});
    // Deleting the brush does not lower the handle count: three are still expected.
    w.deleteObject(brush);
    w.textOut(50, 60, QStringLiteral("Grüße €"));
    Metafile mf = w.finish();

    const EmfHeader& h = mf.header();
    EXPECT_EQ(h.nBytes, mf.bytes().size());
    uint32_t records = 0;
    forEachRecord(mf, [&](const EmfRecord&) { return ++records, true; });
    EXPECT_EQ(h.nRecords, records);
    EXPECT_EQ(h.nHandles, 3);  // the metafile itself, the pen and the brush
    EXPECT_EQ(h.frame.right, 21000);
    EXPECT_EQ(h.frame.bottom, 29700);
    EXPECT_EQ(h.device.cx, 794);
    EXPECT_EQ(h.device.cy, 1123);
    EXPECT_EQ(h.millimeters.cx, 210);
    EXPECT_EQ(mf.width(), 794);
    EXPECT_EQ(mf.height(), 1123);
    // Ink bounds cover the rectangle (inclusive) and the text.
    EXPECT_LE(h.bounds.left, 50);
    // The rectangle's right and bottom edges are exclusive, so its ink ends at 299 and 399; the
    // text at x 50 reaches further left than the rectangle.
    EXPECT_LE(h.bounds.top, 200 - 1);
    EXPECT_GE(h.bounds.right, 299);
    EXPECT_GE(h.bounds.bottom, 399);
}

TEST(MetafileWriter, EmptyPageHasEmptyBounds) {
    Metafile mf = MetafileWriter(1000, 1000).finish();
    // Left greater than right marks bounds with no ink; only the header and Eof records are
    // written.
    EXPECT_GT(mf.header().bounds.left, mf.header().bounds.right);
    EXPECT_EQ(mf.header().nRecords, 2u);
}

TEST(MetafileWriter, FreedHandlesAreReused) {
    MetafileWriter w = pixelPage();
    uint32_t a = w.createPen(0, 1, 0);
    uint32_t b = w.createPen(0, 1, 0);
    w.deleteObject(a);
    // A freed slot goes to the next object of any kind, not only to another pen.
    EXPECT_EQ(w.createBrush(0, 0), a);
    EXPECT_NE(a, b);
}

TEST(MetafileWriter, PensAndBrushesDoNotChangeTheFontTextIsMeasuredWith) {
    MetafileWriter w = pixelPage();
    LogFont f;
    f.height = -40;
    w.selectObject(w.createFont(f));
    const std::vector<int32_t> large = w.advances(QStringLiteral("WWW"));
    w.selectObject(w.createPen(0, 1, 0));
    w.selectObject(w.createBrush(0, 0));
    EXPECT_EQ(w.advances(QStringLiteral("WWW")), large);
}

TEST(MetafileWriter, DeletingHandleZeroBeforeAnyObjectIsHarmless) {
    MetafileWriter w = pixelPage();
    w.deleteObject(0);
    // Deleting 0 leaves the table alone, so the first pen still gets 1 and the count is that pen
    // plus the metafile's own slot.
    EXPECT_EQ(w.createPen(0, 1, 0), 1u);
    EXPECT_EQ(w.finish().header().nHandles, 2);
}

TEST(MetafileWriter, BoundsFollowTheMappingMode) {
    // 10000 hundredths of a millimetre is 100 mm; 254 dpi is 10 pixels per mm. One MM_LOMETRIC
    // unit of 0.1 mm is one pixel, so y = −300 lands 300 pixels down, with bottom 299 inclusive.
    MetafileWriter w(10000, 10000, 254);  // 10 cm at 100 pixels per cm
    w.setMapMode(MM_LOMETRIC);            // 0.1 mm, y up
    w.rectangle({100, -100, 200, -300});  // 1..2 cm across, 1..3 cm down
    Metafile mf = w.finish();
    EXPECT_NEAR(mf.header().bounds.left, 100, 1);
    EXPECT_NEAR(mf.header().bounds.top, 100, 1);
    EXPECT_NEAR(mf.header().bounds.right, 199, 1);
    EXPECT_NEAR(mf.header().bounds.bottom, 299, 1);
}

TEST(MetafileWriter, TextCarriesTheStringAndOneAdvancePerCharacter) {
    MetafileWriter w = pixelPage();
    LogFont f;
    f.height = -20;
    w.selectObject(w.createFont(f));
    w.textOut(10, 10, QStringLiteral("WiW"));
    Metafile mf = w.finish();
    bool found = false;
    forEachRecord(mf, [&](const EmfRecord& r) {
        auto run = textRun(r);
        if (!run) return true;
        found = true;
        EXPECT_EQ(toUtf16(*run), u"WiW");
        // The dword at offset 72 holds the offset of the advance array, which must hold 3 dwords.
        uint32_t offDx = r.u32(72);
        EXPECT_TRUE(r.fits(offDx, 3, 4));
        EXPECT_EQ(r.i32(offDx), r.i32(offDx + 8));      // both W alike
        EXPECT_GT(r.i32(offDx), 2 * r.i32(offDx + 4));  // W much wider than i
        // Returning false stops the walk at the first text record.
        return false;
    });
    EXPECT_TRUE(found);
}

TEST(MetafileWriter, RefusesAnEmptyFrame) {
    EXPECT_THROW(MetafileWriter(0, 100), Error);
}

}  // namespace
}  // namespace talvik
