#include <gtest/gtest.h>

#include <QGuiApplication>

#include "platform/core/error.h"
#include "platform/printing/cupsprinter.h"
#include "platform/printing/scriptedprinter.h"

using namespace talvik;

namespace {

ScriptedPrinter twoPrinters() {
    ScriptedPrinter::Printer second = ScriptedPrinter::standardPrinter("Tinte");
    second.defaultMode.paperSize = 1;
    return ScriptedPrinter({ScriptedPrinter::standardPrinter("Laser"), second});
}

}  // namespace

TEST(ScriptedPrinter, ResetDeviceModeReselectsTheSamePrinterWithDriverDefaults) {
    ScriptedPrinter printer = twoPrinters();
    DeviceMode changed = *printer.deviceMode();
    changed.copies = 4;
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
    printer.selectDevice({"Tinte", "CUPS", ""}, nullptr);
    EXPECT_EQ(printer.printerIndex(), 1);
    EXPECT_EQ(printer.deviceMode()->paperSize, 1);
    EXPECT_THROW(printer.selectDevice({"Fehlt", "CUPS", ""}, nullptr), Error);
    EXPECT_THROW(printer.setPrinterIndex(2), Error);
    EXPECT_THROW(printer.setPrinterIndex(-2), Error);
    printer.setPrinterIndex(-1);  // "no printer chosen" means the default printer
    EXPECT_EQ(printer.printerIndex(), 0);
}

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
        EXPECT_EQ(CupsPrinter::paperSourceCode(c.qt), c.code) << c.qt;
        EXPECT_EQ(CupsPrinter::qtPaperSource(c.code), c.qt) << c.code;
    }
    EXPECT_EQ(CupsPrinter::qtPaperSource(12), -1);
}

TEST(CupsPrinter, AMachineWithoutQueuesGivesAnEmptyListAndNoMode) {
    int argc = 1;
    char name[] = "printing_test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    CupsPrinter printer;
    if (!printer.printers().isEmpty()) GTEST_SKIP() << "this machine has printers";
    EXPECT_EQ(printer.printerIndex(), -1);
    EXPECT_FALSE(printer.deviceMode().has_value());
    EXPECT_FALSE(printer.paperCodes().has_value());
    EXPECT_EQ(printer.qprinter(), nullptr);
    EXPECT_THROW(printer.capabilities(), Error);
    printer.refresh();
    EXPECT_EQ(printer.printerIndex(), -1);
}
