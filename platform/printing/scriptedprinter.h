#pragma once
// A printer device whose printers a test describes: names, resolution, offsets, offered paper
// codes and the device mode the driver gives. It records every selection made on it, so a test
// can see what a settings object applied, and every document printed on it, sheet by sheet.

#include <QPainter>
#include <QPicture>
#include <deque>
#include <functional>
#include <vector>

#include "platform/printing/printerdevice.h"

namespace talvik {

class ScriptedPrinter : public PrinterDevice {
public:
    struct Printer {
        DeviceNames names;
        DeviceMode defaultMode;  // what the driver gives after a reset
        DeviceCaps caps;
        std::optional<std::vector<int>> paperCodes;  // empty optional: the driver cannot list them
        bool failCapabilities = false;               // capabilities() throws
        int emptyModeFetches = 0;                    // the next n deviceMode() calls give none
    };

    struct Selection {
        DeviceNames names;
        std::optional<DeviceMode> mode;  // empty: selected with the driver's defaults
    };

    struct Document {
        enum State { Printing, Ended, Aborted };
        QString title;
        QString device;
        std::optional<DeviceMode> mode;  // the current printer's mode as the document began
        std::deque<QPicture> sheets;     // what was drawn on each sheet, in device pixels
        State state = Printing;
    };

    ScriptedPrinter() = default;
    explicit ScriptedPrinter(std::vector<Printer> printers, int current = 0);

    // A printer at 600 ppi, A4 sheet, offsets 100 x 100 pixels, every orientation and size field
    // in its mask, offering Letter, A4, A3 and A5.
    static Printer standardPrinter(const QString& name = QStringLiteral("Laser"));

    QStringList printers() const override;
    void refresh() override { ++refreshCount; }
    int printerIndex() const override { return current_; }
    void setPrinterIndex(int index) override;
    DeviceNames currentNames() const override;
    std::optional<DeviceMode> deviceMode() const override;
    void selectDevice(const DeviceNames& names, const DeviceMode* mode) override;
    DeviceCaps capabilities() const override;
    std::optional<std::vector<int>> paperCodes() const override;

    bool beginDoc(const QString& title) override;
    bool printing() const override { return painter_.isActive(); }
    QPainter& canvas() override;
    void newPage() override;
    void abortDoc() override;
    int endDoc() override;
    int lastJob() const override { return lastJob_; }

    // The described printers; a test may change them at any time.
    std::vector<Printer> installed;
    // The first printer stands for the system's default one. Every selectDevice call, in order.
    std::vector<Selection> selections;
    int refreshCount = 0;
    // Every document begun, in order; a job's id is its position here plus one.
    std::vector<Document> documents;
    // The printer refuses to begin documents.
    bool refuseDocuments = false;
    // Called as something is drawn on a sheet (canvas() asked for), with the sheet's number
    // (1 and up): a test's way to act in the middle of a page.
    std::function<void(int sheet)> onDraw;

private:
    Printer& currentPrinter();
    const Printer& currentPrinter() const;
    // Makes printer index current with the given mode.
    void makeCurrent(size_t index, const DeviceMode& mode);

    int current_ = -1;
    std::vector<std::optional<DeviceMode>> modes_;  // the current mode of each printer
    QPainter painter_;                              // on the last sheet of the last document while it prints
    int lastJob_ = 0;
};

}  // namespace talvik
