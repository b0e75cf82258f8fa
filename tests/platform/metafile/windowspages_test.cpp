// Layouts that Windows programs write and drawing programs do not: descriptions inside the header,
// text turned under a mapping that mirrors y, symbol fonts. Each page is made with our writer and
// then given the layout the Windows program has.

#include <gtest/gtest.h>

#include <string_view>

#include "platform/metafile/fonts.h"
#include "platform/metafile/pagetext.h"
#include "platform/metafile/records.h"
#include "platform/metafile/symbolfonts.h"
#include "tests/platform/metafile/fixtures.h"

namespace talvik {
namespace {

using namespace test;

// The writer's 108-byte header replaced by a header of headerSize bytes whose description (31
// characters, as gallery clip art has) starts at descriptionAt; extension fields before it are
// zero.
std::vector<uint8_t> withDescription(std::vector<uint8_t> b, uint32_t headerSize, uint32_t descriptionAt) {
    const std::u16string description = u"Microsoft Companion Meteo1.emf";  // 30 + the ending zero
    std::vector<uint8_t> header(b.begin(), b.begin() + 88);
    header.resize(headerSize, 0);
    for (size_t i = 0; i <= description.size(); ++i) {
        const char16_t c = i < description.size() ? description[i] : 0;
        header[descriptionAt + 2 * i] = uint8_t(c);
        header[descriptionAt + 2 * i + 1] = uint8_t(c >> 8);
    }
    put32(header, 4, headerSize);
    put32(header, 60, uint32_t(description.size() + 1));
    put32(header, 64, descriptionAt);
    std::vector<uint8_t> out = header;
    out.insert(out.end(), b.begin() + get32(b, 4), b.end());
    put32(out, 48, uint32_t(out.size()));
    return out;
}

Metafile load(const std::vector<uint8_t>& b) {
    Metafile mf;
    mf.loadFromBytes(b);
    return mf;
}

// A red square in the middle of the page, 100 by 100 pixels.
std::vector<uint8_t> squarePage() {
    MetafileWriter w = pixelPage();
    w.selectObject(w.createBrush(0, qRgb(255, 0, 0)));
    w.selectObject(MetafileWriter::stock(8));
    w.rectangle({50, 50, 150, 150});
    return w.finishBytes();
}

TEST(HeaderExtensions, EndWhereTheDescriptionBegins) {
    struct Case {
        const char* name;
        uint32_t headerSize, descriptionAt;
        bool micrometres;
    };
    for (Case c : {Case{"gallery clip art: description at 88", 152, 88, false},
                   Case{"description inside extension 2", 164, 104, false},
                   Case{"description after the extensions", 172, 108, true}}) {
        std::vector<uint8_t> b = withDescription(squarePage(), c.headerSize, c.descriptionAt);
        if (c.micrometres) {  // the writer's own micrometres, restored after the fixed fields
            const std::vector<uint8_t> own = squarePage();
            std::copy(own.begin() + 88, own.begin() + 108, b.begin() + 88);
        }
        const Metafile mf = load(b);
        EXPECT_EQ(mf.header().micrometers.cx != 0, c.micrometres) << c.name;
        EXPECT_EQ(mf.header().usableSize, std::min(c.headerSize, c.descriptionAt)) << c.name;
        // Text taken for micrometres would draw the square many times too large.
        EXPECT_EQ(ink(render(mf)), QRect(QPoint(50, 50), QPoint(148, 148))) << c.name;
    }
}

TEST(HeaderExtensions, PixelFormatEndsTheHeaderToo) {
    std::vector<uint8_t> b = squarePage();
    const int32_t micrometres = int32_t(get32(b, 100));
    // Extension 1 says a pixel format of 8 bytes starts at 100: extension 2 is not there.
    b.insert(b.begin() + 108, 8, 0);
    put32(b, 4, 116);
    put32(b, 48, uint32_t(b.size()));
    put32(b, 88, 8);
    put32(b, 92, 100);
    EXPECT_EQ(load(b).header().micrometers.cx, 0);
    EXPECT_EQ(load(b).header().offPixelFormat, 100u);
    put32(b, 88, 0);  // no pixel format: the micrometres count again
    EXPECT_EQ(load(b).header().micrometers.cx, micrometres);
}

// Draws "Fy" at page pixel (100, 100), centred on its baseline, with the given escapement in the
// mapping that maps logical units onto page pixels with sx, sy (origin at the page centre).
QImage turnedText(int sx, int sy, int32_t escapement) {
    MetafileWriter w = pixelPage();
    w.setMapMode(MM_ANISOTROPIC);
    w.setWindowExt(1000 * sx, 1000 * sy);
    w.setViewportExt(200, 200);
    w.setViewportOrg(100, 100);
    LogFont f;
    f.height = -150;  // 30 pixels
    f.escapement = escapement;
    w.selectObject(w.createFont(f));
    w.setBkMode(1);
    w.setTextAlign(24 | 6);  // baseline, centre
    w.textOut(0, 0, QStringLiteral("Fy"), {120, 120});
    return render(w.finish());
}

// Pixels that differ between two drawings.
int differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 96;
    return n;
}

// The angle is logical: where the mapping mirrors y, 2700 turns the text to read upwards, as 900
// does in MM_TEXT, and the glyphs stay upright rather than mirrored.
TEST(EscapementUnderAMirroredMapping, TurnsTheOtherWayWithUprightGlyphs) {
    const QImage upwards = turnedText(1, 1, 900), downwards = turnedText(1, 1, 2700);
    ASSERT_GT(ink(upwards).height(), ink(upwards).width());
    ASSERT_LT(ink(upwards).left(), 85);  // glyph tops point left: it reads upwards
    ASSERT_LT(ink(upwards).right(), 108);
    ASSERT_GT(differing(upwards, downwards), 100);
    struct Case {
        const char* name;
        int sx, sy;
        int32_t escapement;
        const QImage& expected;
    };
    for (Case c : {Case{"y up", 1, -1, 2700, upwards}, Case{"y up", 1, -1, 900, downwards},
                   Case{"both axes turned: nothing mirrored", -1, -1, 2700, upwards}}) {
        const QImage got = turnedText(c.sx, c.sy, c.escapement);
        EXPECT_LE(differing(got, c.expected), 12) << c.name << " " << c.escapement;
    }
}

// Text in a symbol font, W records holding the codes as U+F0xx or as 0x00xx.
std::vector<uint8_t> symbolPage(const QString& face, const QString& codes) {
    MetafileWriter w = pixelPage();
    LogFont f;
    f.height = -40;
    f.face = face;
    f.charSet = 2;  // SYMBOL_CHARSET
    w.selectObject(w.createFont(f));
    w.setBkMode(1);
    w.textOut(20, 40, codes, std::vector<int32_t>(size_t(codes.size()), 36));
    return w.finishBytes();
}

// The same page written with the characters themselves in the face that draws them, one record
// each, since a character beyond U+FFFF takes two units.
QImage drawnAs(const QString& characters) {
    MetafileWriter w = pixelPage();
    LogFont f;
    f.height = -40;
    f.face = symbolFamily();
    w.selectObject(w.createFont(f));
    w.setBkMode(1);
    int x = 20;
    for (const char32_t c : characters.toUcs4()) {
        w.textOut(x, 40, QString::fromUcs4(&c, 1), {36});
        x += 36;
    }
    return render(w.finish());
}

TEST(SymbolFonts, CodesDrawAndReadAsTheirCharacters) {
    struct Case {
        const char* face;
        QString codes, characters;
    };
    for (const Case& c :
         {Case{"Wingdings", QStringLiteral(u"\uF0FE\uF0FD\uF0A8\uF0FC"), QStringLiteral(u"☑☒☐✔")},
          Case{"Wingdings", QStringLiteral(u"\u0028\u002A\u0051\u00FB\u0081"),
               QStringLiteral(u"🕿🖂✈✘➀")},
          Case{"wingdings 2", QStringLiteral(u"\uF052\uF054\uF0A3\uF050"), QStringLiteral(u"☑☒☐✓")},
          Case{"Wingdings 2", QStringLiteral(u"\uF098\uF0A2\u006A\uF036\uF0F8"),
               QStringLiteral(u"●■①🖶※")},
          Case{"Wingdings 3", QStringLiteral(u"\uF021\uF070\u0075\uF0C6\uF086"),
               QStringLiteral(u"⭠▲▶🡆⮞")},
          Case{"Webdings", QStringLiteral(u"\uF061\uF063\u0072\uF048\uF0E8"),
               QStringLiteral(u"✔⬜🗙🏠Ⓟ")},
          Case{"Symbol", QStringLiteral(u"\uF061\uF062\u0053\uF0A3\uF0E5"), QStringLiteral(u"αβΣ≤∑")}}) {
        const Metafile mf = load(symbolPage(c.face, c.codes));
        QString text;
        forEachPageText(mf, [&](QStringView t) {
            text += t;
            return true;
        });
        EXPECT_EQ(text, c.characters) << c.face;
        // Every case ends in a character of one UTF-16 unit.
        EXPECT_TRUE(PageContainsText(c.characters.right(1), mf, true)) << c.face;
        const QImage drawn = render(mf);
        EXPECT_FALSE(ink(drawn).isEmpty()) << c.face;
        EXPECT_LE(differing(drawn, drawnAs(c.characters)), 4) << c.face;
    }
}

TEST(SymbolFonts, CodesWithoutACharacterAreBoxesNeverLetters) {
    // Codes the fonts draw nothing we can name at: the Windows flag of Wingdings, the ends of the
    // others.
    struct Case {
        const char* face;
        char16_t code;
    };
    for (const Case& c : {Case{"Wingdings", u'\uF0FF'}, Case{"Webdings", u'\uF07F'},
                          Case{"Wingdings 2", u'\u00FF'}, Case{"Wingdings 3", u'\uF0F1'}}) {
        const Metafile mf = load(symbolPage(c.face, QString(QChar(c.code))));
        const QImage drawn = render(mf);
        EXPECT_LE(differing(drawn, drawnAs(QStringLiteral(u"□"))), 4) << c.face;
        EXPECT_TRUE(PageContainsText(QStringLiteral(u"\uFFFD"), mf, true)) << c.face;
        EXPECT_FALSE(PageContainsText(QString(QChar(c.code & 0xFF)), mf, false)) << c.face;
    }
    // The same codes in a text face stay letters.
    EXPECT_TRUE(PageContainsText(QStringLiteral("ab"), load(symbolPage("Arial", "ab")), true));
}

// Every character a table gives is one the drawing face has, else it would be drawn as a box while
// it reads as the character; and no code of a picture font reads as a letter or digit.
TEST(SymbolFonts, EveryTabledCharacterIsOneTheFaceDraws) {
    for (const char* face : {"Symbol", "Wingdings", "Wingdings 2", "Wingdings 3", "Webdings"}) {
        const SymbolTable table = symbolTableOf(QString::fromLatin1(face));
        ASSERT_TRUE(table) << face;
        const QRawFont raw = rawFont(QString::fromLatin1(face), 400, false, 40);
        ASSERT_EQ(raw.familyName(), symbolFamily()) << face;
        for (char16_t code = 0x20; code <= 0xFF; ++code) {
            const char32_t c = symbolCharacter(table, code);
            EXPECT_EQ(c, symbolCharacter(table, char16_t(0xF000 + code))) << face << " " << int(code);
            if (c == 0) continue;
            EXPECT_TRUE(raw.supportsCharacter(uint(c)))
                << face << " " << std::hex << int(code) << " U+" << uint(c);
            if (std::string_view(face) != "Symbol") {
                EXPECT_FALSE(QChar::isLetterOrNumber(c) && c < 0x80) << face << " " << std::hex << int(code);
            }
        }
    }
}

}  // namespace
}  // namespace talvik
