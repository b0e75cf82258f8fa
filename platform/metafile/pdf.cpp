#include "platform/metafile/pdf.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include "platform/core/error.h"
#include "platform/core/stream.h"

namespace talvik {

namespace {

QPageLayout layoutOf(const Metafile& page) {
    const SizeMm mm = page.sizeMm();
    if (mm.empty()) throwInvalidMetafile();
    const bool landscape = mm.width > mm.height;
    // Landscape page sizes are given portrait and turned by the layout.
    const QSizeF portrait = landscape ? QSizeF(mm.height, mm.width) : QSizeF(mm.width, mm.height);
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

}  // namespace

void writePdf(const std::string& path, int32_t first, int32_t last,
              const std::function<std::unique_ptr<Metafile>(int32_t n)>& pageAt, const QString& creator) {
    if (last < first) throw Error(Error::Kind::Invalid, path + ": no pages to write");
    QBuffer document;
    document.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&document);
        pdf.setResolution(1200);
        pdf.setCreator(creator);
        QPainter painter;
        for (int32_t n = first; n <= last; ++n) {
            try {
                const std::unique_ptr<Metafile> page = pageAt(n);
                if (!page) throwInvalidMetafile();
                const QPageLayout layout = layoutOf(*page);
                pdf.setPageLayout(layout);
                if (n == first ? !painter.begin(&pdf) : !pdf.newPage())
                    throw Error(Error::Kind::Io, "cannot write " + path);
                page->drawStretched(
                    painter, QRectF(QPointF(0, 0), QSizeF(layout.fullRectPixels(pdf.resolution()).size())));
            } catch (const Error& e) {
                throw Error(e.kind(), "page " + std::to_string(n) + ": " + e.what());
            }
        }
        if (painter.isActive() && !painter.end()) throw Error(Error::Kind::Io, "cannot write " + path);
    }
    const QByteArray& bytes = document.data();
    replaceFile(path, [&bytes](TStream& file) { file.WriteBuffer(bytes.constData(), bytes.size()); });
}

}  // namespace talvik
