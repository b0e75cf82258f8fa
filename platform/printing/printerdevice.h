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

class QPainter;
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

    // The Qt printer set up for the current selection, for Qt's print dialog; nullptr for devices
    // that are not Qt printers (the scripted one).
    virtual QPrinter* qprinter() { return nullptr; }

    // Printing a document on the current printer, with its device mode as it stands when the
    // document begins. One document at a time.
    //
    // Starts a document with this title; false when the printer does not take one (no printer
    // selected, no room for the spool file). A document still open is aborted first.
    virtual bool beginDoc(const QString& title) = 0;
    virtual bool printing() const = 0;
    // The canvas of the sheet in hand, in device pixels, its origin at the top left corner of the
    // printable area (the physical offsets away from the sheet's corner). Only while printing().
    virtual QPainter& canvas() = 0;
    // Ends the sheet in hand and starts the next one.
    virtual void newPage() = 0;
    // Drops the document: nothing of it reaches the printer.
    virtual void abortDoc() = 0;
    // Hands the document to the printer and returns the id of the job it became. The document is
    // over either way; throws Error(Io) when the printer refuses it.
    virtual int endDoc() = 0;
    // The job the last document became; 0 when it was aborted, refused or not yet ended.
    virtual int lastJob() const = 0;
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
