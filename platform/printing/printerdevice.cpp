/*
 * Keeps the process-wide printer in a function-local static that is built as the CUPS device on
 * the first request; swapping in another device hands the previous one, possibly empty, back to
 * the caller.
 */
#include "platform/printing/printerdevice.h"

#include "platform/printing/cupsprinter.h"

namespace talvik {

namespace {
std::unique_ptr<PrinterDevice>& instance() {
    static std::unique_ptr<PrinterDevice> printer;
    return printer;
}
}  // namespace

PrinterDevice& applicationPrinter() {
    auto& printer = instance();
    if (!printer) printer = std::make_unique<CupsPrinter>();
    return *printer;
}

std::unique_ptr<PrinterDevice> setApplicationPrinter(std::unique_ptr<PrinterDevice> printer) {
    std::swap(instance(), printer);
    return printer;
}

void ResetDeviceMode(PrinterDevice& printer) {
    const DeviceNames names = printer.currentNames();
    printer.selectDevice(names, nullptr);
}

}  // namespace talvik
