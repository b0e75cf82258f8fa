/*
 * Tests the printer-device layer from two sides. ScriptedPrinter is a scripted list of printers:
 * it makes one current by name or index, hands out its device mode, and records every selectDevice
 * call in `selections`. CupsPrinter's static functions translate Qt paper sources and page sizes
 * to device codes and back, and apply a DeviceMode to a QPrinter and read it again. A PDF-writing
 * QPrinter stands in for a queue, so the round trips run on any machine; only the no-queues case
 * depends on the machine it runs on.
 */
#include <gtest/gtest.h>

#include <QPrinter>

#include "platform/core/error.h"
#include "platform/printing/cupsprinter.h"
#include "platform/printing/scriptedprinter.h"

using namespace talvik;

namespace {

// Index 0 is "Laser" and index 1 is "Tinte". The second printer's default paper size is 1, so a
// test can tell from the mode alone which printer became current.
ScriptedPrinter twoPrinters() {
    ScriptedPrinter::Printer second = ScriptedPrinter::standardPrinter("Tinte");
    second.defaultMode.paperSize = 1;
    return ScriptedPrinter({ScriptedPrinter::standardPrinter("Laser"), second});
}

}  // namespace

// `selections` holds two entries, this test's own selectDevice and the one ResetDeviceMode makes.
// The reset passes no mode, so the driver default of 1 copy replaces the 4 set here, and the
// printer stays at index 0.
TEST(ScriptedPrinter, ResetDeviceModeReselectsTheSamePrinterWithDriverDefaults) {
    ScriptedPrinter printer = twoPrinters();
    DeviceMode changed = *printer.deviceMode();
    changed.copies = 4;
    // currentNames keeps the same printer selected, while &changed supplies the mode that replaces
    // its defaults.
    printer.selectDevice(printer.currentNames(), &changed);
    ASSERT_EQ(printer.deviceMode()->copies, 4);

    ResetDeviceMode(printer);

    ASSERT_EQ(printer.selections.size(), 2u);
    EXPECT_EQ(printer.selections.back().names.device, "Laser");
    EXPECT_FALSE(printer.selections.back().mode.has_value());
    EXPECT_EQ(printer.deviceMode()->copies, 1);
    EXPECT_EQ(printer.printerIndex(), 0);
}

TEST(ScriptedPrinter, SelectingByNameMakesThatPrinterCurrent) {
    ScriptedPrinter printer = twoPrinters();
    // Selecting by device name moves the index to 1 and brings that printer's own default mode,
    // whose paper size is 1.
    printer.selectDevice({"Tinte", "CUPS", ""}, nullptr);
    EXPECT_EQ(printer.printerIndex(), 1);
    EXPECT_EQ(printer.deviceMode()->paperSize, 1);
    EXPECT_THROW(printer.selectDevice({"Fehlt", "CUPS", ""}, nullptr), Error);
    // Index 2 is past the end and -2 is below -1, so both are errors, whereas -1 falls back to the
    // first printer.
    EXPECT_THROW(printer.setPrinterIndex(2), Error);
    EXPECT_THROW(printer.setPrinterIndex(-2), Error);
    printer.setPrinterIndex(-1);  // "no printer chosen" means the default printer
    EXPECT_EQ(printer.printerIndex(), 0);
}

// With an empty list the index is -1, and everything that needs a current printer throws an Error
// instead of guessing.
TEST(ScriptedPrinter, WithoutPrintersNothingIsCurrent) {
    ScriptedPrinter printer;
    EXPECT_TRUE(printer.printers().isEmpty());
    EXPECT_EQ(printer.printerIndex(), -1);
    EXPECT_THROW(printer.currentNames(), Error);
    EXPECT_THROW(ResetDeviceMode(printer), Error);
}

TEST(CupsPrinter, PaperSourceCodesFollowTheBinNumbers) {
    // Qt's paper sources in enum order against the device codes; Cassette and FormSource skip 12, 13.
    const struct {
        int qt;
        int code;
    } cases[] = {{QPrinter::OnlyOne, 1},
                 {QPrinter::Lower, 2},
                 {QPrinter::Auto, 7},
                 {QPrinter::Cassette, 14},
                 {QPrinter::FormSource, 15}};
    for (const auto& c : cases) {
        // Each pair is checked in both directions, so the two tables cannot drift apart.
        EXPECT_EQ(CupsPrinter::paperSourceCode(c.qt), c.code) << c.qt;
        EXPECT_EQ(CupsPrinter::qtPaperSource(c.code), c.qt) << c.code;
    }
    // Code 12 has no Qt paper source, so the reverse lookup gives -1.
    EXPECT_EQ(CupsPrinter::qtPaperSource(12), -1);
}

TEST(CupsPrinter, AMachineWithoutQueuesGivesAnEmptyListAndNoMode) {
    CupsPrinter printer;
    // This test only means something where no print queues exist, so it is skipped anywhere else.
    if (!printer.printers().isEmpty()) GTEST_SKIP() << "this machine has printers";
    EXPECT_EQ(printer.printerIndex(), -1);
    EXPECT_FALSE(printer.deviceMode().has_value());
    EXPECT_FALSE(printer.paperCodes().has_value());
    EXPECT_EQ(printer.qprinter(), nullptr);
    EXPECT_THROW(printer.capabilities(), Error);
    // A refresh on a machine without queues still finds nothing current.
    printer.refresh();
    EXPECT_EQ(printer.printerIndex(), -1);
}

namespace {

// A QPrinter writing PDF needs no print queue, yet keeps the settings a queue would get.
std::unique_ptr<QPrinter> pdfPrinter() {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    return printer;
}

// Every field flag ORed together, so readMode fills in all of them.
constexpr uint32_t kAllFields = DeviceMode::Orientation | DeviceMode::PaperSize | DeviceMode::PaperLength |
                                DeviceMode::PaperWidth | DeviceMode::Copies | DeviceMode::PrintQuality |
                                DeviceMode::Color | DeviceMode::Duplex | DeviceMode::Collate;

}  // namespace

// Widths and lengths are in tenths of a millimetre. Code 9, for example, reads back as 2100 by
// 2970, which is 210 mm by 297 mm, although only the PaperSize field was set.
TEST(CupsPrinter, PaperCodesMapToQtPageSizesAndBack) {
    const struct {
        int16_t code;
        int16_t width, length;  // 0.1 mm, as read back
    } cases[] = {{1, 2159, 2794},  {5, 2159, 3556},  {8, 2970, 4200},  {9, 2100, 2970},
                 {11, 1480, 2100}, {20, 1048, 2413}, {27, 1100, 2200}, {66, 4200, 5940}};
    for (const auto& c : cases) {
        auto printer = pdfPrinter();
        DeviceMode mode;
        mode.fields = DeviceMode::PaperSize;
        mode.paperSize = c.code;
        CupsPrinter::applyMode(*printer, mode);
        const DeviceMode read = CupsPrinter::readMode(*printer, kAllFields);
        EXPECT_EQ(read.paperSize, c.code);
        EXPECT_EQ(read.paperWidth, c.width) << c.code;
        EXPECT_EQ(read.paperLength, c.length) << c.code;
    }
}

TEST(CupsPrinter, AppliedModeReadsBack) {
    const struct {
        const char* name;
        DeviceMode mode;
    } cases[] = {
        {"A3 landscape, 3 uncollated grey copies at 300 dpi", {kAllFields, 2, 8, 0, 0, 3, 0, 300, 1, 2, 0}},
        {"A4 portrait, collated colour copies", {kAllFields, 1, 9, 0, 0, 2, 0, 600, 2, 3, 1}},
        {"custom paper from width and length", {kAllFields, 1, 256, 1500, 1000, 1, 0, 600, 2, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto printer = pdfPrinter();
        CupsPrinter::applyMode(*printer, c.mode);
        DeviceMode read = CupsPrinter::readMode(*printer, kAllFields);
        DeviceMode want = c.mode;
        // Named sizes come back with their dimensions filled in even though the case gave 0 for
        // them. Custom size 256 keeps the width and length that were given.
        if (want.paperSize == 9) want.paperWidth = 2100, want.paperLength = 2970;
        if (want.paperSize == 8) want.paperWidth = 2970, want.paperLength = 4200;
        // PDF output has no paper sources and prints one-sided; a queue keeps both.
        read.defaultSource = want.defaultSource;
        read.duplex = want.duplex;
        EXPECT_EQ(read, want);
    }
}

// applyMode only touches fields flagged in mode.fields. The copies of 1 and the orientation of 1
// are ignored, so the 4 copies and landscape, which reads back as 2, stay.
TEST(CupsPrinter, UnmarkedFieldsAreLeftAlone) {
    auto printer = pdfPrinter();
    printer->setCopyCount(4);
    printer->setPageOrientation(QPageLayout::Landscape);
    DeviceMode mode;
    mode.fields = DeviceMode::PaperSize;
    mode.paperSize = 11;
    mode.copies = 1;
    mode.orientation = 1;
    CupsPrinter::applyMode(*printer, mode);
    const DeviceMode read = CupsPrinter::readMode(*printer, kAllFields);
    EXPECT_EQ(read.copies, 4);
    EXPECT_EQ(read.orientation, 2);
    EXPECT_EQ(read.paperSize, 11);
}
