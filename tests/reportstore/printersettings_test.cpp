/*
 * Checks TPrinterSettings against scripted printers: the paper and bin code tables, half-to-even
 * rounding, what reading a printer's device mode and capabilities fills in, which setters a
 * driver's field mask lets through, and how ApplySettings writes a mode back as one printer
 * selection. Each test installs its printers with ScopedPrinter before calling SetPrinter, because
 * reading goes to the installed device. Any edits to the scripted printer's data are made before
 * SetPrinter. The helper without() models drivers that lack some fields by clearing bits of the
 * default mode's mask.
 */
#include "reportstore/printersettings.h"

#include <gtest/gtest.h>

#include "platform/core/error.h"
#include "printer_fixtures.h"

using namespace talvik;
using talvik::testing::laser;
using talvik::testing::ScopedPrinter;

namespace {

using Printer = ScriptedPrinter::Printer;

// Copies the standard "Laser" printer and clears the given bits from its default mode's field
// mask, so that settings read from it treat those fields as absent.
Printer without(uint32_t fields) {
    Printer p = laser();
    p.defaultMode.fields &= ~fields;
    return p;
}

}  // namespace

// Each table pair must map both ways. Code 69 lies just past the last listed size (A3ExtraTrans,
// 68), and code 300 matches nothing, so neither gives a size.
TEST(PaperTables, CodesAndBinsTranslateBothWays) {
    const struct {
        TQRPaperSize size;
        int code;
    } papers[] = {{TQRPaperSize::Default, 0},
                  {TQRPaperSize::Letter, 1},
                  {TQRPaperSize::A4, 9},
                  {TQRPaperSize::A3ExtraTrans, 68},
                  {TQRPaperSize::Custom, 256}};
    for (const auto& c : papers) {
        EXPECT_EQ(paperCode(c.size), c.code);
        EXPECT_EQ(paperSizeFromCode(c.code), c.size) << c.code;
    }
    EXPECT_FALSE(paperSizeFromCode(69).has_value());
    EXPECT_FALSE(paperSizeFromCode(300).has_value());

    // Codes shared by two bins give the first one.
    EXPECT_EQ(binFromCode(1), TQRBin::First);
    // Cassette and Last both map to 14, so 14 gives Cassette. In the same way, 1 gives First
    // although binCode(Upper) is also 1.
    EXPECT_EQ(binFromCode(14), TQRBin::Cassette);
    EXPECT_EQ(binFromCode(7), TQRBin::Auto);
    // Codes 12 and 15 belong to no bin, so the lookup gives an empty optional rather than a
    // fallback.
    EXPECT_FALSE(binFromCode(12).has_value());
    EXPECT_FALSE(binFromCode(15).has_value());
    EXPECT_EQ(binCode(TQRBin::Upper), 1);
    EXPECT_EQ(binCode(TQRBin::Last), 14);
}

TEST(PaperTables, RoundingTakesHalvesToTheEvenNeighbour) {
    const struct {
        long double value;
        long long rounded;
    } cases[] = {{0.5L, 0}, {1.5L, 2}, {2.5L, 2}, {-2.5L, -2}, {42.333L, 42}, {2159.0L, 2159}, {793.7L, 794}};
    // 0.5 and 2.5 go down to the even 0 and 2, while 1.5 goes up to 2. The value 793.7 is what
    // 2100 tenths gives at the screen factor 96/254.
    for (const auto& c : cases) EXPECT_EQ(roundHalfEven(c.value), c.rounded) << static_cast<double>(c.value);
}

// No SetPrinter call is made here, so every value is the constructor's own. Copies starts at 0 and
// only becomes 1 once a device is read.
TEST(PrinterSettings, CreateGivesTheDocumentedDefaults) {
    ScopedPrinter printer({laser()});
    TPrinterSettings s;
    EXPECT_EQ(s.Index(), -1);
    EXPECT_EQ(s.Copies(), 0);
    EXPECT_EQ(s.ColorOption(), 1);
    EXPECT_EQ(s.MemoryLimit(), 250000);
    EXPECT_EQ(s.Orientation(), poPortrait);
    EXPECT_EQ(s.OutputBin(), TQRBin::First);
    EXPECT_EQ(s.PaperSize(), TQRPaperSize::A4);
    EXPECT_EQ(s.Printer(), nullptr);
    EXPECT_FALSE(s.DevMode().has_value());
}

// The standard printer's offsets are 100 pixels at 600 ppi, and its default mode has duplex 1, so
// ExtendedDuplex reads 1 and Duplex is false.
TEST(PrinterSettings, ReadingTakesTheDeviceModeAndCapabilities) {
    ScopedPrinter printer({laser()});
    TPrinterSettings s;
    s.SetPrinter(&*printer);

    EXPECT_EQ(s.Device(), "Laser");
    EXPECT_EQ(s.Driver(), "CUPS");
    EXPECT_EQ(s.Port(), "ipp://localhost/printers/Laser");
    EXPECT_EQ(s.PixelsPerX(), 600);
    EXPECT_EQ(s.PixelsPerY(), 600);
    // 100 pixels at 600 ppi is 42.33 tenths of a millimetre.
    EXPECT_EQ(s.LeftOffset(), 42);
    EXPECT_EQ(s.TopOffset(), 42);
    EXPECT_EQ(s.Copies(), 1);
    EXPECT_EQ(s.OutputBin(), TQRBin::Auto);
    EXPECT_EQ(s.PaperSize(), TQRPaperSize::A4);
    EXPECT_FALSE(s.Duplex());
    EXPECT_EQ(s.ExtendedDuplex(), 1);
    EXPECT_EQ(s.PrintQuality(), 600);
    EXPECT_EQ(s.Index(), 0);
    // These are the papers the standard printer lists, plus Custom, which counts as offered after
    // every successful reading. Legal is not listed, and Default is never reported as supported.
    for (TQRPaperSize offered :
         {TQRPaperSize::Letter, TQRPaperSize::A3, TQRPaperSize::A4, TQRPaperSize::A5, TQRPaperSize::Custom})
        EXPECT_TRUE(s.GetPaperSizeSupported(offered)) << static_cast<int>(offered);
    EXPECT_FALSE(s.GetPaperSizeSupported(TQRPaperSize::Legal));
    EXPECT_FALSE(s.GetPaperSizeSupported(TQRPaperSize::Default));
}

TEST(PrinterSettings, SheetSizeComesFromPhysicalPixelsForDefaultPaper) {
    Printer p = laser();
    // The unmatched code 300 leaves the size at Default. In that case width and length come from
    // the physical pixel size: 2400 / 600 × 254 = 1016 and 3000 / 600 × 254 = 1270.
    p.defaultMode.paperSize = 300;  // matches no size: the paper stays Default
    p.caps.physicalWidth = 2400;    // 1016 x 1270 tenths at 600 ppi
    p.caps.physicalHeight = 3000;
    ScopedPrinter printer({p});
    TPrinterSettings s;
    s.SetPrinter(&*printer);
    EXPECT_EQ(s.PaperSize(), TQRPaperSize::Default);
    EXPECT_EQ(s.PaperWidth(), 1016);
    EXPECT_EQ(s.PaperLength(), 1270);
    // Once a named size is chosen, its table dimensions in tenths of a millimetre replace the
    // physical sheet.
    s.SetPaperSize(TQRPaperSize::A4);
    EXPECT_EQ(s.PaperWidth(), 2100);
    EXPECT_EQ(s.PaperLength(), 2970);
    s.SetOrientation(poLandscape);  // the getters do not turn with the page
    EXPECT_EQ(s.PaperWidth(), 2100);
    EXPECT_EQ(s.PaperLength(), 2970);
}

// Source 15 and paper 300 have no table entry. The read keeps the fallbacks First and Default
// instead of failing.
TEST(PrinterSettings, UnmatchedCodesKeepTheirFallbacks) {
    Printer p = laser();
    p.defaultMode.defaultSource = 15;
    p.defaultMode.paperSize = 300;
    ScopedPrinter printer({p});
    TPrinterSettings s;
    s.SetPrinter(&*printer);
    EXPECT_EQ(s.OutputBin(), TQRBin::First);
    EXPECT_EQ(s.PaperSize(), TQRPaperSize::Default);
}

TEST(PrinterSettings, MissingMaskBitsGiveFallbacksAndRefuseSetters) {
    ScopedPrinter printer({without(DeviceMode::Copies | DeviceMode::Orientation | DeviceMode::Duplex |
                                   DeviceMode::DefaultSource)});
    // These values sit in the mode but their mask bits are cleared. The reading ignores them:
    // Copies falls back to 1, and Duplex and ExtendedDuplex fall back to false and 0.
    printer->installed[0].defaultMode.copies = 3;
    printer->installed[0].defaultMode.duplex = 2;
    TPrinterSettings s;
    s.SetPrinter(&*printer);
    EXPECT_EQ(s.Copies(), 1);
    EXPECT_FALSE(s.Duplex());
    EXPECT_EQ(s.ExtendedDuplex(), 0);

    // With the mask bits missing, each of these setters leaves its field untouched. Orientation
    // stays portrait and the bin stays First.
    s.SetCopies(5);
    s.SetOrientation(poLandscape);
    s.SetDuplex(true);
    s.SetOutputBin(TQRBin::Manual);
    EXPECT_EQ(s.Copies(), 1);
    EXPECT_EQ(s.Orientation(), poPortrait);
    EXPECT_FALSE(s.Duplex());
    EXPECT_EQ(s.OutputBin(), TQRBin::First);
}

TEST(PrinterSettings, SupportedFieldsTakeTheSetterValues) {
    ScopedPrinter printer({laser()});
    TPrinterSettings s;
    s.SetPrinter(&*printer);
    s.SetCopies(5);
    s.SetOrientation(poLandscape);
    s.SetDuplex(true);
    s.SetOutputBin(TQRBin::Manual);
    EXPECT_EQ(s.Copies(), 5);
    EXPECT_EQ(s.Orientation(), poLandscape);
    EXPECT_TRUE(s.Duplex());
    EXPECT_EQ(s.OutputBin(), TQRBin::Manual);
}

TEST(PrinterSettings, PaperSizeIsTakenOnlyWhenOffered) {
    ScopedPrinter printer({laser()});
    // Only Letter (1) and A4 (9) are listed, so requests for other sizes are dropped.
    printer->installed[0].paperCodes = std::vector<int>{1, 9};  // no A3 (code 8)
    TPrinterSettings s;
    s.SetPrinter(&*printer);
    const struct {
        TQRPaperSize request;
        TQRPaperSize result;
    } steps[] = {
        {TQRPaperSize::A3, TQRPaperSize::A4},            // not offered: ignored
        {TQRPaperSize::Default, TQRPaperSize::Default},  // always taken
        {TQRPaperSize::Custom, TQRPaperSize::Custom},    // offered after every reading
        {TQRPaperSize::Letter, TQRPaperSize::Letter},   {static_cast<TQRPaperSize>(75), TQRPaperSize::Letter},
    };
    // The steps share one settings object, so each result depends on the one before. The unknown
    // value 75 is refused and leaves the previous step's Letter in place.
    for (const auto& step : steps) {
        s.SetPaperSize(step.request);
        EXPECT_EQ(s.PaperSize(), step.result) << static_cast<int>(step.request);
    }
}

TEST(PrinterSettings, APrinterThatCannotListPapersOffersOnlyCustom) {
    Printer p = laser();
    // With no paper list at all, only Custom is still reported as supported.
    p.paperCodes.reset();
    ScopedPrinter printer({p});
    TPrinterSettings s;
    s.SetPrinter(&*printer);
    EXPECT_TRUE(s.GetPaperSizeSupported(TQRPaperSize::Custom));
    EXPECT_FALSE(s.GetPaperSizeSupported(TQRPaperSize::A4));
}

TEST(PrinterSettings, WithoutAnyInstalledPrinterEveryPaperAndOrientationIsTaken) {
    // Common on Linux desktops: a landscape report must stay landscape in the preview.
    ScopedPrinter printer({});
    TPrinterSettings s;
    // With an empty printer list, nothing is read and no device mode exists. Orientation and paper
    // setters still accept any value, so a landscape report can keep its shape.
    s.SetPrinter(&*printer);  // no printer listed: nothing is read
    EXPECT_FALSE(s.DevMode().has_value());
    s.SetOrientation(poLandscape);
    s.SetPaperSize(TQRPaperSize::A3);
    EXPECT_EQ(s.Orientation(), poLandscape);
    EXPECT_EQ(s.PaperSize(), TQRPaperSize::A3);
    EXPECT_TRUE(s.GetPaperSizeSupported(TQRPaperSize::Env10));
    // Fields other than orientation and paper still need a device.
    s.SetCopies(5);
    // Copies needs a device mode, so the constructor's 0 remains.
    EXPECT_EQ(s.Copies(), 0);
}

TEST(PrinterSettings, AFailedReadClearsThePrinterAndTheSettersObeyAgain) {
    Printer p = laser();
    p.failCapabilities = true;
    ScopedPrinter printer({p});
    TPrinterSettings s;
    // Failing capabilities clear the printer. Unlike the no-printer case, orientation and paper
    // setters then refuse, leaving portrait and the constructor's A4.
    s.SetPrinter(&*printer);
    EXPECT_EQ(s.Printer(), nullptr);
    s.SetOrientation(poLandscape);
    s.SetPaperSize(TQRPaperSize::A3);
    EXPECT_EQ(s.Orientation(), poPortrait);
    EXPECT_EQ(s.PaperSize(), TQRPaperSize::A4);  // the reading stopped before the paper
}

TEST(PrinterSettings, AnEmptyDeviceModeIsFetchedOnceMore) {
    ScopedPrinter printer({laser()});
    // The first fetch of the device mode comes back empty, and the second succeeds. The test
    // expects one retry to be enough for a full reading.
    printer->installed[0].emptyModeFetches = 1;
    TPrinterSettings s;
    s.SetPrinter(&*printer);
    EXPECT_TRUE(s.DevMode().has_value());
    EXPECT_EQ(s.PixelsPerX(), 600);
}

TEST(PrinterSettings, WithoutDeviceModeNothingIsSupportedAndApplyingDoesNothing) {
    ScopedPrinter printer({laser()});
    // Two empty fetches leave no mode even though the printer stays set. The setters then refuse,
    // and ApplySettings makes no selection.
    printer->installed[0].emptyModeFetches = 2;
    TPrinterSettings s;
    s.SetPrinter(&*printer);
    EXPECT_FALSE(s.DevMode().has_value());
    EXPECT_NE(s.Printer(), nullptr);
    s.SetCopies(4);
    EXPECT_EQ(s.Copies(), 0);
    s.ApplySettings();
    EXPECT_TRUE(printer->selections.empty());
}

TEST(PrinterSettings, ReadingEventCanTakeOverOrFail) {
    ScopedPrinter printer({laser()});
    TPrinterSettings handled;
    // A handler that sets handled supplies the mode itself, so the capabilities are not read and
    // PixelsPerX stays 0.
    handled.SetOnGetPrinterSettings([](TPrinterSettings*, bool& h, DeviceMode& mode) {
        mode.copies = 9;
        h = true;
    });
    handled.SetPrinter(&*printer);
    EXPECT_EQ(handled.PixelsPerX(), 0);
    EXPECT_EQ(handled.DevMode()->copies, 9);
    EXPECT_NE(handled.Printer(), nullptr);

    TPrinterSettings failing;
    failing.SetOnGetPrinterSettings(
        [](TPrinterSettings*, bool&, DeviceMode&) { throw Error(Error::Kind::Io, "Treiberfehler"); });
    // The throwing handler does not escape SetPrinter, because the call is not wrapped in
    // EXPECT_THROW. Instead the printer is cleared.
    failing.SetPrinter(&*printer);
    EXPECT_EQ(failing.Printer(), nullptr);
}

// Example "quality 0 is medium": the setting 0 is written as -3 and kept as -3. In "no quality
// field", the setting still becomes -3, but the written mode keeps the driver's 600.
TEST(PrinterSettings, ApplyingWritesTheFieldsByTheRules) {
    const struct {
        const char* name;
        uint32_t removed;  // mask bits the printer lacks
        int extendedDuplex;
        bool duplex;
        int quality;
        int color;
        int16_t wantDuplex;   // 0: field not written (stays at the driver's 1)
        int16_t wantQuality;  // written value, or the driver's 600 when unsupported
        int16_t wantColor;    // written value, or the driver's 1 when unsupported
        int keptQuality;      // the settings' own field afterwards
        int keptColor;
    } cases[] = {
        {"extended duplex wins", 0, 2, false, 300, 2, 2, 300, 2, 300, 2},
        {"duplex flag gives horizontal", 0, 0, true, 300, 2, 3, 300, 2, 300, 2},
        {"simplex", 0, 0, false, 300, 1, 1, 300, 1, 300, 1},
        {"quality 0 is medium", 0, 0, false, 0, 1, 1, -3, 1, -3, 1},
        {"colour 0 on a colour printer", 0, 0, false, 300, 0, 1, 300, 2, 300, 2},
        {"colour 0 without colour field", DeviceMode::Color, 0, false, 300, 0, 1, 300, 1, 300, 1},
        {"no duplex field", DeviceMode::Duplex, 3, true, 300, 1, 1, 300, 1, 300, 1},
        {"no quality field", DeviceMode::PrintQuality, 0, false, 0, 1, 1, 600, 1, -3, 1},
    };
    // Each case gets a fresh printer and settings, so cases cannot affect one another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedPrinter printer({without(c.removed)});
        TPrinterSettings s;
        s.SetPrinter(&*printer);
        s.SetExtendedDuplex(c.extendedDuplex);
        s.SetDuplex(c.duplex);
        s.SetPrintQuality(c.quality);
        s.SetColorOption(c.color);
        s.ApplySettings();
        ASSERT_EQ(printer->selections.size(), 1u);
        const DeviceMode& m = *printer->selections[0].mode;
        EXPECT_EQ(m.duplex, c.wantDuplex);
        // A field the driver lacks is not added to the mask when written. A field it has stays
        // marked.
        EXPECT_EQ(m.has(DeviceMode::Duplex), !(c.removed & DeviceMode::Duplex));
        EXPECT_EQ(m.printQuality, c.wantQuality);
        EXPECT_EQ(m.color, c.wantColor);
        EXPECT_EQ(s.PrintQuality(), c.keptQuality);
        EXPECT_EQ(s.ColorOption(), c.keptColor);
    }
}

TEST(PrinterSettings, ApplyingWritesPaperSourceOrientationAndCopies) {
    // Copies and Collate are removed from the mask. This shows that Copies is written regardless,
    // while Collate is skipped.
    ScopedPrinter printer({without(DeviceMode::Copies | DeviceMode::Collate)});
    TPrinterSettings s;
    s.SetPrinter(&*printer);
    s.SetPaperSize(TQRPaperSize::A3);
    s.SetOrientation(poLandscape);
    s.SetOutputBin(TQRBin::Cassette);
    s.SetCollate(1);
    s.ApplySettings();
    DeviceMode m = *printer->selections.at(0).mode;
    EXPECT_EQ(printer->selections[0].names.device, "Laser");
    // A3 is code 8 and is written with its dimensions in tenths. Landscape is written as 2, and
    // Cassette as 14.
    EXPECT_EQ(m.paperSize, 8);
    EXPECT_EQ(m.paperWidth, 2970);
    EXPECT_EQ(m.paperLength, 4200);
    EXPECT_EQ(m.orientation, 2);
    EXPECT_EQ(m.defaultSource, 14);
    EXPECT_TRUE(m.has(DeviceMode::Copies));  // written in every case
    EXPECT_EQ(m.copies, 1);
    EXPECT_EQ(m.collate, 0);  // no collate field: left alone

    // With the custom-code flags on, the raw codes 123 and 260 replace the table codes in the
    // second selection.
    s.SetUseCustomPaperCode(true);
    s.SetCustomPaperCode(123);
    s.SetUseCustomBinCode(true);
    s.SetCustomBinCode(260);
    s.ApplySettings();
    m = *printer->selections.at(1).mode;
    EXPECT_EQ(m.paperSize, 123);
    EXPECT_EQ(m.defaultSource, 260);
}

TEST(PrinterSettings, DefaultPaperLeavesThePaperSizeFieldAlone) {
    Printer p = laser();
    p.defaultMode.paperSize = 1;
    p.caps.physicalWidth = 5100;  // Letter sheet at 600 ppi
    p.caps.physicalHeight = 6600;
    ScopedPrinter printer({p});
    TPrinterSettings s;
    s.SetPrinter(&*printer);
    // Default writes no paper code, so the driver's 1 remains. Width and length still come from
    // the physical sheet: 5100 / 600 × 254 = 2159 and 6600 / 600 × 254 = 2794.
    s.SetPaperSize(TQRPaperSize::Default);
    s.ApplySettings();
    const DeviceMode& m = *printer->selections.at(0).mode;
    EXPECT_EQ(m.paperSize, 1);
    EXPECT_EQ(m.paperWidth, 2159);
    EXPECT_EQ(m.paperLength, 2794);
}

TEST(PrinterSettings, ApplyEventCanKeepThePrinterUnchanged) {
    ScopedPrinter printer({laser()});
    TPrinterSettings s;
    s.SetPrinter(&*printer);
    int calls = 0;
    // The handler sees the mode about to be written (portrait, 1). Setting handled stops the
    // selection from being made.
    s.SetOnApplyPrinterSettings([&](TPrinterSettings* sender, bool& handled, DeviceMode& mode) {
        ++calls;
        EXPECT_EQ(sender, &s);
        EXPECT_EQ(mode.orientation, 1);
        handled = true;
    });
    s.ApplySettings();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(printer->selections.empty());
}

TEST(ReportPrinterSettings, CreateGivesTheDocumentedDefaults) {
    // These report-side defaults differ from TPrinterSettings, which starts with A4, a memory
    // limit of 250000, copies 0 and bin First.
    TQRPrinterSettings s;
    EXPECT_EQ(s.Copies, 1);
    EXPECT_EQ(s.OutputBin, TQRBin::Auto);
    EXPECT_EQ(s.PaperSize, TQRPaperSize::Letter);
    EXPECT_EQ(s.PrinterIndex, -1);
    EXPECT_EQ(s.MemoryLimit, 1000000);
    EXPECT_EQ(s.ColorOption, 1);
    EXPECT_EQ(s.FirstPage, 0);
    EXPECT_EQ(s.LastPage, 0);
}
