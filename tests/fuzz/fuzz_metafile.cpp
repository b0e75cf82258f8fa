// Metafiles: the header check, the record reader, the page search over the text records, and the
// player, drawing onto a small image (and through a turned painter that is not at 1:1).

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <vector>

#include "platform/core/error.h"
#include "platform/metafile/metafile.h"
#include "platform/metafile/pagetext.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);  // fonts need a GUI application
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    talvik::Metafile mf;
    try {
        mf.loadFromBytes(std::vector<uint8_t>(data, data + size));
        (void)talvik::PageContainsText(QStringLiteral("rechnung €"), mf, false);
        (void)talvik::PageContainsText(QStringLiteral("Ж"), mf, true);
    } catch (const talvik::Error&) {
    }
    QImage img(64, 48, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    try {
        mf.drawStretched(p, QRectF(0, 0, 64, 48));
        p.rotate(30);
        mf.drawStretched(p, QRectF(10, -5, 40, 60));
    } catch (const talvik::Error&) {
    }
    return 0;
}
