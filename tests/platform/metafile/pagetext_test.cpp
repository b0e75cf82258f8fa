// Reading a page's text without drawing it, and the page search over it.

#include "platform/metafile/pagetext.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <string>

#include "platform/metafile/records.h"
#include "tests/platform/metafile/fixtures.h"

namespace talvik {
namespace {

using test::pixelPage;
using test::put32;

// An EXTTEXTOUTA record's payload (after type and size) for 8-bit characters, with no advances.
std::vector<uint8_t> ansiText(const std::string& bytes) {
    std::vector<uint8_t> p(68, 0);
    put32(p, 44 - 8, uint32_t(bytes.size()));
    put32(p, 48 - 8, 76);
    for (char c : bytes) p.push_back(uint8_t(c));
    return p;
}

LogFont fontOf(uint8_t charSet) {
    LogFont f;
    f.charSet = charSet;
    return f;
}

// One page per kind of text a report program leaves: W records as Qt writes them, A records in a
// Cyrillic font, an A record back in the default font after RESTOREDC.
Metafile page() {
    MetafileWriter w = pixelPage();
    w.textOut(10, 10, QStringLiteral("Rechnung Nr. 7"));
    w.textOut(10, 30, QStringLiteral("Summe 9,99 €"));
    w.textOut(10, 50, QStringLiteral("Max"));
    w.textOut(40, 50, QStringLiteral("Mustermann"));
    w.textOut(10, 70, QStringLiteral("Иван Петров, ΟΔΟΣ 𐐨"));
    w.saveDC();
    w.selectObject(w.createFont(fontOf(204)));
    // "Сидоров" in Windows-1251.
    w.record(emr::ExtTextOutA, ansiText("\xD1\xE8\xE4\xEE\xF0\xEE\xE2"));
    w.restoreDC();
    // "Kosten 5 €" in Windows-1252, the font being the default one again.
    w.record(emr::ExtTextOutA, ansiText("Kosten 5 \x80"));
    return w.finish();
}

TEST(PageText, DecodesWideAndAnsiRecordsInTheirFontsCharacterSet) {
    QStringList texts;
    forEachPageText(page(), [&](QStringView t) {
        texts << t.toString();
        return true;
    });
    EXPECT_EQ(texts, QStringList({QStringLiteral("Rechnung Nr. 7"), QStringLiteral("Summe 9,99 €"),
                                  QStringLiteral("Max"), QStringLiteral("Mustermann"),
                                  QStringLiteral("Иван Петров, ΟΔΟΣ 𐐨"), QStringLiteral("Сидоров"),
                                  QStringLiteral("Kosten 5 €")}));
}

TEST(PageText, SearchCases) {
    const Metafile mf = page();
    struct Case {
        QString text;
        bool matchCase;
        bool found;
    };
    const Case cases[] = {
        {QStringLiteral("rech"), false, true},
        {QStringLiteral("rech"), true, false},
        {QStringLiteral("Rech"), true, true},
        {QStringLiteral("NR. 7"), false, true},
        {QStringLiteral("€"), false, true},     // a wide record
        {QStringLiteral("5 €"), true, true},    // an 8-bit record, euro at 0x80
        {QStringLiteral("¬"), false, false},    // the euro's low byte is no euro
        {QStringLiteral("иван"), false, true},  // Cyrillic, folded
        {QStringLiteral("иван"), true, false},
        {QStringLiteral("СИДОРОВ"), false, true},  // an 8-bit record in a Cyrillic font
        {QStringLiteral("οδος"), false, true},     // final and other sigma fold alike
        {QStringLiteral("𐐀"), false, true},        // a surrogate pair, folded whole
        {QStringLiteral("𐐀"), true, false},
        {QStringLiteral("Max Mustermann"), false, false},  // drawn as two records
        {QStringLiteral("Mustermann"), true, true},
        {QString(), false, false},
        {QStringLiteral("Brief"), false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageContainsText(c.text, mf, c.matchCase), c.found)
            << c.text.toStdString() << (c.matchCase ? " with" : " without") << " match case";
}

TEST(PageText, AnsiCharacterSets) {
    struct Case {
        uint8_t charSet;
        std::string bytes;
        QString text;
    };
    const Case cases[] = {
        {0, "\x80\xE4", QStringLiteral("€ä")},
        {1, "\x80", QStringLiteral("€")},  // the default set reads as Western
        {238, "\xB9\xE6", QStringLiteral("ąć")},
        {161, "\xC1\xE2", QStringLiteral("Αβ")},
        {255, "\x81", QStringLiteral("ü")},  // the OEM set
        {128, "\x82\xA0", QStringLiteral("あ")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeAnsiText(reinterpret_cast<const uint8_t*>(c.bytes.data()), uint32_t(c.bytes.size()),
                                 c.charSet),
                  c.text)
            << int(c.charSet);
}

TEST(PageText, StockOemFontAndDeletedFonts) {
    MetafileWriter w = pixelPage();
    w.selectObject(MetafileWriter::stock(10));  // OEM_FIXED_FONT
    w.record(emr::ExtTextOutA, ansiText("\x81"));
    const uint32_t cyr = w.createFont(fontOf(204));
    w.selectObject(cyr);
    w.selectObject(MetafileWriter::stock(0));  // a stock brush leaves the font selected
    w.record(emr::ExtTextOutA, ansiText("\xC0"));
    const Metafile mf = w.finish();
    EXPECT_TRUE(PageContainsText(QStringLiteral("ü"), mf, true));
    EXPECT_TRUE(PageContainsText(QStringLiteral("А"), mf, true));  // Cyrillic A, not "À"
    EXPECT_FALSE(PageContainsText(QStringLiteral("À"), mf, false));
}

TEST(PageText, BrokenRecordFrameIsAnError) {
    std::vector<uint8_t> bytes = pixelPage().finishBytes();
    // The end-of-file record claims more bytes than there are.
    put32(bytes, bytes.size() - 20 + 4, 400);
    Metafile mf;
    // Loading checks the header only; the walk meets the broken frame.
    mf.loadFromBytes(bytes);
    EXPECT_THROW(PageContainsText(QStringLiteral("x"), mf, false), std::exception);
}

}  // namespace
}  // namespace talvik
