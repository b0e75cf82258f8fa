#pragma once
// The report's print dialog on screen: Qt's print dialog over the CUPS printers, started from the
// device the dialog model hands it and giving back the chosen queue and its settings.

#include <utility>
#include <vector>

#include "reportstore/qrprnsu.h"

namespace talvik {

class TQRQtPrintDialog : public TQRPrintDialog {
public:
    using TQRPrintDialog::TQRPrintDialog;

protected:
    std::optional<TDialogChoice> Run(const TDialogRequest& request) override;
};

// Which pages of the chosen ranges the dialog's page set keeps.
enum class TPageSet { All, Odd, Even };

// The pages a print dialog's choice names, in print order: the page ranges as listed (first and
// last page each, both counted), of them only odd or even page numbers, then turned round for
// reverse order. Pages outside minPage to maxPage are left out.
std::vector<int> ChosenPages(const std::vector<std::pair<int, int>>& ranges, int minPage, int maxPage,
                             TPageSet set, bool reverse);

// Makes the report's printer setup show TQRQtPrintDialog (PrintDialogClass).
void InstallPrintDialog();

}  // namespace talvik
