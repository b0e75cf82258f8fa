#pragma once
// Export filters: the process-wide registry that gives the save dialog its entries after the report
// file and maps a chosen extension to the filter that writes it, and the one filter the viewer
// registers, PDF. The registry lives for the whole run; entries are only ever added.

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reportstore/customreport.h"

namespace talvik {

class TQRPrinter;

// The extension the save command proposes for each default save type, with its dot (".PDF").
QString SaveTypeExtension(TPrevSaveType type);

// A filter writes the pages of a finished printer object to one file.
class TQRExportFilter {
public:
    virtual ~TQRExportFilter() = default;
    // Throws on failure; a file already there is replaced only once the new one is complete.
    virtual void ExportReport(TQRPrinter& printer, const std::string& fileName) = 0;
};

// The "class" of a filter: makes a new one for each export.
using TQRExportFilterClass = std::function<std::unique_ptr<TQRExportFilter>()>;

struct TQRExportFilterLibraryEntry {
    TQRExportFilterClass ExportFilterClass;
    QString FilterName;
    QString Extension;  // without a dot
};

class TQRExportFilterLibrary {
public:
    void AddFilter(TQRExportFilterClass filterClass, const QString& name, const QString& extension);
    const std::vector<TQRExportFilterLibraryEntry>& Filters() const { return FFilterList; }

    // "QRP report file(*.QRP)|*.QRP", then "|Name (*.EXT)|*.EXT" for each entry in order.
    QString GetSaveDialogFilterString() const;
    // The first entry with that extension (no dot), letter case ignored; none when there is none.
    const TQRExportFilterLibraryEntry* GetFilterByExtension(const QString& fext) const;

private:
    std::vector<TQRExportFilterLibraryEntry> FFilterList;
};

// The registry of the process.
TQRExportFilterLibrary& QRExportFilterLibrary();

// Registers the viewer's filters (PDF document, PDF) unless they are registered already. Called
// once at program start.
void RegisterStandardExportFilters();

// Writes every page of the printer object as one PDF document, a PDF page per report page sized by
// its frame, text kept as text.
class TQRPDFExportFilter : public TQRExportFilter {
public:
    void ExportReport(TQRPrinter& printer, const std::string& fileName) override;
};

}  // namespace talvik
