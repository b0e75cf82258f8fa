#pragma once
// The report-file handler: owns an empty report object and the printer object into which one
// report file is loaded while the viewer shows it.

#include <QString>
#include <memory>

#include "reportstore/customreport.h"
#include "reportstore/qrprinter.h"

namespace talvik {

class TQRPHandler {
public:
    TQRPHandler();
    // Frees the printer object (its pages and stream), then the report object.
    ~TQRPHandler();
    TQRPHandler(const TQRPHandler&) = delete;
    TQRPHandler& operator=(const TQRPHandler&) = delete;

    const QString& Filename() const { return FFilename; }
    // A new name replaces the printer object with a fresh one and loads the file into it. An error
    // of the load passes on; the new printer object stays in the handler.
    void SetFilename(const QString& Value);

    TQRPrinter* QRPrinter() const { return FQRPrinter.get(); }
    TQRCustomReport* Report() const { return FReport.get(); }

private:
    QString FFilename;
    std::unique_ptr<TQRCustomReport> FReport;
    std::unique_ptr<TQRPrinter> FQRPrinter;
};

}  // namespace talvik
