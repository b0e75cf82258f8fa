#pragma once
// Report files whose pages a test can recognise after printing: each page is A4 at 254 dpi (one
// pixel a tenth of a millimetre), filled edge to edge with a light box and carrying one line of
// text. Needs a QGuiApplication (the writer measures the text).

#include <QString>
#include <string>
#include <vector>

#include "platform/metafile/writer.h"
#include "reportstore/qrpagelist.h"
#include "reportstore/qrstream.h"

namespace talvik::test {

inline std::vector<uint8_t> textPage(const QString& text, bool landscape = false) {
    const int32_t w = landscape ? 2970 : 2100;
    const int32_t h = landscape ? 2100 : 2970;
    MetafileWriter page(w * 10, h * 10, 254);
    page.selectObject(page.createBrush(0, qRgb(0xEE, 0xEE, 0xEE)));
    // Without a pen a box leaves out its right and bottom edges; one more unit ends it where the
    // page does.
    page.selectObject(MetafileWriter::stock(8));
    page.rectangle({0, 0, w + 1, h + 1});
    LogFont font;
    font.height = -60;
    page.selectObject(page.createFont(font));
    page.setBkMode(1);
    page.textOut(200, 300, text);
    return page.finishBytes();
}

// Writes a report file with one page per text; "Seite 1", "Seite 2", ... when only a count is given.
inline void writeTextReport(const std::string& path, const std::vector<QString>& texts,
                            bool landscape = false) {
    TQRPageList list;
    list.SetStream(std::make_unique<TQRStream>(1000000));
    for (const QString& text : texts) {
        Metafile page;
        page.loadFromBytes(textPage(text, landscape));
        list.AddPage(std::move(page));
    }
    list.Finish();
    list.SaveToFile(path);
}

inline std::vector<QString> pageTexts(int count) {
    std::vector<QString> texts;
    for (int i = 1; i <= count; ++i) texts.push_back(QStringLiteral("Seite %1").arg(i));
    return texts;
}

}  // namespace talvik::test
