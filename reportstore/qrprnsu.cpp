/*
 * Builds a print request from the current printer, shows the dialog and turns the user's choice
 * back into settings. Execute copies the printer's current names and device mode, plus the
 * dialog's own properties, into a request and hands it to the subclass's Run. When the user
 * accepts, it selects the chosen device and copies the choice back into the properties.
 * PrinterSetup makes a dialog through the global PrintDialogClass and seeds it from the report's
 * page and printer settings. After Execute it stores the result in FPrinterSettings and
 * FUserPrinterSettings, and sets Tag to 0 on accept or 1 on cancel.
 */
#include "reportstore/qrprnsu.h"

#include "platform/core/error.h"
#include "reportstore/customreport.h"
#include "reportstore/qrprinter.h"

namespace talvik {

// This factory is empty until something assigns it, and PrinterSetup refuses to run while it is
// empty.
TQRPrintDialogClass PrintDialogClass;

TQRPrintDialog::TQRPrintDialog(PrinterDevice& printer) : FPrinter(&printer) {}

TQRPrintDialog::~TQRPrintDialog() = default;

bool TQRPrintDialog::Execute() {
    // Checked before any request is built, so with no printer Run is never called; without
    // poWarning the caller just gets false.
    if (FPrinter->printers().isEmpty()) {
        if (Options & poWarning) throw Error(Error::Kind::NotFound, "No printer installed");
        return false;
    }
    TDialogRequest request;
    request.names = FPrinter->currentNames();
    // When the printer gives no device mode, the request starts from a default DeviceMode, so
    // later marks and fields always have a mode to go into.
    request.mode = FPrinter->deviceMode().value_or(DeviceMode{});
    // A Copies of zero or less leaves the driver's copy count unmarked; the request still asks for
    // one copy below.
    if (Copies > 0) {
        request.mode.mark(DeviceMode::Copies);
        request.mode.copies = static_cast<int16_t>(Copies);
    }
    // Only 1 or 2 override the driver; the default 0 keeps the orientation the device mode already
    // has.
    if (Orientation == 1 || Orientation == 2) {
        request.mode.mark(DeviceMode::Orientation);
        request.mode.orientation = Orientation;
    }
    request.range = PrintRange;
    request.fromPage = FromPage;
    request.toPage = ToPage;
    request.minPage = MinPage;
    request.maxPage = MaxPage;
    request.options = Options;
    request.copies = Copies > 0 ? Copies : 1;
    request.collate = Collate != 0;
    request.printToFile = PrintToFile;

    const std::optional<TDialogChoice> choice = Run(request);
    if (!choice) return false;

    // The chosen device becomes current first, so the properties below and printerIndex in
    // PrinterSetup describe the printer the user picked.
    FPrinter->selectDevice(choice->names, &choice->mode);
    const DeviceMode& mode = choice->mode;
    PrintToFile = choice->printToFile;
    PrintRange = choice->range;
    FromPage = choice->fromPage;
    ToPage = choice->toPage;
    Pages = choice->pages;
    // A dialog that reports one copy may have left the count to the driver's device settings.
    Copies =
        choice->copies == 1 && mode.has(DeviceMode::Copies) && mode.copies > 0 ? mode.copies : choice->copies;
    FdmFields = mode.fields;
    OutputBin = mode.defaultSource;
    PaperSize = mode.paperSize;
    Paperwidth = mode.paperWidth;
    Paperlength = mode.paperLength;
    Orientation = mode.orientation;
    PrintQuality = mode.printQuality;
    ColorOption = mode.color;
    DuplexCode = mode.duplex;
    // Any DuplexCode other than 1 sets Duplex, so codes 2 and 3 both count as duplex.
    Duplex = DuplexCode != 1;
    Collate = mode.collate;
    return true;
}

void TQRCustomReport::PrinterSetup() {
    PrinterDevice& printer = applicationPrinter();
    printer.refresh();
    // The printer list is refreshed first, so the dialog's no-printer check in Execute sees the
    // current installation.
    if (!PrintDialogClass) throw Error(Error::Kind::Unsupported, "No print dialog in this program");
    const std::unique_ptr<TQRPrintDialog> dialog = PrintDialogClass(printer);
    // With no finished report the page boxes allow 0 to 9999; a finished one narrows them to 1 to
    // its page count, e.g. 1 to 12 for 12 pages.
    dialog->MinPage = 0;
    dialog->MaxPage = 9999;
    if (FQRPrinter && FQRPrinter->Status() == mpFinished) {
        dialog->MinPage = 1;
        dialog->MaxPage = FQRPrinter->PageCount();
        dialog->FromPage = 1;
        dialog->ToPage = FQRPrinter->PageCount();
    }
    dialog->Options = poPageNums | poWarning;
    dialog->Orientation = FPage.Orientation() == poLandscape ? 2 : 1;
    dialog->Copies = FPrinterSettings.Copies;
    if (!dialog->Execute()) {
        // Tag tells the caller the outcome: 1 after cancel or a failed dialog, 0 after accept.
        Tag = 1;
        return;
    }

    const TPrinterOrientation orientation = dialog->Orientation == 2 ? poLandscape : poPortrait;
    FPrinterSettings.Copies = dialog->Copies;
    FPrinterSettings.PrinterIndex = printer.printerIndex();
    FPage.SetOrientation(orientation);

    TQRReportPrinterSettings& u = FUserPrinterSettings;
    u.CustomBinCode = dialog->OutputBin;
    u.ExtendedDuplex = dialog->DuplexCode;
    u.PrintQuality = dialog->PrintQuality;
    u.Collate = dialog->Collate;
    u.ColorOption = dialog->ColorOption;
    u.Copies = dialog->Copies;
    u.Orientation = orientation;
    // This default is kept when binFromCode finds no bin for the device source.
    u.OutputBin = FPrinterSettings.OutputBin;
    // Drivers may number their own sources from 256 up, after the standard ones.
    const int sourceCode = dialog->OutputBin > 255 ? dialog->OutputBin - 256 : dialog->OutputBin;
    // For example, 260 becomes 4 and 7 stays 7 before the lookup.
    if (const std::optional<TQRBin> bin = binFromCode(sourceCode)) u.OutputBin = *bin;
    u.CustomPaperCode = dialog->PaperSize;
    u.PrinterIndex = printer.printerIndex();
    u.FirstPage = dialog->FromPage;
    u.LastPage = dialog->ToPage;
    u.Duplex = dialog->Duplex;

    // Only an explicit page range limits printing; any other range stores 0 to 0. The user
    // settings above keep FromPage and ToPage whatever the range.
    if (dialog->PrintRange == prPageNums) {
        FPrinterSettings.FirstPage = dialog->FromPage;
        FPrinterSettings.LastPage = dialog->ToPage;
    } else {
        FPrinterSettings.FirstPage = 0;
        FPrinterSettings.LastPage = 0;
    }
    FPrinterSettings.Pages = dialog->Pages;
    Tag = 0;
}

}  // namespace talvik
