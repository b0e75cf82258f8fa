#pragma once
// The report's print dialog on screen: Qt's print dialog over the CUPS printers, started from the
// device the dialog model hands it and giving back the chosen queue and its settings.

#include "reportstore/qrprnsu.h"

namespace talvik {

class TQRQtPrintDialog : public TQRPrintDialog {
public:
    using TQRPrintDialog::TQRPrintDialog;

protected:
    std::optional<TDialogChoice> Run(const TDialogRequest& request) override;
};

// Makes the report's printer setup show TQRQtPrintDialog (PrintDialogClass).
void InstallPrintDialog();

}  // namespace talvik
