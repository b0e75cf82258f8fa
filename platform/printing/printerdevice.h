#pragma once
// The printer as the report printer object and its settings see it: a list of installed printers
// with a current one, and for that one its names, device mode and capabilities. One process-wide
// instance stands for "the application's printer"; tests put a scripted one in its place.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "platform/printing/devicemode.h"

class QPrinter;

namespace talvik {

// The three names that identify a printer to the system. On Linux the device is the CUPS queue
// name, the driver "CUPS" (or the PPD's make and model) and the port the device URI.
struct DeviceNames {
    QString device;
    QString driver;
    QString port;
};

class PrinterDevice {
public:
    virtual ~PrinterDevice() = default;

    // The installed printers as last listed; empty on a machine without printers.
    virtual QStringList printers() const = 0;
    // Asks the system again for its printers; the current index is kept when still valid, else
    // the default printer becomes current.
    virtual void refresh() = 0;
    // Index into printers() of the current printer; -1 when there is none.
    virtual int printerIndex() const = 0;
    // Makes printer index current with its driver's default device mode; -1 picks the system's
    // default printer. Other values out of range throw Error(Invalid).
    virtual void setPrinterIndex(int index) = 0;

    // Names and device mode of the current printer. Throws Error(NotFound) without a printer.
    // The mode is empty when the driver has none to give (yet).
    virtual DeviceNames currentNames() const = 0;
    virtual std::optional<DeviceMode> deviceMode() const = 0;
    // Selects the printer with these names again, with the given device mode (nullptr: the
    // driver's defaults), so that the next document uses it. Throws Error(NotFound) for names
    // that match no installed printer.
    virtual void selectDevice(const DeviceNames& names, const DeviceMode* mode) = 0;

    // Capabilities of the current printer as its device mode sets it up. Throws on failure.
    virtual DeviceCaps capabilities() const = 0;
    // Paper codes the current printer offers; empty optional when it cannot tell.
    virtual std::optional<std::vector<int>> paperCodes() const = 0;

    // The Qt printer that prints with the current selection; nullptr for devices that cannot
    // print (the scripted one).
    virtual QPrinter* qprinter() { return nullptr; }
};

// The application's printer object. Made on first use (the CUPS device) unless one was set.
PrinterDevice& applicationPrinter();
// Replaces the application's printer (tests, or a program that wants another back end) and
// returns the previous one. Passing nullptr makes the next applicationPrinter() build the CUPS
// device again.
std::unique_ptr<PrinterDevice> setApplicationPrinter(std::unique_ptr<PrinterDevice> printer);

// Reads the current printer's names and selects the same printer again without a device mode, so
// that its driver's default mode is used from then on.
void ResetDeviceMode(PrinterDevice& printer);

}  // namespace talvik
