#pragma once
// The printers CUPS knows, reached through Qt Print Support. The device mode is read from and
// written to one QPrinter that stays set up for the current printer, so the next document printed
// on qprinter() uses what was applied.

#include <QPrinterInfo>
#include <string>
#include <utility>
#include <vector>

#include "platform/printing/printerdevice.h"

namespace talvik {

class CupsPrinter : public PrinterDevice {
public:
    CupsPrinter();
    ~CupsPrinter() override;

    QStringList printers() const override;
    void refresh() override;
    int printerIndex() const override { return current_; }
    void setPrinterIndex(int index) override;
    DeviceNames currentNames() const override;
    std::optional<DeviceMode> deviceMode() const override;
    void selectDevice(const DeviceNames& names, const DeviceMode* mode) override;
    DeviceCaps capabilities() const override;
    std::optional<std::vector<int>> paperCodes() const override;
    QPrinter* qprinter() override;

    bool beginDoc(const QString& title) override;
    bool printing() const override { return job_ != nullptr; }
    QPainter& canvas() override;
    void newPage() override;
    void abortDoc() override;
    int endDoc() override;
    int lastJob() const override { return lastJob_; }

    // Mappings between Qt's values and the device-mode codes; public for the print dialog.
    static int paperSourceCode(int qtPaperSource);
    static int qtPaperSource(int code);  // -1 for codes Qt has no source for

    // The device fields a queue's driver fills: all but colour and duplex, which only queues that
    // offer a choice of them have.
    static uint32_t fieldsOf(const QPrinterInfo& info);
    // The device mode a QPrinter is set up for, with the given field mask, and back: the marked
    // fields of a mode written into a QPrinter.
    static DeviceMode readMode(const QPrinter& printer, uint32_t fields);
    static void applyMode(QPrinter& printer, const DeviceMode& mode);
    // The CUPS job options (name, value) that carry the marked fields of a device mode to the
    // queue: copies, collate, sides, media, media-source, orientation, colour and named quality.
    static std::vector<std::pair<std::string, std::string>> jobOptions(const DeviceMode& mode);

private:
    // The system's default printer in the list, else the first one; -1 without printers.
    int defaultIndex() const;
    void select(int index);

    QList<QPrinterInfo> infos_;
    int current_ = -1;
    std::unique_ptr<QPrinter> printer_;
    // The document being printed: a PDF spool file that endDoc hands to the queue.
    struct Job;
    std::unique_ptr<Job> job_;
    int lastJob_ = 0;
};

}  // namespace talvik
