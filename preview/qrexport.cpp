/*
 * Maps default save types to extensions, keeps the process-wide registry of export filters, and
 * writes a printer object's pages as PDF. The registry is a function-local static made on first
 * use; RegisterStandardExportFilters adds the PDF entry, and lookups and the save-dialog string
 * read the entries in the order they were added.
 */
#include "preview/qrexport.h"

#include "platform/core/error.h"
#include "platform/metafile/pdf.h"
#include "reportstore/qrpagefeed.h"
#include "reportstore/qrprinter.h"

namespace talvik {

QString SaveTypeExtension(TPrevSaveType type) {
    static const char* const kExtensions[] = {".QRP", ".PDF", ".XLS", ".HTML", ".RTF",
                                              ".CSV", ".TXT", ".XML", ".XLSX"};
    // A type outside the table, negative or past its last entry, falls back to ".QRP".
    const int i = int(type);
    return QString::fromLatin1(i >= 0 && i < int(std::size(kExtensions)) ? kExtensions[i] : ".QRP");
}

void TQRExportFilterLibrary::AddFilter(TQRExportFilterClass filterClass, const QString& name,
                                       const QString& extension) {
    FFilterList.push_back({std::move(filterClass), name, extension});
}

QString TQRExportFilterLibrary::GetSaveDialogFilterString() const {
    QString s = QStringLiteral("QRP report file(*.QRP)|*.QRP");
    for (const TQRExportFilterLibraryEntry& e : FFilterList)
        s += QStringLiteral("|%1 (*.%2)|*.%2").arg(e.FilterName, e.Extension);
    return s;
}

const TQRExportFilterLibraryEntry* TQRExportFilterLibrary::GetFilterByExtension(const QString& fext) const {
    for (const TQRExportFilterLibraryEntry& e : FFilterList)
        if (e.Extension.compare(fext, Qt::CaseInsensitive) == 0) return &e;
    return nullptr;
}

TQRExportFilterLibrary& QRExportFilterLibrary() {
    static TQRExportFilterLibrary library;
    return library;
}

void RegisterStandardExportFilters() {
    TQRExportFilterLibrary& library = QRExportFilterLibrary();
    // Without this check, a second call would add a duplicate entry that the first-match lookup
    // never reaches.
    if (library.GetFilterByExtension(QStringLiteral("PDF"))) return;
    library.AddFilter([] { return std::make_unique<TQRPDFExportFilter>(); }, QStringLiteral("PDF document"),
                      QStringLiteral("PDF"));
}

void TQRPDFExportFilter::ExportReport(TQRPrinter& printer, const std::string& fileName) {
    TQRPageList* list = printer.PageList();
    // A missing page list or a count below one is refused before any PDF document is created.
    if (!list || printer.PageCount() < 1) throw Error(Error::Kind::Invalid, fileName + ": no pages to write");
    PdfDocument pdf(fileName, QStringLiteral("Foliant"));
    // Pages 1 through PageCount are added in order, one PDF page each, and the document is
    // committed only after the last.
    forEachPageInOrder(*list, 1, printer.PageCount(),
                       [&pdf](int32_t, const Metafile& page) { pdf.addPage(page); });
    pdf.commit();
}

}  // namespace talvik
