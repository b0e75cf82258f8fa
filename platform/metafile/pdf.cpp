#include "platform/metafile/pdf.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include "platform/core/error.h"
#include "platform/metafile/records.h"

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

PdfDocument::PdfDocument(const std::string& path, const QString& creator)
    : path_(path), file_(std::make_unique<QSaveFile>(QString::fromStdString(path))) {
    if (!file_->open(QIODevice::WriteOnly))
        throw Error(Error::Kind::Io, "cannot write " + path + ": " + file_->errorString().toStdString());
    pdf_ = std::make_unique<QPdfWriter>(file_.get());
    pdf_->setResolution(1200);
    pdf_->setCreator(creator);
    painter_ = std::make_unique<QPainter>();
}

PdfDocument::~PdfDocument() {
    // Uncommitted: the painter is done with before the writer, and the new file is dropped.
    if (painter_ && painter_->isActive()) painter_->end();
    painter_.reset();
    pdf_.reset();
    if (file_) file_->cancelWriting();
}

void PdfDocument::addPage(const Metafile& page) {
    const QPageLayout layout = layoutOf(page);
    // A page cannot be taken back once begun: its record frames are checked first, so a broken
    // page is refused whole instead of ending half drawn.
    forEachRecord(page, [](const EmfRecord&) { return true; });
    pdf_->setPageLayout(layout);
    if (pages_ == 0 ? !painter_->begin(pdf_.get()) : !pdf_->newPage())
        throw Error(Error::Kind::Io, "cannot write " + path_);
    ++pages_;
    page.drawStretched(*painter_,
                       QRectF(QPointF(0, 0), QSizeF(layout.fullRectPixels(pdf_->resolution()).size())));
}

void PdfDocument::commit() {
    if (pages_ == 0) throw Error(Error::Kind::Invalid, path_ + ": no pages to write");
    const bool ended = painter_->end();
    pdf_.reset();
    if (!ended || file_->error() != QFileDevice::NoError || !file_->commit())
        throw Error(Error::Kind::Io, "cannot write " + path_ + ": " + file_->errorString().toStdString());
    file_.reset();
}

}  // namespace talvik
