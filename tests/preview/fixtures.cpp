#include "tests/preview/fixtures.h"

#include <QApplication>
#include <QFile>
#include <cstring>
#include <memory>

#include "platform/metafile/metafile.h"
#include "reportstore/qrpagelist.h"
#include "reportstore/qrstream.h"

namespace talvik::testing {

namespace {

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

void Append32(std::vector<uint8_t>& b, uint32_t v) {
    const size_t at = b.size();
    b.resize(at + 4);
    Put32(b, at, v);
}

}  // namespace

std::vector<uint8_t> PageEmf(int widthMm, int heightMm, int pageNumber) {
    // Reference device: 3780 pixels on 1000 mm, i.e. 96 dots per inch.
    const int32_t deviceMm = 1000, devicePx = 3780;
    std::vector<uint8_t> b(88, 0);
    Put32(b, 0, 1);   // EMR_HEADER
    Put32(b, 4, 88);  // record size
    Put32(b, 8, uint32_t(pageNumber));
    Put32(b, 12, 0);
    Put32(b, 16, uint32_t(widthMm * devicePx / deviceMm));
    Put32(b, 20, uint32_t(heightMm * devicePx / deviceMm));
    Put32(b, 24, 0);
    Put32(b, 28, 0);
    Put32(b, 32, uint32_t(widthMm * 100 - 1));
    Put32(b, 36, uint32_t(heightMm * 100 - 1));
    Put32(b, 40, 0x464D4520);
    Put32(b, 44, 0x10000);
    Put32(b, 56, 1);  // nHandles
    Put32(b, 72, devicePx);
    Put32(b, 76, devicePx);
    Put32(b, 80, deviceMm);
    Put32(b, 84, deviceMm);
    // EMR_SELECTOBJECT black brush (stock object 4), EMR_RECTANGLE over the left half.
    Append32(b, 37);
    Append32(b, 12);
    Append32(b, 0x80000004);
    Append32(b, 43);
    Append32(b, 24);
    Append32(b, 0);
    Append32(b, 0);
    Append32(b, uint32_t(widthMm * devicePx / deviceMm / 2));
    Append32(b, uint32_t(heightMm * devicePx / deviceMm));
    // EMR_EOF
    Append32(b, 14);
    Append32(b, 20);
    Append32(b, 0);
    Append32(b, 16);
    Append32(b, 20);
    Put32(b, 48, uint32_t(b.size()));  // nBytes
    Put32(b, 52, 4);                   // nRecords
    return b;
}

QString WriteReport(const QTemporaryDir& dir, const QString& name, int pages, int widthMm, int heightMm) {
    TQRPageList list;
    list.SetStream(std::make_unique<TQRStream>(1000000));
    list.SetCompression(false);
    for (int n = 1; n <= pages; ++n) {
        Metafile page;
        page.loadFromBytes(PageEmf(widthMm, heightMm, n));
        list.AddPage(page);
    }
    list.Finish();
    const QString path = dir.filePath(name);
    list.SaveToFile(QFile::encodeName(path).toStdString());
    return path;
}

void EnsureApplication() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "preview_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

}  // namespace talvik::testing

