#include "viewer/qrphandler.h"

#include <QFile>

namespace talvik {

TQRPHandler::TQRPHandler() : FReport(std::make_unique<TQRCustomReport>()) {}

TQRPHandler::~TQRPHandler() {
    FReport->SetQRPrinter(nullptr);
    FQRPrinter.reset();
    FReport.reset();
}

void TQRPHandler::SetFilename(const QString& Value) {
    if (Value == FFilename) return;
    FFilename = Value;
    // The report must not refer to a printer object that is being freed.
    FReport->SetQRPrinter(nullptr);
    FQRPrinter.reset();
    FQRPrinter = std::make_unique<TQRPrinter>(FReport.get());
    FReport->SetQRPrinter(FQRPrinter.get());
    FQRPrinter->Load(QFile::encodeName(Value).toStdString());
}

}  // namespace talvik
