#pragma once
// Pages as one PDF document: a PDF page per page, each sized by the page's frame (landscape when
// wider than high), drawn by the metafile player with text kept as text, so the document can be
// searched and copied from. Needs a QGuiApplication (fonts).
//
// The document is written as it is drawn, into a new file beside the target that replaces it
// only when the document is complete: memory stays flat however many pages there are, and an
// error (or a document never committed) leaves what was there.

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/metafile/metafile.h"

class QPdfWriter;
class QPainter;
class QSaveFile;

namespace talvik {

class PdfDocument {
public:
    // Opens the new file beside path; throws Error(Io) when it cannot be created.
    PdfDocument(const std::string& path, const QString& creator);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Draws the page as the next one. A page without a size or whose records do not hold
    // together is refused ("Metadatei ist ungültig") and leaves the document as it was.
    void addPage(const Metafile& page);
    int32_t pageCount() const { return pages_; }
    // Finishes the document and puts it in the target's place; a document without pages is
    // refused.
    void commit();

private:
    std::string path_;
    std::unique_ptr<QSaveFile> file_;
    std::unique_ptr<QPdfWriter> pdf_;
    std::unique_ptr<QPainter> painter_;
    int32_t pages_ = 0;
};

}  // namespace talvik
