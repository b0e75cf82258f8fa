/*
 * Checks the preview's pure arithmetic without any widget. It covers page and image sizes and the
 * fit zooms derived from PageMetrics, half-even rounding, the zoom limits and menu steps, how the
 * go-to-page box reads its text, and the thumbnail cell geometry. The zoom tests build PageMetrics
 * by hand, with paper sizes in tenths of a millimetre and factors in pixels per tenth, so each
 * expected value can be traced by hand.
 */
#include "preview/previewmath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

namespace talvik {
namespace {

// 96 / 254 pixels per tenth of a millimetre is 96 dpi: 2100 tenths give 793.7, which PageWidth
// gives as 794.
PageMetrics A4(bool landscape) {
    PageMetrics m;
    m.hasPrinter = true;
    m.paperWidthValue = landscape ? 2970 : 2100;
    m.paperLengthValue = landscape ? 2100 : 2970;
    m.xFactor = m.yFactor = 96.0 / 254.0;
    return m;
}

TEST(ZoomArithmetic, A4OnA96DpiScreenFitsAt46AndWidthAt89) {
    const PageMetrics m = A4(false);
    EXPECT_EQ(m.PageWidth(), 794);
    EXPECT_EQ(m.PageLength(), 1123);
    EXPECT_EQ(m.ImageWidth(100), 798);
    EXPECT_EQ(m.ImageHeight(100), 1127);
    // The fit takes the smaller of the two ratios scaled by 95. 548 / 1123 * 95 is about 46.4
    // against about 94.4 for the width, so the height decides and the result is 46.
    const int fit = m.FitZoom(789, 548);
    EXPECT_EQ(fit, 46);
    EXPECT_EQ(m.ImageWidth(fit), 369);
    EXPECT_EQ(m.ImageHeight(fit), 520);
    // CentredOffset halves the spare room: (789 - 369) / 2 = 210 and (548 - 520) / 2 = 14.
    EXPECT_EQ(CentredOffset(789, m.ImageWidth(fit)), 210);
    EXPECT_EQ(CentredOffset(548, m.ImageHeight(fit)), 14);
    // The width fit scales by 90 instead: 789 / 794 * 90 is about 89.4, giving 89.
    EXPECT_EQ(m.WidthZoom(789), 89);
}

TEST(ZoomArithmetic, WithoutPrinterLetterIsTakenAsPixels) {
    const PageMetrics m = PageMetrics::Unbound();
    EXPECT_EQ(m.ImageWidth(100), 220);   // round(215.9) + 4
    EXPECT_EQ(m.ImageHeight(100), 283);  // round(279.4) + 4
    // The width fit uses 95 without a printer object, 90 with one.
    EXPECT_EQ(m.WidthZoom(800), 352);  // round(800 / 215.9 * 95)
    // With a printer, 800 / 794 * 90 is about 90.7, so 91.
    EXPECT_EQ(A4(false).WidthZoom(800), 91);
}

TEST(ZoomArithmetic, LandscapePaperGivesAnImageWiderThanHigh) {
    const PageMetrics m = A4(true);
    EXPECT_GT(m.ImageWidth(46), m.ImageHeight(46));
    EXPECT_EQ(m.ImageWidth(100), 1127);
    EXPECT_EQ(m.ImageHeight(100), 798);
    EXPECT_EQ(m.FitZoom(789, 548), 66);  // min(round(789 / 1123 * 95), round(548 / 794 * 95))
}

TEST(ZoomArithmetic, ExactHalvesOfTheFitsRoundToEven) {
    // Letter at 120 dpi is 1020 pixels wide: 357 / 1020 * 90 is exactly 31.5.
    PageMetrics letter;
    letter.hasPrinter = true;
    letter.paperWidthValue = 2159;
    letter.paperLengthValue = 2794;
    letter.xFactor = letter.yFactor = 120.0 / 254.0;
    EXPECT_EQ(letter.PageWidth(), 1020);
    // 32 and not 31, because 32 is the even neighbour of the exact 31.5.
    EXPECT_EQ(letter.WidthZoom(357), 32);

    // Every fit is the whole number nearest to the exact ratio, an exact half going to the even one.
    for (int dpi : {72, 96, 120, 144}) {
        for (auto [w, l] : {std::pair{2159, 2794}, std::pair{2100, 2970}, std::pair{2970, 2100}}) {
            PageMetrics m;
            m.hasPrinter = true;
            m.paperWidthValue = w;
            m.paperLengthValue = l;
            m.xFactor = m.yFactor = dpi / 254.0;
            const int64_t pw = int64_t(m.PageWidth()), pl = int64_t(m.PageLength());
            for (int c = 1; c <= 1500; ++c) {
                // Checks in integers that num / den lies within one half of z, allowing an exact
                // half only when z is even. For 32130 / 1020 and z = 32, diff is -1020, equal to
                // den, and 32 is even, so it passes.
                auto nearest = [](int64_t num, int64_t den, int64_t z) {
                    const int64_t diff = 2 * (num - z * den);  // twice the distance, in units of 1/den
                    return std::abs(diff) < den || (std::abs(diff) == den && z % 2 == 0);
                };
                const int wz = m.WidthZoom(c);
                ASSERT_TRUE(nearest(int64_t(c) * 90, pw, wz))
                    << dpi << " dpi, " << w << ", " << c << " -> " << wz;
                const int fz = m.FitZoom(c, 2 * c);
                // The fit may come from either ratio, so a match with the width ratio or the
                // length ratio is accepted.
                ASSERT_TRUE(nearest(int64_t(c) * 95, pw, fz) || nearest(int64_t(2 * c) * 95, pl, fz))
                    << dpi << " dpi, " << w << ", " << c << " -> " << fz;
            }
        }
    }
}

TEST(ZoomArithmetic, HalvesRoundToEven) {
    EXPECT_EQ(roundHalfEven(0.5), 0);
    EXPECT_EQ(roundHalfEven(1.5), 2);
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    // Only an exact half goes to the even neighbour; anything above it rounds up.
    EXPECT_EQ(roundHalfEven(2.5000001), 3);
}

TEST(ZoomArithmetic, ZoomLimitsAreTwoAndTwoThousand) {
    EXPECT_FALSE(ZoomInRange(1));
    EXPECT_TRUE(ZoomInRange(2));
    EXPECT_TRUE(ZoomInRange(2000));
    // Both ends are inclusive.
    EXPECT_FALSE(ZoomInRange(2001));
}

TEST(ZoomArithmetic, PaperOfNoSizeIsNeverFitted) {
    PageMetrics m = A4(false);
    m.paperWidthValue = 0;
    // With a zero paper width the test expects both fits to fall outside 2 to 2000.
    EXPECT_FALSE(ZoomInRange(m.FitZoom(789, 548)));
    EXPECT_FALSE(ZoomInRange(m.WidthZoom(789)));
}

TEST(ZoomSteps, StepThroughTheMenusPercentages) {
    // Each case starts from zoom and moves by steps menu entries, with negative steps going down.
    const struct {
        int zoom, steps, result;
    } cases[] = {
        {100, 1, 110},
        {100, -1, 90},
        {100, 3, 130},
        {100, 0, 100},
        // A fitted zoom lies between two steps: the next one in the direction taken.
        {46, 1, 50},
        {89, 1, 90},
        {89, -1, 80},
        {55, -1, 50},
        // No step beyond the menu's ends; a zoom outside them comes back to the nearest end.
        {50, -1, 50},
        {46, -1, 46},
        {200, 1, 200},
        {190, 5, 200},
        {250, 1, 250},
        {250, -1, 200},
    };
    for (const auto& c : cases) EXPECT_EQ(StepZoom(c.zoom, c.steps), c.result) << c.zoom << " " << c.steps;
}

struct IntegerCase {
    const char* text;
    qint64 value;
};

class LeadingInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(LeadingInteger, ReadsLikeTheGotoBox) {
    EXPECT_EQ(ReadLeadingInteger(QString::fromUtf8(GetParam().text)), GetParam().value) << GetParam().text;
}

// Hex comes with a $ or 0x prefix. Leading blanks and one sign are skipped, and reading stops at
// the first other character. A blank after the sign gives 0. Twenty nines are expected back as
// 2147483648 in magnitude.
INSTANTIATE_TEST_SUITE_P(Texts, LeadingInteger,
                         ::testing::Values(IntegerCase{"", 0}, IntegerCase{"abc", 0}, IntegerCase{"7a", 7},
                                           IntegerCase{"0", 0}, IntegerCase{"$A", 10},
                                           IntegerCase{"$ff", 255}, IntegerCase{"0x1F", 31},
                                           IntegerCase{"0X10", 16}, IntegerCase{"  12", 12},
                                           IntegerCase{"\t3", 3}, IntegerCase{"-4", -4}, IntegerCase{"+5", 5},
                                           IntegerCase{"12 3", 12}, IntegerCase{"$", 0}, IntegerCase{"$G", 0},
                                           IntegerCase{"- 4", 0}, IntegerCase{"3.9", 3},
                                           IntegerCase{"99999999999999999999", 2147483648LL},
                                           IntegerCase{"-99999999999999999999", -2147483648LL}));

TEST(GotoPage, TextsThatAreNoPageSelectPageOne) {
    struct Case {
        const char* text;
        int pages;
        int page;
    };
    // A number above the page count, zero, a negative number or no number at all gives page 1. 7a
    // reads as 7 but falls back to 1 with only 6 pages.
    const Case cases[] = {{"abc", 12, 1}, {"7a", 12, 7}, {"7a", 6, 1},          {"0", 12, 1},
                          {"$A", 12, 10}, {"$A", 9, 1},  {"-3", 12, 1},         {"12", 12, 12},
                          {"13", 12, 1},  {"", 12, 1},   {"99999999999", 12, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(GotoPageNumber(QString::fromUtf8(c.text), c.pages), c.page) << c.text;
}

TEST(ThumbnailGeometry, A4PortraitInTheDesignedGrid) {
    // 215 matches the landscape formula with the sides swapped: 161 / 2100 * 2970 - 13 is about
    // 214.7.
    const ThumbGeometry g = ThumbGeometry::Compute(185, 13, 2100, 2970, false);
    EXPECT_EQ(g.columnWidth, 181);
    EXPECT_EQ(g.drawWidth, 161);
    EXPECT_EQ(g.drawHeight, 215);
    EXPECT_EQ(g.leftMargin, 10);
    EXPECT_EQ(g.topMargin, 0);
    // The page is drawn into (L + 10, T + 10, R - 30, B - 10) of a cell of column width x row height.
    EXPECT_EQ(g.columnWidth - 30 - g.leftMargin, 141);
    EXPECT_EQ(g.drawHeight - 20, 195);
}

TEST(ThumbnailGeometry, LandscapeTurnsTheUnturnedPaper) {
    // The paper is passed unturned, 2100 by 2970, and the flag alone turns it.
    const ThumbGeometry g = ThumbGeometry::Compute(185, 13, 2100, 2970, true);
    EXPECT_EQ(g.drawHeight, 101);  // round(161 / 2970 * 2100 - 13)
    EXPECT_LT(g.drawHeight, g.drawWidth);
}

}  // namespace
}  // namespace talvik
