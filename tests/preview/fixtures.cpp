/*
 * Builds report files for the preview tests and the helpers they need. PageEmf writes a
 * four-record enhanced metafile byte by byte. WriteReport loads one such metafile per page into
 * Metafile objects, while WriteTextReport draws text pages with MetafileWriter. Both pass their
 * pages to SaveReport, which stores them uncompressed through TQRPageList in the temporary
 * directory. BreakPage then damages one page of a saved file in place, and EnsureApplication
 * supplies the QApplication that the widget tests need.
 */
#include "tests/preview/fixtures.h"

#include <QApplication>
#include <QFile>
#include <memory>

#include "platform/metafile/metafile.h"
#include "platform/metafile/writer.h"
#include "reportstore/qrpagelist.h"
#include "reportstore/qrstream.h"
#include "tests/support/bytes.h"

namespace talvik::testing {

using test::append32;
using test::put32;

std::vector<uint8_t> PageEmf(int widthMm, int heightMm, int pageNumber) {
    // Reference device: 3780 pixels on 1000 mm, i.e. 96 dots per inch.
    const int32_t deviceMm = 1000, devicePx = 3780;
    // The 88-byte header comes first. Its bounds sit at offsets 8 to 20, with the page number as
    // bounds.left and the page's pixel size as right and bottom. For A4, 210 * 3780 / 1000
    // truncates 793.8 to 793.
    std::vector<uint8_t> b(88, 0);
    put32(b, 0, 1);   // EMR_HEADER
    put32(b, 4, 88);  // record size
    put32(b, 8, uint32_t(pageNumber));
    put32(b, 12, 0);
    put32(b, 16, uint32_t(widthMm * devicePx / deviceMm));
    put32(b, 20, uint32_t(heightMm * devicePx / deviceMm));
    put32(b, 24, 0);
    put32(b, 28, 0);
    // The frame is in hundredths of a millimetre and includes both ends, hence the minus one: 210
    // mm gives 20999.
    put32(b, 32, uint32_t(widthMm * 100 - 1));
    put32(b, 36, uint32_t(heightMm * 100 - 1));
    put32(b, 40, 0x464D4520);
    put32(b, 44, 0x10000);
    put32(b, 56, 1);  // nHandles
    put32(b, 72, devicePx);
    put32(b, 76, devicePx);
    put32(b, 80, deviceMm);
    put32(b, 84, deviceMm);
    // EMR_SELECTOBJECT black brush (stock object 4), EMR_RECTANGLE over the left half.
    append32(b, 37);
    append32(b, 12);
    append32(b, 0x80000004);
    append32(b, 43);
    append32(b, 24);
    append32(b, 0);
    append32(b, 0);
    // Halving comes after the integer pixel width, so A4 gives 793 / 2 = 396.
    append32(b, uint32_t(widthMm * devicePx / deviceMm / 2));
    append32(b, uint32_t(heightMm * devicePx / deviceMm));
    // EMR_EOF
    append32(b, 14);
    append32(b, 20);
    append32(b, 0);
    append32(b, 16);
    append32(b, 20);
    // nBytes can only be filled in once every record is appended. The four records are the header,
    // the select, the rectangle and the end record.
    put32(b, 48, uint32_t(b.size()));  // nBytes
    put32(b, 52, 4);                   // nRecords
    return b;
}

namespace {

QString SaveReport(const QTemporaryDir& dir, const QString& name, const std::vector<Metafile>& pages) {
    TQRPageList list;
    list.SetStream(std::make_unique<TQRStream>(1000000));
    list.SetCompression(false);
    for (const Metafile& page : pages) list.AddPage(page);
    list.Finish();
    const QString path = dir.filePath(name);
    list.SaveToFile(QFile::encodeName(path).toStdString());
    return path;
}

}  // namespace

QString WriteTextReport(const QTemporaryDir& dir, const QString& name,
                        const std::vector<QStringList>& pageTexts, int widthMm, int heightMm) {
    std::vector<Metafile> pages;
    for (const QStringList& texts : pageTexts) {
        MetafileWriter w(widthMm * 100, heightMm * 100, 96);
        int y = 40;
        for (const QString& text : texts) {
            w.textOut(40, y, text);
            y += 30;
        }
        pages.push_back(w.finish());
    }
    return SaveReport(dir, name, pages);
}

QString WriteReport(const QTemporaryDir& dir, const QString& name, int pages, int widthMm, int heightMm) {
    // Clamping to zero keeps a negative count from wrapping to a huge size_t; the loop then writes
    // no page.
    std::vector<Metafile> list(size_t(std::max(pages, 0)));
    for (int n = 1; n <= pages; ++n) list[size_t(n - 1)].loadFromBytes(PageEmf(widthMm, heightMm, n));
    return SaveReport(dir, name, list);
}

void BreakPage(const QString& path, int n) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) throw std::runtime_error("cannot open the report");
    QByteArray bytes = file.readAll();
    qsizetype at = -1;
    for (int i = 0; i < n; ++i) at = bytes.indexOf(" EMF", at + 1);
    if (at < 0) throw std::runtime_error("no such page");
    // Overwriting one byte keeps the file's length and every record size, so the page list still
    // reads while that page's metafile is rejected.
    bytes[at] = 'X';
    file.seek(0);
    file.write(bytes);
}

void EnsureApplication() {
    if (QApplication::instance()) return;
    // QApplication keeps references to argc and argv, so they must outlive it. Static storage and
    // an instance that is never deleted give both the program's lifetime.
    static int argc = 1;
    static char name[] = "preview_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

}  // namespace talvik::testing
