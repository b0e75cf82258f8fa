/*
 * Plays metafiles built with MetafileWriter, some with records or header fields patched by hand,
 * into white QImages. The tests then check single pixels or the ink box against the GDI drawing
 * rules. Most tests build a page, select objects, draw one thing and call render from the
 * fixtures. The parameterised suites Clipping and Mapping run one body over many setup lambdas.
 * Text tests draw with the substitute faces from fonts.h, so they mostly compare renders with each
 * other instead of expecting exact glyph pixels.
 */
#include <gtest/gtest.h>

#include <QPainterPath>
#include <QRawFont>
#include <functional>

#include "platform/metafile/fonts.h"
#include "platform/metafile/records.h"
#include "tests/platform/metafile/fixtures.h"

namespace talvik {
namespace {

using namespace test;

constexpr uint32_t kNullPen = MetafileWriter::stock(8);
constexpr uint32_t kBlackBrush = MetafileWriter::stock(4);

// A solid red brush and the null pen fill shapes with no outline, so fills stop one pixel short of
// the right and bottom coordinates.
void redFill(MetafileWriter& w) {
    w.selectObject(w.createBrush(0, qRgb(255, 0, 0)));
    w.selectObject(kNullPen);
}

TEST(Player, RectangleLeavesRightAndBottomEdgesFree) {
    MetafileWriter w = pixelPage();
    w.selectObject(w.createBrush(0, qRgb(255, 0, 0)));  // the default pen is black, one pixel
    // The one-pixel black outline covers pixels 10..19 on each axis; coordinate 20 itself stays
    // white.
    w.rectangle({10, 10, 20, 20});
    QImage img = render(w.finish());
    EXPECT_EQ(at(img, 10, 10), kBlack);
    EXPECT_EQ(at(img, 19, 10), kBlack);
    EXPECT_EQ(at(img, 19, 19), kBlack);
    EXPECT_EQ(at(img, 10, 19), kBlack);
    EXPECT_EQ(at(img, 15, 15), kRed);
    EXPECT_EQ(at(img, 20, 15), kWhite);
    EXPECT_EQ(at(img, 15, 20), kWhite);
    EXPECT_EQ(ink(img), QRect(QPoint(10, 10), QPoint(19, 19)));
}

TEST(Player, RectangleWithoutPenFillsOnePixelLess) {
    MetafileWriter w = pixelPage();
    redFill(w);
    w.rectangle({10, 10, 20, 20});
    // With the null pen, the rectangle 10..20 inks only 10..18.
    EXPECT_EQ(ink(render(w.finish())), QRect(QPoint(10, 10), QPoint(18, 18)));
}

TEST(Player, LineLeavesOutItsLastPixel) {
    MetafileWriter w = pixelPage();
    w.moveTo(10, 50);
    w.lineTo(20, 50);
    // The end point is not drawn: a line from 10 to 20 inks 10..19.
    EXPECT_EQ(ink(render(w.finish())), QRect(QPoint(10, 50), QPoint(19, 50)));
}

TEST(Player, FrameFillsTheTarget) {
    MetafileWriter w = pixelPage();
    redFill(w);
    w.rectangle({10, 10, 21, 21});  // fills device pixels 10..19
    // The 200-pixel frame rendered into 400 pixels doubles every coordinate, so pixels 10..19
    // become 20..39.
    QImage img = render(w.finish(), 400, 400);
    EXPECT_EQ(ink(img), QRect(QPoint(20, 20), QPoint(39, 39)));
}

TEST(Player, NegativeTargetMirrorsThePage) {
    MetafileWriter w = pixelPage();
    redFill(w);
    w.rectangle({10, 10, 21, 21});
    Metafile mf = w.finish();
    QImage img(200, 200, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // A negative width maps x to 200 - x, so the span 10..20 becomes 180..190, which is pixels
    // 180..189.
    mf.drawStretched(p, QRectF(200, 0, -200, 200));
    p.end();
    EXPECT_EQ(ink(img), QRect(QPoint(180, 10), QPoint(189, 19)));
}

TEST(Player, PlacesByTheFrameNotByTheInk) {
    MetafileWriter w = pixelPage();
    redFill(w);
    w.rectangle({50, 50, 61, 61});
    std::vector<uint8_t> b = w.finishBytes();
    // Ink bounds that disagree with the frame must not move the picture.
    put32(b, 8, 0), put32(b, 12, 0), put32(b, 16, 10), put32(b, 20, 10);
    Metafile mf;
    mf.loadFromBytes(b);
    EXPECT_EQ(ink(render(mf)), QRect(QPoint(50, 50), QPoint(59, 59)));
}

// A clip and what it must leave: pixels inside are red, pixels outside white.
struct ClipCase {
    // The clip lambda runs after redFill and before the rectangle 0..190 is filled.
    const char* name;
    std::function<void(MetafileWriter&)> clip;
    QPoint inside, outside;
};

class Clipping : public ::testing::TestWithParam<ClipCase> {};

TEST_P(Clipping, HidesWhatLiesOutside) {
    MetafileWriter w = pixelPage();
    redFill(w);
    GetParam().clip(w);
    w.rectangle({0, 0, 190, 190});
    QImage img = render(w.finish());
    EXPECT_EQ(at(img, GetParam().inside.x(), GetParam().inside.y()), kRed);
    EXPECT_EQ(at(img, GetParam().outside.x(), GetParam().outside.y()), kWhite);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Clipping,
    ::testing::Values(ClipCase{"IntersectRect",
                               [](auto& w) {
                                   // The right and bottom edges of a clip rectangle are exclusive:
                                   // 49 is inside and 50 is outside.
                                   w.intersectClipRect({0, 0, 50, 50});
                               },
                               {49, 49},
                               {50, 50}},
                      ClipCase{"ExcludeRect",
                               [](auto& w) {
                                   w.excludeClipRect({20, 20, 40, 40});
                               },
                               {10, 10},
                               {30, 30}},
                      ClipCase{"TwoIntersections",
                               [](auto& w) {
                                   w.intersectClipRect({0, 0, 100, 100});
                                   // The two rectangles intersect to 50..100.
                                   w.intersectClipRect({50, 50, 150, 150});
                               },
                               {60, 60},
                               {40, 40}},
                      ClipCase{"RegionInDeviceUnits",
                               [](auto& w) {
                                   // A window of 1 onto a viewport of 4 makes a logical unit four
                                   // pixels wide. The region's 0..50 still stops at device pixel
                                   // 50, not 200.
                                   w.setMapMode(MM_ANISOTROPIC);
                                   w.setWindowExt(1, 1);
                                   w.setViewportExt(4,
                                                    4);  // device units, not logical ones, bound the region
                                   // Mode 5 copies the region over the current clip.
                                   w.selectClipRects({{0, 0, 50, 50}}, 5);
                                   w.setMapMode(MM_TEXT);
                               },
                               {49, 49},
                               {51, 51}},
                      ClipCase{"RegionOr",
                               [](auto& w) {
                                   w.selectClipRects({{0, 0, 10, 10}}, 5);
                                   // Mode 2 adds the second region to the first.
                                   w.selectClipRects({{100, 100, 120, 120}}, 2);
                               },
                               {110, 110},
                               {50, 50}},
                      ClipCase{"RegionDiff",
                               [](auto& w) {
                                   w.selectClipRects({{0, 0, 100, 100}}, 5);
                                   // Mode 4 takes away the left half 0..50, leaving x 50..100.
                                   w.selectClipRects({{0, 0, 50, 100}}, 4);
                               },
                               {60, 60},
                               {40, 40}},
                      ClipCase{"EmptyCopyRemovesTheClip",
                               [](auto& w) {
                                   w.intersectClipRect({0, 0, 10, 10});
                                   // Copying an empty region removes the earlier clip; (195, 195)
                                   // stays white only because the rectangle ends at 190.
                                   w.selectClipRects({}, 5);
                               },
                               {150, 150},
                               {195, 195}},
                      ClipCase{"StaysPutWhenTheWorldTransformChanges",
                               [](auto& w) {
                                   w.intersectClipRect({0, 0, 50, 50});
                                   // The clip was fixed in device space. The translation moves the
                                   // rectangle to -100..90 but leaves the clip in place, so (60,
                                   // 60) is covered by the rectangle yet clipped away.
                                   w.setWorldTransform(QTransform::fromTranslate(-100, -100));
                               },
                               {40, 40},
                               {60, 60}},
                      ClipCase{"UnderATurnedWorldTransform",
                               [](auto& w) {
                                   QTransform turn;
                                   turn.translate(100, 0);
                                   turn.rotate(90);  // (x, y) -> (100 - y, x)
                                   w.setWorldTransform(turn);
                                   // Under the turn, the clip rectangle lands on device x 50..100,
                                   // y 0..50; the transform is reset before the rectangle is
                                   // drawn.
                                   w.intersectClipRect({0, 0, 50, 50});
                                   w.setWorldTransform(QTransform());
                               },
                               {75, 25},
                               {25, 25}},
                      ClipCase{
                          "ManyExcludedRectangles",
                          [](auto& w) {
                              // Excludes 500 one-pixel cells at even coordinates, x 0..98 and y
                              // 0..18; (0, 0) is one of them, and (1, 1) lies between them.
                              for (int i = 0; i < 500; ++i)
                                  w.excludeClipRect({i % 50 * 2, i / 50 * 2, i % 50 * 2 + 1, i / 50 * 2 + 1});
                          },
                          {1, 1},
                          {0, 0}},
                      ClipCase{"SurvivesSaveAndRestore",
                               [](auto& w) {
                                   w.intersectClipRect({0, 0, 50, 50});
                                   w.saveDC();
                                   w.intersectClipRect({0, 0, 10, 10});
                                   // Restoring one level drops the 0..10 clip and brings back
                                   // 0..50.
                                   w.restoreDC(-1);
                               },
                               {40, 40},
                               {60, 60}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Player, RestoreDCUndoesObjectsAndClip) {
    struct Case {
        const char* name;
        int saves;
        int32_t restore;
        QRgb expected;
    };
    // After each save a blue brush and a 0..5 clip are selected. The first three restores go back
    // before every save. A restore of -5 after one save, and a restore of 0, are out of range, so
    // the blue brush and the clip stay.
    for (Case c : {Case{"relative", 1, -1, kRed}, Case{"absolute", 2, 1, kRed}, Case{"two back", 2, -2, kRed},
                   Case{"out of range", 1, -5, kBlue}, Case{"zero", 1, 0, kBlue}}) {
        MetafileWriter w = pixelPage();
        redFill(w);
        for (int i = 0; i < c.saves; ++i) {
            w.saveDC();
            w.selectObject(w.createBrush(0, qRgb(0, 0, 255)));
            w.intersectClipRect({0, 0, 5, 5});
        }
        w.restoreDC(c.restore);
        w.rectangle({0, 0, 101, 101});
        QImage img = render(w.finish());
        // When the restore is ignored, the 0..5 clip hides (50, 50).
        EXPECT_EQ(at(img, 50, 50), c.expected == kBlue ? kWhite : kRed) << c.name;  // the clip goes with it
        EXPECT_EQ(at(img, 2, 2), c.expected) << c.name;
    }
}

// The same red rectangle, device pixels (20, 30)..(120, 90), recorded in different mappings.
struct MappingCase {
    const char* name;
    std::function<void(MetafileWriter&)> setup;
    RectL rect;
};

class Mapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(Mapping, DrawsLikeDevicePixels) {
    // 254 dpi: ten pixels per millimetre, so the metric modes land on whole pixels.
    MetafileWriter w(2000, 2000, 254);
    // 2000 hundredths of a millimetre at 254 dpi make a 200-pixel page.
    redFill(w);
    GetParam().setup(w);
    w.rectangle(GetParam().rect);
    QImage img = render(w.finish());
    // With the null pen, the rectangle 20..120 by 30..90 fills 20..118 by 30..88.
    EXPECT_EQ(ink(img), QRect(QPoint(20, 30), QPoint(118, 88)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Mapping,
    ::testing::Values(
        MappingCase{"Text", [](auto&) {}, {20, 30, 120, 90}},
        MappingCase{"LoMetric", [](auto& w) { w.setMapMode(MM_LOMETRIC); }, {20, -30, 120, -90}},
        MappingCase{"HiMetric", [](auto& w) { w.setMapMode(MM_HIMETRIC); }, {200, -300, 1200, -900}},
        MappingCase{"Anisotropic",
                    [](auto& w) {
                        // A window of 1000 x 500 onto a viewport of 200 x 200 scales x by 0.2 and
                        // y by 0.4: 100..600 becomes 20..120 and 75..225 becomes 30..90.
                        w.setMapMode(MM_ANISOTROPIC);
                        w.setWindowExt(1000, 500);
                        w.setViewportExt(200, 200);
                    },
                    {100, 75, 600, 225}},
        MappingCase{"IsotropicKeepsTheAspect",
                    [](auto& w) {
                        // Isotropic mapping uses the smaller scale, 0.2, for both axes and keeps
                        // the viewport's sign on y: -150 becomes 30 and -450 becomes 90.
                        w.setMapMode(MM_ISOTROPIC);
                        w.setWindowExt(1000, 1000);
                        w.setViewportExt(200, -400);
                    },
                    {100, -150, 600, -450}},
        // Clip art sets the window first and a small viewport after it.
        MappingCase{"LargeWindowBeforeSmallViewport",
                    [](auto& w) {
                        // 1446 units map to 100 pixels and 1429 to 60, shifted by the viewport
                        // origin (20, 30), so the whole window lands on 20..120 by 30..90.
                        w.setMapMode(MM_ANISOTROPIC);
                        w.setWindowOrg(0, 0);
                        w.setWindowExt(1446, 1429);
                        w.setViewportOrg(20, 30);
                        w.setViewportExt(100, 60);
                    },
                    {0, 0, 1446, 1429}},
        MappingCase{"IsotropicWindowAfterViewport",
                    [](auto& w) {
                        // The extents are set in the other order and must give the same isotropic
                        // result.
                        w.setMapMode(MM_ISOTROPIC);
                        w.setViewportExt(200, -400);
                        w.setWindowExt(1000, 1000);
                    },
                    {100, -150, 600, -450}},
        MappingCase{"WindowExtentWithoutViewportExtentMapsOntoTheFrame",
                    [](auto& w) {
                        // With no viewport extent, the window maps onto the 200-pixel frame: x by
                        // 0.2 and y by 0.1, so 100..600 becomes 20..120 and 300..900 becomes
                        // 30..90.
                        w.setMapMode(MM_ANISOTROPIC);
                        w.setWindowExt(1000, 2000);
                    },
                    {100, 300, 600, 900}},
        MappingCase{"Origins",
                    [](auto& w) {
                        // Device = logical - window origin + viewport origin: 25 - 10 + 5 = 20 and
                        // 35 - 10 + 5 = 30.
                        w.setWindowOrg(10, 10);
                        w.setViewportOrg(5, 5);
                    },
                    {25, 35, 125, 95}},
        MappingCase{"WorldTransform",
                    [](auto& w) { w.setWorldTransform(QTransform(2, 0, 0, 2, 10, 10)); },
                    {5, 10, 55, 40}},
        MappingCase{"ModifyWorldTransform",
                    [](auto& w) {
                        // Mode 2 applies the translation before the scale: (5 + 5) * 2 = 20 and
                        // (10 + 5) * 2 = 30, the same result as 2x + 10 in the WorldTransform
                        // case.
                        w.setWorldTransform(QTransform::fromScale(2, 2));
                        w.modifyWorldTransform(QTransform::fromTranslate(5, 5), 2);
                    },
                    {5, 10, 55, 40}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Player, FillModeDecidesAboutTheHole) {
    for (uint32_t mode : {1u, 2u}) {
        MetafileWriter w = pixelPage();
        redFill(w);
        // The record below holds bounds, two polygons, eight points and counts 4 and 4, then the
        // squares 10..100 and 40..70. Under mode 1 the inner square is a hole; under mode 2 both
        // squares wind the same way, so it is filled.
        w.setPolyFillMode(mode);
        // Two squares, the same way round, in one polypolygon.
        w.record(emr::PolyPolygon, words({0,  0,  200, 200, 2,   8,   4,  4,    //
                                          10, 10, 100, 10,  100, 100, 10, 100,  //
                                          40, 40, 70,  40,  70,  70,  40, 70}));
        QImage img = render(w.finish());
        EXPECT_EQ(at(img, 20, 20), kRed);
        EXPECT_EQ(at(img, 55, 55), mode == 1 ? kWhite : kRed) << "fill mode " << mode;
    }
}

// ---- text ---------------------------------------------------------------------------------

MetafileWriter textPage(int32_t height = -20, int32_t escapement = 0, int32_t width = 0) {
    // Background mode 1 leaves the cell transparent, so only the glyphs ink.
    MetafileWriter w = pixelPage();
    LogFont f;
    f.height = height;
    f.escapement = escapement;
    f.width = width;
    w.selectObject(w.createFont(f));
    w.setBkMode(1);
    return w;
}

TEST(PlayerText, EachGlyphStartsAtTheSumOfTheAdvancesBeforeIt) {
    const QString text = QStringLiteral("iiiiWWWW");
    MetafileWriter run = textPage();
    run.textOut(10, 50, text, std::vector<int32_t>(8, 20));
    MetafileWriter single = textPage();
    // Each record draws one character at 10 + 20k with the same advance of 20.
    for (int k = 0; k < 8; ++k) single.textOut(10 + 20 * k, 50, text.mid(k, 1), {20});
    QImage a = render(run.finish()), b = render(single.finish());
    EXPECT_FALSE(ink(a).isEmpty());
    EXPECT_EQ(a, b);
    // The substitute font's own widths would have bunched the i's together.
    EXPECT_GT(ink(a).width(), 7 * 20);
}

TEST(PlayerText, AlignmentUsesTheSumOfTheAdvances) {
    struct Case {
        uint32_t align;
        int32_t x;
    };
    MetafileWriter left = textPage();
    left.textOut(90, 50, QStringLiteral("WWW"), {20, 20, 20});
    QImage expected = render(left.finish());
    // The advances sum to 60, so right alignment at 150 and centring at 120 both start the text at
    // 90, like the left-aligned page.
    for (Case c : {Case{2, 150}, Case{6, 120}}) {  // right, centre
        MetafileWriter w = textPage();
        w.setTextAlign(c.align);
        w.textOut(c.x, 50, QStringLiteral("WWW"), {20, 20, 20});
        EXPECT_EQ(render(w.finish()), expected) << "align " << c.align;
    }
}

TEST(PlayerText, VerticalAlignmentMovesTheBaseline) {
    auto inkOf = [](uint32_t align) {
        MetafileWriter w = textPage(-40);
        w.setTextAlign(align);
        w.textOut(20, 100, QStringLiteral("H"));
        return ink(render(w.finish()));
    };
    // Alignment 0 is top, 24 is baseline and 8 is bottom, each measured against the reference y of
    // 100.
    QRect top = inkOf(0), baseline = inkOf(24), bottom = inkOf(8);
    EXPECT_GT(top.top(), 100);              // top: the glyph hangs below the reference
    EXPECT_NEAR(baseline.bottom(), 99, 1);  // baseline: H stands on the reference line
    EXPECT_LT(bottom.bottom(), 99);         // bottom: the descent lies above the reference too
}

TEST(PlayerText, NegativeHeightIsTheEmPositiveTheCell) {
    auto heightOf = [](int32_t h) {
        MetafileWriter w = textPage(h);
        w.textOut(20, 20, QStringLiteral("H"));
        return ink(render(w.finish())).height();
    };
    // A height of -100 asks for a 100-pixel em and 100 for a 100-pixel cell, so the em request
    // draws larger by about the cell-to-em ratio.
    double em = heightOf(-100), cell = heightOf(100);
    double ratio = cellToEm(QStringLiteral("Arial"), 400, false);
    EXPECT_GT(ratio, 1.05);
    EXPECT_NEAR(em / cell, ratio, 0.03);
}

TEST(PlayerText, FontWidthStretchesTheGlyphs) {
    QRawFont raw = rawFont(QStringLiteral("Arial"), 400, false, 40);
    // The face's average width at height 40; asking for twice it should draw the W about twice as
    // wide as width 0 does.
    int32_t avg = int32_t(std::lround(raw.averageCharWidth()));
    auto widthOf = [](int32_t width) {
        MetafileWriter w = textPage(-40, 0, width);
        w.textOut(10, 20, QStringLiteral("W"), {20});
        return ink(render(w.finish())).width();
    };
    double plain = widthOf(0), doubled = widthOf(2 * avg);
    EXPECT_NEAR(doubled / plain, 2.0, 0.15);
}

TEST(PlayerText, EscapementTurnsTextCounterClockwise) {
    struct Case {
        const char* name;
        int mode;
        int32_t x, y, height, escapement;
    };
    // 254 dpi page: MM_HIMETRIC units are a tenth of a pixel, y up. The angle is logical, so
    // where y runs up the text reads upwards at 2700.
    for (Case c : {Case{"text", MM_TEXT, 100, 180, -20, 900},
                   Case{"himetric", MM_HIMETRIC, 1000, -1800, -200, 2700}}) {
        // 2000 hundredths of a millimetre at 254 dpi make 200 pixels; the HIMETRIC point (1000,
        // -1800) is pixel (100, 180), as in the MM_TEXT case.
        MetafileWriter w(2000, 2000, 254);
        w.setMapMode(c.mode);
        LogFont f;
        f.height = c.height;
        f.escapement = c.escapement;
        w.selectObject(w.createFont(f));
        w.setBkMode(1);
        w.setTextAlign(24);  // baseline
        w.textOut(c.x, c.y, QStringLiteral("WWWWW"));
        QRect r = ink(render(w.finish()));
        // Turned text is tall and narrow.
        EXPECT_GT(r.height(), 3 * r.width()) << c.name;
        EXPECT_LE(r.bottom(), 181) << c.name;  // it reads upwards from the reference point
        EXPECT_LT(r.top(), 120) << c.name;
        EXPECT_LE(r.right(), 101) << c.name;  // glyph tops point left
    }
}

// In the advanced graphics mode the glyphs turn by the font's orientation while the baseline keeps
// the escapement: here the baseline runs right and every W stands on its side.
TEST(PlayerText, AdvancedModeTurnsGlyphsByTheOrientation) {
    auto draw = [](uint32_t graphicsMode) {
        MetafileWriter w = textPage(-40);
        w.setTextAlign(24);  // baseline
        w.textOut(20, 120, QStringLiteral("WWW"), {40, 40, 40});
        std::vector<uint8_t> b = w.finishBytes();
        // Walks the records from the header's size at offset 4, stepping by each record's size
        // word. Offset 24 is the font's orientation in the font record and the graphics mode in
        // the text record.
        for (size_t at = get32(b, 4); at + 8 <= b.size(); at += get32(b, at + 4)) {
            if (get32(b, at) == emr::ExtCreateFontIndirectW) put32(b, at + 24, 900);  // lfOrientation
            if (get32(b, at) == emr::ExtTextOutW) put32(b, at + 24, graphicsMode);
        }
        Metafile mf;
        mf.loadFromBytes(b);
        return ink(render(mf));
    };
    // Mode 1 is compatible and mode 2 is advanced.
    const QRect compatible = draw(1), advanced = draw(2);
    EXPECT_GT(compatible.width(), compatible.height());  // orientation ignored: upright W's
    EXPECT_GT(advanced.height(), compatible.height());   // a W on its side is taller than wide
    // Each W turns about its origin on the baseline, so it lies above the baseline and left of
    // its origin; the origins still run right from the reference point: 20, 60, 100.
    EXPECT_LE(advanced.bottom(), 120);
    EXPECT_LT(advanced.left(), 20);
    // The last origin is at 100 and turned glyphs lie left of their origins, so the right edge
    // stays near 100.
    EXPECT_NEAR(advanced.right(), 100, 3);
}

TEST(PlayerText, OpaqueRectangleAndClipping) {
    MetafileWriter w = textPage(-40);
    w.setBkColor(qRgb(0, 0, 255));
    // The rectangle is 0..50 by 0..60: opaque fills it blue, and clipping cuts the 120-pixel run
    // at 49.
    w.textOut(10, 10, QStringLiteral("WWWW"), {30, 30, 30, 30}, 2 | 4,
              {0, 0, 50, 60});  // ETO_OPAQUE | ETO_CLIPPED
    QImage img = render(w.finish());
    EXPECT_EQ(at(img, 48, 58), kBlue);
    EXPECT_EQ(at(img, 50, 30), kWhite);
    QRect r = ink(img);
    EXPECT_EQ(r.right(), 49);  // nothing of the text beyond the clip
}

TEST(PlayerText, OpaqueBackgroundModeBoxesTheText) {
    MetafileWriter w = textPage(-40);
    // Mode 2 paints the background box. With one 40-pixel advance from x 10 the box spans 10..50,
    // so 45 is green and 55 is white.
    w.setBkMode(2);
    w.setBkColor(qRgb(0, 255, 0));
    w.textOut(10, 10, QStringLiteral("i"), {40});
    QImage img = render(w.finish());
    EXPECT_EQ(at(img, 45, 20), kGreen);
    EXPECT_EQ(at(img, 55, 20), kWhite);
}

TEST(PlayerText, SubstitutesMetricCompatibleFaces) {
    EXPECT_EQ(rawFont(QStringLiteral("Arial"), 400, false, 20).familyName(),
              QStringLiteral("Liberation Sans"));
    EXPECT_EQ(rawFont(QStringLiteral("Times New Roman"), 700, false, 20).familyName(),
              QStringLiteral("Liberation Serif"));
    EXPECT_EQ(rawFont(QStringLiteral("Courier New"), 400, true, 20).familyName(),
              QStringLiteral("Liberation Mono"));
}

// ---- the rest -----------------------------------------------------------------------------

TEST(Player, UnknownRecordsAndCommentsAreSkipped) {
    MetafileWriter w = pixelPage();
    redFill(w);
    // An unknown record type, an EMF+ comment and an empty gradient record must each be passed
    // over without disturbing the red rectangle after them.
    w.record(999, {1, 2, 3, 4});
    w.comment({'E', 'M', 'F', '+', 0, 0, 0, 0});
    w.record(emr::GradientFill, {});  // too short to draw anything
    w.rectangle({10, 10, 21, 21});
    EXPECT_EQ(ink(render(w.finish())), QRect(QPoint(10, 10), QPoint(19, 19)));
}

TEST(Player, BlitsWithoutASourcePaintWithBrushOrConstant) {
    struct Case {
        uint32_t rop;
        QRgb expected;
    };
    // 0x00F00021 paints with the brush, 0x00000042 paints black and 0x00AA0029 keeps the
    // destination.
    for (Case c : {Case{0x00F00021, kRed}, Case{0x00000042, kBlack}, Case{0x00AA0029, kWhite}}) {
        MetafileWriter w = pixelPage();
        redFill(w);
        // Bounds, then destination 10,10 sized 50 x 50, the raster operation and source 0,0,
        // followed by an identity transform as floats. The covered area is 10..59, so (70, 70)
        // stays white.
        std::vector<uint8_t> p = words({0, 0, 99, 99, 10, 10, 50, 50, c.rop, 0, 0});
        for (float f : {1.f, 0.f, 0.f, 1.f, 0.f, 0.f}) {
            uint32_t u;
            std::memcpy(&u, &f, 4);
            append32(p, u);
        }
        for (int i = 0; i < 6; ++i) append32(p, 0);  // background, usage, no bitmap
        w.record(emr::BitBlt, p);
        QImage img = render(w.finish());
        EXPECT_EQ(at(img, 30, 30), c.expected) << std::hex << c.rop;
        EXPECT_EQ(at(img, 70, 70), kWhite);
    }
}

TEST(Player, LeavesThePainterAsItWas) {
    MetafileWriter w = pixelPage();
    w.selectObject(w.createPen(0, 5, qRgb(0, 0, 255)));
    w.setWorldTransform(QTransform::fromScale(3, 3));
    w.intersectClipRect({0, 0, 10, 10});
    w.rectangle({0, 0, 50, 50});
    Metafile mf = w.finish();

    QImage img(100, 100, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.translate(7, 9);
    p.setPen(QPen(Qt::green, 3));
    p.setBrush(Qt::yellow);
    p.setClipRect(QRect(0, 0, 60, 60));
    p.setRenderHint(QPainter::Antialiasing, true);
    // The page sets its own pen, transform and clip; after playing, the painter's state must match
    // what is captured here.
    const QTransform t = p.transform();
    const QPainterPath clip = p.clipPath();
    mf.drawStretched(p, QRectF(0, 0, 50, 50));
    EXPECT_EQ(p.transform(), t);
    EXPECT_EQ(p.pen(), QPen(Qt::green, 3));
    EXPECT_EQ(p.brush(), QBrush(Qt::yellow));
    EXPECT_EQ(p.clipPath(), clip);
    EXPECT_TRUE(p.testRenderHint(QPainter::Antialiasing));
}

TEST(Player, ClipsUnderATurnedPainter) {
    MetafileWriter w = pixelPage();
    redFill(w);
    w.intersectClipRect({0, 0, 50, 50});
    // Mode 1 intersects the region with the earlier 0..50 clip, leaving 0..40.
    w.selectClipRects({{0, 0, 40, 40}}, 1);
    w.rectangle({0, 0, 201, 201});
    Metafile mf = w.finish();
    QImage img(200, 200, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.translate(200, 200);
    p.rotate(180);
    // The turned painter maps page (x, y) to (200 - x, 200 - y). Page (10, 10) shows at (190,
    // 190), the clipped page point (45, 45) at (155, 155), and page (190, 190) at (10, 10).
    mf.drawStretched(p, QRectF(0, 0, 200, 200));
    p.end();
    EXPECT_EQ(at(img, 190, 190), kRed);
    EXPECT_EQ(at(img, 155, 155), kWhite);
    EXPECT_EQ(at(img, 10, 10), kWhite);
}

TEST(Player, KeepsTheCallersClip) {
    MetafileWriter w = pixelPage();
    redFill(w);
    w.intersectClipRect({0, 0, 150, 150});
    w.rectangle({0, 0, 201, 201});
    Metafile mf = w.finish();
    QImage img(200, 200, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // The caller allows only x 100..200, and the page allows only 0..150.
    p.setClipRect(QRect(100, 0, 100, 200));
    mf.drawStretched(p, QRectF(0, 0, 200, 200));
    p.end();
    EXPECT_EQ(at(img, 50, 50), kWhite);    // the caller's clip
    EXPECT_EQ(at(img, 120, 120), kRed);    // both clips let it through
    EXPECT_EQ(at(img, 160, 160), kWhite);  // the page's own clip
}

// A horizontal line drawn at 100 % and at 400 %: cosmetic pens stay one pixel, geometric ones grow.
TEST(Player, CosmeticPensStayOnePixelGeometricPensScale) {
    struct Case {
        const char* name;
        int32_t width;
        int zoom;
        int expectedRows;
    };
    // Width 0 is cosmetic. Width 3 is geometric and scales with the zoom: 3 rows at 100 % and 12
    // at 400 %.
    for (Case c : {Case{"cosmetic 100", 0, 1, 1}, Case{"cosmetic 400", 0, 4, 1},
                   Case{"geometric 100", 3, 1, 3}, Case{"geometric 400", 3, 4, 12}}) {
        MetafileWriter w = pixelPage(50);
        w.selectObject(w.createPen(0, c.width, qRgb(0, 0, 0)));
        w.moveTo(5, 20);
        w.lineTo(45, 20);
        QImage img = render(w.finish(), 50 * c.zoom, 50 * c.zoom);
        EXPECT_EQ(ink(img).height(), c.expectedRows) << c.name;
    }
}

TEST(Player, RasterOperationsCombineWithTheDestination) {
    // A 2 x 1 bitmap, black and white, over a red ground.
    QImage bw(2, 1, QImage::Format_RGB32);
    bw.setPixel(0, 0, qRgb(0, 0, 0));
    bw.setPixel(1, 0, qRgb(255, 255, 255));
    struct Case {
        const char* name;
        uint32_t rop;
        QRgb left, right;
    };
    // Black and white source pixels over a red ground: SRCAND keeps red under white, SRCPAINT
    // keeps red under black, and SRCINVERT turns red xor white into cyan. Row 30 lies below the
    // 20-row image, so it stays red.
    for (Case c : {Case{"SRCCOPY", 0x00CC0020, kBlack, kWhite}, Case{"SRCAND", 0x008800C6, kBlack, kRed},
                   Case{"SRCPAINT", 0x00EE0086, kRed, kWhite}, Case{"SRCINVERT", 0x00660046, kRed, 0x00FFFF},
                   Case{"NOTSRCCOPY", 0x00330008, kWhite, kBlack}}) {
        MetafileWriter w = pixelPage(40);
        w.selectObject(w.createBrush(0, qRgb(255, 0, 0)));
        w.selectObject(MetafileWriter::stock(8));
        w.rectangle({0, 0, 41, 41});
        w.setStretchBltMode(3);
        // The 2 x 1 bitmap stretched to 40 x 20 puts black on x 0..19 and white on x 20..39.
        w.image({0, 0, 40, 20}, bw, c.rop);
        QImage img = render(w.finish());
        EXPECT_EQ(at(img, 10, 10), c.left) << c.name;
        EXPECT_EQ(at(img, 30, 10), c.right) << c.name;
        EXPECT_EQ(at(img, 30, 30), kRed) << c.name;
    }
}

TEST(Player, PathsStrokeFillAndClip) {
    MetafileWriter w = pixelPage();
    w.selectObject(w.createBrush(0, qRgb(255, 0, 0)));
    w.selectObject(MetafileWriter::stock(8));
    // The moves and lines up to EndPath build a path and are not drawn.
    w.record(emr::BeginPath, {});
    w.moveTo(10, 10);
    w.lineTo(100, 10);
    w.lineTo(100, 100);
    w.lineTo(10, 100);
    w.record(emr::CloseFigure, {});
    w.record(emr::EndPath, {});
    // The closed square 10..100 becomes the clip, so the full-page rectangle shows only inside it.
    w.record(emr::SelectClipPath, words({5}));  // RGN_COPY
    w.rectangle({0, 0, 201, 201});
    QImage img = render(w.finish());
    EXPECT_EQ(at(img, 50, 50), kRed);
    EXPECT_EQ(at(img, 150, 150), kWhite);
    EXPECT_EQ(at(img, 5, 5), kWhite);
}

TEST(Player, PieFollowsTheArcDirection) {
    for (bool clockwise : {false, true}) {
        MetafileWriter w = pixelPage();
        w.selectObject(w.createBrush(0, qRgb(255, 0, 0)));
        w.selectObject(MetafileWriter::stock(8));
        // Arc direction 2 is clockwise. The default, counter-clockwise, runs from the right point
        // up to the top point through the upper-right quarter.
        if (clockwise) w.record(emr::SetArcDirection, words({2}));
        // From the right-hand point to the top point of the circle.
        w.record(emr::Pie, words({0, 0, 100, 100, 100, 50, 50, 0}));
        QImage img = render(w.finish());
        // Clockwise, the pie goes the long way through the bottom and the left, leaving the
        // upper-right quarter white.
        EXPECT_EQ(at(img, 75, 25), clockwise ? kWhite : kRed) << clockwise;
        EXPECT_EQ(at(img, 25, 75), clockwise ? kRed : kWhite) << clockwise;
    }
}

// The same euro sign written by the three text records must look the same.
TEST(PlayerText, AnsiAndSmallTextRecordsDrawLikeWideOnes) {
    auto page = [](const std::function<void(MetafileWriter&)>& write) {
        MetafileWriter w = textPage(-40);
        write(w);
        return render(w.finish());
    };
    QImage wide = page([](MetafileWriter& w) { w.textOut(20, 20, QStringLiteral("a€"), {30, 30}); });
    // EXTTEXTOUTA: the EMRTEXT after bounds, graphics mode and scales; string at 76, advances at 80.
    QImage ansi = page([](MetafileWriter& w) {
        // Bounds, graphics mode and scales come first. Then follow the reference 20,20, two
        // characters, the string offset 76, no options, an empty rectangle and the advances at
        // offset 80.
        std::vector<uint8_t> p =
            words({0, 0, 0, 0, 1, 0x3F800000, 0x3F800000, 20, 20, 2, 76, 0, 0, 0, 0, 0, 80});
        p.push_back('a');
        p.push_back(0x80);  // the euro sign in Windows-1252
        // Two padding bytes after the two characters bring the advances to offset 80.
        p.push_back(0), p.push_back(0);
        for (uint8_t b : words({30, 30})) p.push_back(b);
        w.record(emr::ExtTextOutA, p);
    });
    // SMALLTEXTOUT without a rectangle and with 16-bit characters.
    QImage small = page([](MetafileWriter& w) {
        // The reference point 20,20, two characters, the options word, the graphics mode and the
        // scales, followed by the characters.
        std::vector<uint8_t> p = words({20, 20, 2, 0x100, 1, 0x3F800000, 0x3F800000});
        for (char16_t c : u"a€") p.push_back(uint8_t(c)), p.push_back(uint8_t(c >> 8));
        // u"a€" ends in a zero char16_t; dropping its two bytes leaves just the two characters.
        p.resize(p.size() - 2);
        w.record(emr::SmallTextOut, p);
    });
    EXPECT_FALSE(ink(wide).isEmpty());
    EXPECT_EQ(ansi, wide);
    // Without advances the face's own widths apply; the first glyph is placed the same way.
    EXPECT_EQ(ink(small).left(), ink(wide).left());
    EXPECT_EQ(ink(small).top(), ink(wide).top());
}

// A drawing recorded far from the origin: the frame, not the point (0, 0), is what fills the
// target. 78.75 x 61.25 mm at (23.13, -222.19) mm, drawn in MM_HIMETRIC (y up) on a 254 dpi device.
TEST(Player, FrameFarFromTheOriginFillsTheTarget) {
    MetafileWriter w(7875, 6125, 254);
    redFill(w);
    w.setMapMode(MM_HIMETRIC);
    w.rectangle({2313 + 1000, 16094 + 1000, 10188 - 1000, 22219 - 1000});
    std::vector<uint8_t> b = w.finishBytes();
    // The frame becomes x 23.13..101.88 mm and y -222.19..-160.94 mm. MM_HIMETRIC turns logical y
    // negative, so the rectangle sits 10 mm inside each side of the frame.
    put32(b, 24, 2313), put32(b, 28, uint32_t(-22219)), put32(b, 32, 10188), put32(b, 36, uint32_t(-16094));
    Metafile mf;
    mf.loadFromBytes(b);
    // 788 x 613 pixels for 78.75 x 61.25 mm is about ten pixels per millimetre.
    QImage img = render(mf, 788, 613);
    // 10 mm in from every side: 100 pixels at this size.
    EXPECT_EQ(ink(img), QRect(QPoint(100, 100), QPoint(686, 511)));
}

// Selects a pen made by EXTCREATEPEN with a solid brush of color (and user dashes).
void selectExtPen(MetafileWriter& w, uint32_t style, uint32_t width, QRgb color,
                  std::vector<uint32_t> dashes = {}) {
    // Creating and then deleting a pen frees an object index that the hand-made record can reuse.
    const uint32_t pen = w.createPen(0, 1, 0);  // a slot of the object table to fill
    w.deleteObject(pen);
    // The payload holds the pen index and four zero offsets and sizes (no bitmap). Then come
    // style, width, brush style 0, the colour as a COLORREF with red in the low byte, hatch 0, and
    // the dash count followed by the dashes.
    std::vector<uint8_t> payload =
        words({pen, 0, 0, 0, 0, style, width, 0,
               uint32_t(qBlue(color)) << 16 | uint32_t(qGreen(color)) << 8 | uint32_t(qRed(color)), 0,
               uint32_t(dashes.size())});
    for (uint32_t d : dashes) append32(payload, d);
    // Record type 95 is the EXTCREATEPEN record.
    w.record(95, payload);
    w.selectObject(pen);
}

constexpr uint32_t kGeometric = 0x10000;

// Ends and corners of wide geometric pens, in device pixels: a 10-pixel pen from (50, 100) to
// (150, 100) and on to (150, 150).
TEST(Player, GeometricPenEndsAndJoins) {
    struct Case {
        const char* name;
        uint32_t style;
        QRect expected;
    };
    // The half width is 5. Square and round caps extend the start to 45, while a flat cap ends at
    // 50. The downward segment at x 150 reaches 155 on the right in every case, and at the bottom
    // only the flat cap stops at 150.
    for (Case c : {Case{"flat cap", kGeometric | 0x200 | 0x1000, QRect(QPoint(50, 95), QPoint(155, 150))},
                   Case{"square cap", kGeometric | 0x100 | 0x1000, QRect(QPoint(45, 95), QPoint(155, 155))},
                   Case{"round cap", kGeometric | 0x000 | 0x1000, QRect(QPoint(45, 95), QPoint(155, 155))}}) {
        MetafileWriter w = pixelPage();
        selectExtPen(w, c.style, 10, qRgb(0, 0, 0));
        w.moveTo(50, 100);
        w.lineTo(150, 100);
        w.lineTo(150, 150);
        QRect r = ink(render(w.finish()));
        EXPECT_NEAR(r.left(), c.expected.left(), 1) << c.name;
        EXPECT_NEAR(r.top(), c.expected.top(), 1) << c.name;
        EXPECT_NEAR(r.right(), c.expected.right(), 1) << c.name;
        EXPECT_NEAR(r.bottom(), c.expected.bottom(), 1) << c.name;
    }
    // A round cap leaves the corners of its square free.
    MetafileWriter w = pixelPage();
    selectExtPen(w, kGeometric | 0x000, 20, qRgb(0, 0, 0));
    w.moveTo(50, 100);
    w.lineTo(150, 100);
    QImage img = render(w.finish());
    // With width 20, the round cap is a circle of radius 10 about (50, 100). (42, 92) lies about
    // 11.3 away, outside it, while (45, 100) lies inside.
    EXPECT_EQ(at(img, 42, 92), kWhite);
    EXPECT_EQ(at(img, 45, 100), kBlack);
}

// TA_UPDATECP: text starts at the current position, which moves past it, so two records written
// one after the other read as one.
TEST(PlayerText, UpdateCurrentPositionChainsRecords) {
    MetafileWriter one = textPage();
    one.textOut(30, 50, QStringLiteral("WWWW"), {20, 20, 20, 20});
    MetafileWriter two = textPage();
    two.setTextAlign(1);  // TA_UPDATECP
    two.moveTo(30, 50);
    two.textOut(500, 500, QStringLiteral("WW"), {20, 20});  // the reference point is ignored
    two.textOut(0, 0, QStringLiteral("WW"), {20, 20});
    // The first record ends at 30 + 40 = 70, and the second starts there, as the third and fourth
    // W do on the one-record page.
    EXPECT_EQ(render(two.finish()), render(one.finish()));
}

// A geometric pen thinner than an output pixel is drawn one pixel wide, and its dashes, logical
// lengths, shrink with the picture instead of becoming pixels.
TEST(Player, ThinGeometricPenKeepsItsDashesToScale) {
    // 2000 x 200 pixels at 96 dpi rendered into 100 x 10 is one twentieth scale: the 12-unit pen
    // becomes 0.6 pixel and the 60-unit dashes 3 pixels.
    MetafileWriter w(2000 * 2540 / 96, 200 * 2540 / 96, 96);
    selectExtPen(w, kGeometric | 0x200 | 7, 12, qRgb(0, 0, 0), {60, 60});  // flat caps, user style
    w.moveTo(0, 100);
    w.lineTo(2000, 100);
    QImage img = render(w.finish(), 100, 10);
    int runs = 0;
    // Counts each change from white to ink along row 5, one per dash.
    for (int x = 1; x < 100; ++x) runs += at(img, x, 5) != kWhite && at(img, x - 1, 5) == kWhite;
    EXPECT_GE(runs, 12);  // 3-pixel dashes with 3-pixel gaps
}

TEST(Player, CosmeticDashesLeaveGaps) {
    struct Case {
        uint32_t style;
        bool gaps;
    };
    // Style 0 is solid and inks all 100 pixels; dashed style 1 and dotted style 2 ink fewer than
    // 90 but more than 20.
    for (Case c : {Case{0, false}, Case{1, true}, Case{2, true}}) {
        MetafileWriter w = pixelPage();
        w.selectObject(w.createPen(c.style, 0, qRgb(0, 0, 0)));
        w.moveTo(0, 10);
        w.lineTo(100, 10);
        QImage img = render(w.finish());
        int inked = 0;
        for (int x = 0; x < 100; ++x) inked += at(img, x, 10) == kBlack;
        EXPECT_EQ(inked < 90, c.gaps) << "style " << c.style << " inked " << inked;
        EXPECT_GT(inked, 20);
    }
}

TEST(Player, InsideFramePenStaysInsideTheBox) {
    for (uint32_t style : {0u, 6u}) {
        MetafileWriter w = pixelPage();
        w.selectObject(w.createPen(style, 10, qRgb(0, 0, 0)));
        w.selectObject(MetafileWriter::stock(5));  // hollow
        // A 10-pixel inside-frame pen keeps its outer edge on 50..99; a centred pen reaches half
        // its width outside.
        w.rectangle({50, 50, 100, 100});
        QRect r = ink(render(w.finish()));
        if (style == 6)
            EXPECT_EQ(r, QRect(QPoint(50, 50), QPoint(99, 99)));
        else
            EXPECT_LT(r.left(), 50);  // a centred wide pen spills out
    }
}

TEST(Player, GradientFillRunsFromVertexToVertex) {
    // The record below holds bounds, two vertices, one rectangle and horizontal mode 0. The vertex
    // at (0, 0) is full red, the vertex at (100, 100) is full blue, and the last pair names
    // vertices 0 and 1.
    MetafileWriter w = pixelPage();
    // Bounds, two vertices, one rectangle, horizontal; TRIVERTEX colours are 16-bit values packed
    // two to a word (red and green, then blue and alpha).
    w.record(emr::GradientFill, words({0, 0, 99, 99, 2, 1, 0,     //
                                       0, 0, 0x0000FF00u, 0,      //
                                       100, 100, 0, 0x0000FF00u,  //
                                       0, 1}));
    w.record(4242, {});
    QImage img = render(w.finish());
    QRgb left = at(img, 2, 50), right = at(img, 97, 50);
    EXPECT_GT(qRed(left), 230);
    EXPECT_LT(qBlue(left), 25);
    EXPECT_GT(qBlue(right), 230);
    EXPECT_LT(qRed(right), 25);
    // (150, 150) lies outside the gradient's 0..100 rectangle.
    EXPECT_EQ(at(img, 150, 150), kWhite);
}

}  // namespace
}  // namespace talvik
