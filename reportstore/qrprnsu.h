#pragma once
// The print dialog of a report, without its window: what the platform's print dialog starts from,
// how the user's choice becomes the current printer and the dialog's properties, and the report's
// printer setup that keeps that choice in the report. The window itself (Qt's print dialog) comes
// from the preview module through PrintDialogClass, so nothing here needs a widget.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/printing/printerdevice.h"

namespace talvik {

enum TPrintRange { prAllPages, prSelection, prPageNums };

// Which parts of the dialog are offered; a set of these bits.
enum TPrintDialogOption : unsigned {
    poPrintToFile = 0x1,
    poPageNums = 0x2,
    poSelection = 0x4,
    poWarning = 0x8,  // say so when no printer is installed
    poHelp = 0x10,
    poDisablePrintToFile = 0x20,
};
using TPrintDialogOptions = unsigned;

class TQRPrintDialog {
public:
    // What the platform's dialog is shown with, and what it gives back when the user accepts:
    // the printer (names and device mode), the range buttons and boxes.
    struct TDialogChoice {
        DeviceNames names;
        DeviceMode mode;
        TPrintRange range = prAllPages;
        int fromPage = 0;
        int toPage = 0;
        int copies = 1;
        bool collate = false;
        bool printToFile = false;
        // The pages to print in their order, when the dialog chose more than one plain range
        // from fromPage to toPage (a page list, odd or even pages, reverse order), also when that
        // leaves no page; else none.
        std::optional<std::vector<int>> pages;
    };
    struct TDialogRequest : TDialogChoice {
        int minPage = 0;
        int maxPage = 0;
        TPrintDialogOptions options = 0;
    };

    // The dialog works on printer, the application's printer unless a test gives another.
    explicit TQRPrintDialog(PrinterDevice& printer = applicationPrinter());
    virtual ~TQRPrintDialog();
    TQRPrintDialog(const TQRPrintDialog&) = delete;
    TQRPrintDialog& operator=(const TQRPrintDialog&) = delete;

    // Shows the dialog from the printer's current device and the properties below; true when the
    // user accepted, and then the chosen device is the current printer and the properties hold
    // the choice. Without a printer installed: Error(NotFound) "No printer installed" with
    // poWarning, else false.
    bool Execute();

    PrinterDevice& Printer() const { return *FPrinter; }

    int FromPage = 0;
    int ToPage = 0;
    int MinPage = 0;
    int MaxPage = 0;
    TPrintRange PrintRange = prAllPages;
    std::optional<std::vector<int>> Pages;  // the pages in print order; none: FromPage to ToPage
    TPrintDialogOptions Options = 0;
    bool PrintToFile = false;
    int Copies = 0;  // the dialog starts from it when set
    int Collate = 0;
    int OutputBin = 0;  // device paper-source code
    int PaperSize = 0;  // device paper code
    long double Paperwidth = 0;
    long double Paperlength = 0;  // 0.1 mm
    int16_t Orientation = 0;      // 1 portrait, 2 landscape; the dialog starts from it when set
    int PrintQuality = 0;
    int ColorOption = 0;
    int DuplexCode = 0;  // 1 simplex, 2 vertical, 3 horizontal
    bool Duplex = false;
    uint32_t FdmFields = 0;  // the device fields the driver fills

protected:
    // Shows the platform's dialog modally over the application's windows; the user's choice, or
    // none when cancelled.
    virtual std::optional<TDialogChoice> Run(const TDialogRequest& request) = 0;

private:
    PrinterDevice* FPrinter;
};

// Makes the print dialog for a printer. The preview module sets it to Qt's print dialog as the
// program starts; tests set a scripted one.
using TQRPrintDialogClass = std::function<std::unique_ptr<TQRPrintDialog>(PrinterDevice& printer)>;
extern TQRPrintDialogClass PrintDialogClass;

}  // namespace talvik
