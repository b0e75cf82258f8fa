/*
 * Checks decodeDib on tiny 2 x 2 bitmaps of each bit depth and compression, both by decoding them
 * directly and by drawing them stretched through a metafile page. Each case pairs an info header,
 * built by infoHeader with palette quads added by withPalette, with raw bits and the four corner
 * colours they must give. The direct test reads the four pixels; the drawn test samples the
 * quarter points of the rendered page, each of which falls inside one stretched source pixel.
 * Further tests cover an embedded PNG, images written by the writer, headers or bit buffers that
 * must be refused, and clipping of run-length runs.
 */
#include "platform/metafile/dib.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include "tests/platform/metafile/fixtures.h"

namespace talvik {
namespace {

using namespace test;

// A 2 x 2 bitmap: top-left, top-right, bottom-left, bottom-right.
struct Corners {
    QRgb tl, tr, bl, br;
};

// Builds the 40-byte info header: size, width, height, one plane, bit count, compression, then
// image size, two resolutions, colours used (the colours argument) and colours important.
std::vector<uint8_t> infoHeader(int32_t w, int32_t h, uint16_t bpp, uint32_t compression,
                                uint32_t colours = 0) {
    std::vector<uint8_t> b;
    append32(b, 40);
    append32(b, uint32_t(w));
    append32(b, uint32_t(h));
    b.push_back(1), b.push_back(0);
    b.push_back(uint8_t(bpp)), b.push_back(0);
    append32(b, compression);
    for (uint32_t v : {0u, 0u, 0u, colours, 0u}) append32(b, v);
    return b;
}

// Palette quads are stored blue, green, red, then a zero byte.
void quad(std::vector<uint8_t>& b, QRgb c) {
    b.push_back(uint8_t(qBlue(c))), b.push_back(uint8_t(qGreen(c))), b.push_back(uint8_t(qRed(c))),
        b.push_back(0);
}

struct DibCase {
    const char* name;
    std::vector<uint8_t> bmi;
    std::vector<uint8_t> bits;
    Corners expected;
};

std::vector<uint8_t> withPalette(std::vector<uint8_t> header, std::initializer_list<QRgb> colours) {
    for (QRgb c : colours) quad(header, c);
    return header;
}

const QRgb R = qRgb(255, 0, 0), G = qRgb(0, 255, 0), B = qRgb(0, 0, 255), K = qRgb(0, 0, 0),
           W = qRgb(255, 255, 255);

std::vector<DibCase> cases() {
    std::vector<DibCase> v;
    // Rows are stored bottom-up and padded to four bytes unless the height is negative.
    v.push_back({"OneBit",
                 withPalette(infoHeader(2, 2, 1, 0), {R, B}),
                 {0x80, 0, 0, 0, 0x40, 0, 0, 0},
                 {R, B, B, R}});
    // With a zero colour count, a 4-bit bitmap reads its palette of up to 16 entries; bottom byte
    // 0x23 gives indices 2, 3 (B, K), top byte 0x01 gives 0, 1 (R, G).
    v.push_back({"FourBit",
                 withPalette(infoHeader(2, 2, 4, 0), {R, G, B, K}),
                 {0x23, 0, 0, 0, 0x01, 0, 0, 0},
                 {R, G, B, K}});
    // A colour count of 4 makes the palette four entries long instead of 256.
    v.push_back({"EightBit",
                 withPalette(infoHeader(2, 2, 8, 0, 4), {R, G, B, K}),
                 {2, 3, 0, 0, 0, 1, 0, 0},
                 {R, G, B, K}});
    // Each pixel is a little-endian 15-bit value: bottom row 0x001F is blue and 0x0000 black, top
    // row 0x7C00 red and 0x03E0 green.
    v.push_back({"SixteenBit555",
                 infoHeader(2, 2, 16, 0),
                 {0x1F, 0x00, 0x00, 0x00, 0x00, 0x7C, 0xE0, 0x03},
                 {R, G, B, K}});
    {
        // Compression 3 takes the red, green and blue masks stored after the header, here 5-6-5.
        auto h = infoHeader(2, 2, 16, 3);
        for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) append32(h, m);
        v.push_back(
            {"SixteenBitFields565", h, {0x1F, 0x00, 0x00, 0x00, 0x00, 0xF8, 0xE0, 0x07}, {R, G, B, K}});
    }
    // Rows of two 3-byte pixels in blue, green, red order, padded from 6 to 8 bytes; the bottom
    // row comes first.
    v.push_back({"TwentyFourBit",
                 infoHeader(2, 2, 24, 0),
                 {255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0},
                 {R, G, B, K}});
    // A negative height stores the top row first, so R, G lead.
    v.push_back({"TwentyFourBitTopDown",
                 infoHeader(2, -2, 24, 0),
                 {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0},
                 {R, G, B, K}});
    // Alpha 0 everywhere: opaque, as GDI draws it.
    v.push_back({"ThirtyTwoBitAlphaZero",
                 infoHeader(2, 2, 32, 0),
                 {255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0},
                 {R, G, B, W}});
    // Pairs are a count and a palette index; 0, 0 ends a line and 0, 1 ends the bitmap.
    v.push_back({"Rle8",
                 withPalette(infoHeader(2, 2, 8, 1, 4), {R, G, B, K}),
                 {1, 2, 1, 3, 0, 0, 2, 0, 0, 0, 0, 1},  // bottom row 2, 3; top row a run of 0
                 {R, R, B, K}});
    // A run of 4-bit pixels alternates the two nibbles of its byte, so 2, 0x23 gives B, K.
    v.push_back({"Rle4",
                 withPalette(infoHeader(2, 2, 4, 2), {R, G, B, K}),
                 {2, 0x23, 0, 0, 2, 0x01, 0, 1},
                 {R, G, B, K}});
    return v;
}

class Dib : public ::testing::TestWithParam<DibCase> {};

// The colours are masked to 24 bits because at compares without alpha.
void expectCorners(const QImage& img, const Corners& c, const char* name, int w, int h) {
    EXPECT_EQ(at(img, w / 4, h / 4), c.tl & 0xFFFFFF) << name;
    EXPECT_EQ(at(img, 3 * w / 4, h / 4), c.tr & 0xFFFFFF) << name;
    EXPECT_EQ(at(img, w / 4, 3 * h / 4), c.bl & 0xFFFFFF) << name;
    EXPECT_EQ(at(img, 3 * w / 4, 3 * h / 4), c.br & 0xFFFFFF) << name;
}

// Every decoded pixel must be opaque, hence the alpha byte is set on each expected colour.
TEST_P(Dib, DecodesToTheRightColours) {
    const DibCase& c = GetParam();
    QImage img = decodeDib(c.bmi.data(), c.bmi.size(), c.bits.data(), c.bits.size());
    ASSERT_FALSE(img.isNull());
    ASSERT_EQ(img.size(), QSize(2, 2));
    EXPECT_EQ(img.pixel(0, 0), c.expected.tl | 0xFF000000u);
    EXPECT_EQ(img.pixel(1, 0), c.expected.tr | 0xFF000000u);
    EXPECT_EQ(img.pixel(0, 1), c.expected.bl | 0xFF000000u);
    EXPECT_EQ(img.pixel(1, 1), c.expected.br | 0xFF000000u);
}

TEST_P(Dib, DrawsStretchedThroughTheMetafile) {
    const DibCase& c = GetParam();
    MetafileWriter w = pixelPage();
    w.setStretchBltMode(3);  // COLORONCOLOR
    w.stretchDIBits({0, 0, 100, 100}, 2, 2, c.bmi, c.bits);
    QImage img = render(w.finish());
    expectCorners(img, c.expected, c.name, 100, 100);
    // A point outside the 100 x 100 destination rectangle stays white.
    EXPECT_EQ(at(img, 150, 150), kWhite);
}

INSTANTIATE_TEST_SUITE_P(Depths, Dib, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Dib, EmbeddedPng) {
    QImage src(2, 2, QImage::Format_RGB32);
    src.setPixel(0, 0, R), src.setPixel(1, 0, G), src.setPixel(0, 1, B), src.setPixel(1, 1, K);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    src.save(&buf, "PNG");
    // Bit count 0 with compression 5 makes the bits a whole PNG file.
    auto h = infoHeader(2, 2, 0, 5);
    std::vector<uint8_t> bits(png.begin(), png.end());
    QImage img = decodeDib(h.data(), h.size(), bits.data(), bits.size());
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.pixel(1, 0), G | 0xFF000000u);
    EXPECT_EQ(img.pixel(0, 1), B | 0xFF000000u);
}

// 3 x 2 stretched to 30 x 20 gives each source pixel a 10 x 10 block: 5, 5 lies in pixel 0, 0
// (red) and 25, 15 in pixel 2, 1 (blue).
TEST(Dib, WriterImagesRoundTrip) {
    QImage src(3, 2, QImage::Format_RGB32);
    src.fill(Qt::white);
    src.setPixel(0, 0, R), src.setPixel(2, 1, B);
    MetafileWriter w = pixelPage();
    w.setStretchBltMode(3);
    w.image({0, 0, 30, 20}, src);
    QImage img = render(w.finish());
    EXPECT_EQ(at(img, 5, 5), kRed);
    EXPECT_EQ(at(img, 25, 15), kBlue);
    EXPECT_EQ(at(img, 15, 5), kWhite);
}

TEST(Dib, RefusesWhatDoesNotFit) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bmi;
        size_t bits;
    };
    auto huge = infoHeader(100000, 2, 24, 0);
    auto negative = infoHeader(-2, 2, 24, 0);
    auto badDepth = infoHeader(2, 2, 7, 0);
    auto headerTooBig = infoHeader(2, 2, 24, 0);
    put32(headerTooBig, 0, 4000);
    auto masksMissing = infoHeader(2, 2, 16, 3);
    // INT32_MIN as height has no positive counterpart to flip a top-down bitmap to.
    auto minHeight = infoHeader(2, int32_t(0x80000000u), 24, 0);
    std::vector<uint8_t> bits(16, 0);
    for (const Case& c :
         {Case{"huge", huge, 16}, Case{"negative width", negative, 16}, Case{"depth", badDepth, 16},
          Case{"header size", headerTooBig, 16}, Case{"masks missing", masksMissing, 16},
          Case{"bits too short", infoHeader(2, 2, 24, 0), 4}, Case{"minimum height", minHeight, 16},
          // A few bytes must not make the decoder allocate for a gigapixel.
          Case{"rows beyond the bits", infoHeader(16384, 16384, 8, 0), 16},
          Case{"run-length beyond the pixel budget", infoHeader(16384, 16384, 8, 1), 16}}) {
        EXPECT_TRUE(decodeDib(c.bmi.data(), c.bmi.size(), bits.data(), c.bits).isNull()) << c.name;
    }
}

// Only the bottom row's first pixel is checked: the long run of index 1 starts there before being
// cut at the two-pixel row's end.
TEST(Dib, RleRunsLeavingTheBitmapAreClipped) {
    auto h = withPalette(infoHeader(2, 2, 8, 1, 2), {R, G});
    std::vector<uint8_t> bits = {200, 1, 0, 2, 50, 50, 0,
                                 3,   0, 1, 1, 0,  1};  // long run, far delta, odd absolute
    QImage img = decodeDib(h.data(), h.size(), bits.data(), bits.size());
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.pixel(0, 1), G | 0xFF000000u);
}

// The transparent black pixel must come out white, not black, once it is laid on white.
TEST(Dib, WriterLaysTransparentImagesOnWhite) {
    QImage src(2, 1, QImage::Format_ARGB32);
    src.setPixel(0, 0, qRgba(0, 0, 0, 0));  // transparent black
    src.setPixel(1, 0, qRgba(0, 0, 255, 255));
    MetafileWriter w = pixelPage();
    w.setStretchBltMode(3);
    w.image({0, 0, 40, 20}, src);
    QImage img = render(w.finish());
    EXPECT_EQ(at(img, 10, 10), kWhite);
    EXPECT_EQ(at(img, 30, 10), kBlue);
}

}  // namespace
}  // namespace talvik
