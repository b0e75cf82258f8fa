/*
 * Carries printer settings between a printer's device mode and plain fields. ReadPrinterSettings
 * takes the device names, the device mode and the capabilities from the PrinterDevice, turning
 * pixel measures into 0.1 mm and device codes into TQRPaperSize and TQRBin through the code
 * helpers here. Most setters accept a value only when Supports finds its field in the device mode;
 * orientation is also accepted, and paper sizes are all accepted, when no printer is installed.
 * ApplySettings writes the fields back into the stored device mode and selects the device, and
 * does nothing until a read has stored a device mode.
 */
#include "reportstore/printersettings.h"

#include <QCoreApplication>
#include <QThread>

#include "platform/core/error.h"

namespace talvik {

// paperInfo indexes this table by the TQRPaperSize value, so the entries must stay in enum order;
// sizes are portrait millimetres.
const std::array<TQRPaperInfo, kPaperSizeCount> PaperSizeTable = {{
    {"Default", 0, 0},
    {"Letter", 215.9, 279.4},
    {"LetterSmall", 215.9, 279.4},
    {"Tabloid", 279.4, 431.8},
    {"Ledger", 431.8, 279.4},
    {"Legal", 215.9, 355.6},
    {"Statement", 139.7, 215.9},
    {"Executive", 190.5, 254},
    {"A3", 297, 420},
    {"A4", 210, 297},
    {"A4Small", 210, 297},
    {"A5", 148, 210},
    {"B4", 250, 354},
    {"B5", 182, 257},
    {"Folio", 215.9, 330.2},
    {"Quarto", 215, 275},
    {"qr10X14", 254, 355.6},
    {"qr11X17", 279.4, 431.8},
    {"Note", 215.9, 279.4},
    {"Env9", 98.43, 225.4},
    {"Env10", 104.8, 241.3},
    {"Env11", 114.3, 263.5},
    {"Env12", 120.7, 279.4},
    {"Env14", 127, 292.1},
    {"CSheet", 431.8, 558.8},
    {"DSheet", 558.8, 863.6},
    {"ESheet", 863.6, 1117.6},
    {"EnvDL", 110, 220},
    {"EnvC5", 162, 229},
    {"EnvC3", 324, 458},
    {"EnvC4", 229, 324},
    {"EnvC6", 114, 162},
    {"EnvC65", 114, 229},
    {"EnvB4", 250, 353},
    {"EnvB5", 176, 250},
    {"EnvB6", 176, 125},
    {"EnvItaly", 110, 230},
    {"EnvMonarch", 98.43, 190.5},
    {"EnvPersonal", 92.01, 165.1},
    {"FanfoldUSStd", 377.8, 279.4},
    {"FanfoldGerStd", 215.9, 304.8},
    {"FanfoldGerLegal", 215.9, 330.2},
    {"B4ISO", 250, 353},
    {"PostcardJap", 100, 148},
    {"qr9X11", 228.6, 279.4},
    {"qr10X11", 254, 279.4},
    {"qr15X11", 381, 279.4},
    {"EnvInvite", 220, 220},
    {"Reserved1", 100, 100},
    {"Reserved2", 100, 100},
    {"LetterExtra", 241.3, 304.8},
    {"LegalExtra", 241.3, 381},
    {"TabloidExtra", 296.9, 457.2},
    {"A4Extra", 236, 322},
    {"LetterTrans", 279.4, 215.9},
    {"A4Trans", 297, 210},
    {"LetterExtraTrans", 304.8, 241.3},
    {"SuperASuperAA4", 227, 356},
    {"SuperBSuperBA3", 305, 487},
    {"LetterPlus", 215.9, 322.3},
    {"A4Plus", 210, 330},
    {"A5Trans", 210, 148},
    {"B5Trans", 257, 182},
    {"A3Extra", 322, 445},
    {"A5Extra", 174, 235},
    {"B5Extra", 201, 276},
    {"A2", 420, 594},
    {"A3Trans", 420, 297},
    {"A3ExtraTrans", 445, 322},
    {"Custom", 0, 0},
}};

namespace {

// Paper-source code for each TQRBin in enum order. First and Upper share 1, and Cassette and Last
// share 14, so binFromCode(1) gives First and binFromCode(14) gives Cassette.
constexpr int kBinCodes[kBinCount] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 14};

bool validPaperSize(TQRPaperSize size) {
    const int k = static_cast<int>(size);
    return k >= 0 && k < kPaperSizeCount;
}

// Pixels at ppi pixels per inch into 0.1 mm; a printer that reports no resolution cannot be read.
int pixelsToTenths(int pixels, int ppi) {
    if (ppi <= 0) throw Error(Error::Kind::Invalid, "Drucker meldet keine Auflösung");
    // Example: 100 pixels at 600 ppi is 100 / 600 * 254 = 42.33, stored as 42 tenths.
    return roundHalfEven(static_cast<long double>(pixels) / ppi * 254);
}

}  // namespace

bool isTablePaperSize(TQRPaperSize size) {
    return validPaperSize(size) && size != TQRPaperSize::Default && size != TQRPaperSize::Custom;
}

const TQRPaperInfo& paperInfo(TQRPaperSize size) {
    if (!validPaperSize(size)) throw Error(Error::Kind::Invalid, "Ungültige Papiergröße");
    return PaperSizeTable[static_cast<size_t>(size)];
}

// Custom maps to 256, not 69, and Default to 0, so only 1..68 are the enum values themselves; an
// out-of-range size also gives 0.
int paperCode(TQRPaperSize size) {
    if (size == TQRPaperSize::Custom) return 256;
    if (!validPaperSize(size)) return 0;
    return static_cast<int>(size);
}

// Linear search in enum order: code 0 finds Default, 256 finds Custom, and 69 finds nothing
// because Custom's code is 256.
std::optional<TQRPaperSize> paperSizeFromCode(int code) {
    for (int k = 0; k < kPaperSizeCount; ++k)
        if (paperCode(static_cast<TQRPaperSize>(k)) == code) return static_cast<TQRPaperSize>(k);
    return std::nullopt;
}

// A value outside the enum gives 0.
int binCode(TQRBin bin) {
    const int k = static_cast<int>(bin);
    return k >= 0 && k < kBinCount ? kBinCodes[k] : 0;
}

std::optional<TQRBin> binFromCode(int code) {
    for (int k = 0; k < kBinCount; ++k)
        if (kBinCodes[k] == code) return static_cast<TQRBin>(k);
    return std::nullopt;
}

TPrinterSettings::TPrinterSettings() = default;

// A null printer, or one listing no printers, is stored without a read, so the earlier fields stay
// as they were.
void TPrinterSettings::SetPrinter(PrinterDevice* printer) {
    FPrinter = printer;
    if (FPrinter && !FPrinter->printers().isEmpty()) ReadPrinterSettings();
}

bool TPrinterSettings::Supports(DeviceMode::Field field) const {
    return FPrinter && FDevMode && FDevMode->has(field);
}

// With no printer set, the application's printer is asked.
bool TPrinterSettings::NoPrinterInstalled() const {
    const PrinterDevice& printer = FPrinter ? *FPrinter : applicationPrinter();
    return printer.printers().isEmpty();
}

void TPrinterSettings::ReadPrinterSettings() {
    if (!FPrinter) return;

    // The driver may still be answering an earlier change of printer; let it settle first.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        QCoreApplication::processEvents();
    // If names or device mode cannot be read, FDevMode is cleared, so Supports answers false and
    // ApplySettings does nothing.
    try {
        const DeviceNames names = FPrinter->currentNames();
        FDevice = names.device;
        FDriver = names.driver;
        FPort = names.port;
        FDevMode = FPrinter->deviceMode();
        if (!FDevMode) FDevMode = FPrinter->deviceMode();
    } catch (const std::exception&) {
        FDevMode.reset();
        return;
    }
    if (!FDevMode) return;

    try {
        // A hook that sets handled leaves every field below as it was; only the names and the
        // device mode have been updated.
        if (FOnGetPrinterSettings) {
            bool handled = false;
            FOnGetPrinterSettings(this, handled, *FDevMode);
            if (handled) return;
        }
        const DeviceMode& mode = *FDevMode;
        const DeviceCaps caps = FPrinter->capabilities();
        FPixelsPerX = caps.logPixelsX;
        FPixelsPerY = caps.logPixelsY;
        // Without a copies field the count falls back to 1. The bin is First unless the device's
        // source code maps to a TQRBin.
        FCopies = Supports(DeviceMode::Copies) ? mode.copies : 1;
        FOutputBin = TQRBin::First;
        if (Supports(DeviceMode::DefaultSource))
            if (auto bin = binFromCode(mode.defaultSource)) FOutputBin = *bin;
        // Device code 1 means one-sided; any other code counts as duplex and is also kept raw.
        // Without the field, both duplex fields keep their earlier values.
        if (Supports(DeviceMode::Duplex)) {
            FDuplex = mode.duplex != 1;
            FExtendedDuplex = mode.duplex;
        }
        // A printer that reports no resolution throws here.
        FLeftOffset = pixelsToTenths(caps.physicalOffsetX, FPixelsPerX);
        FTopOffset = pixelsToTenths(caps.physicalOffsetY, FPixelsPerY);
        // A device paper code with no matching TQRPaperSize leaves Default.
        FPaperSize = TQRPaperSize::Default;
        if (Supports(DeviceMode::PaperSize))
            if (auto size = paperSizeFromCode(mode.paperSize)) FPaperSize = *size;
        // The printer's physical sheet is kept; PaperWidth and PaperLength return it for Default
        // and Custom.
        FPaperWidth = pixelsToTenths(caps.physicalWidth, FPixelsPerX);
        FPaperLength = pixelsToTenths(caps.physicalHeight, FPixelsPerY);
        // When the printer gives no code list, the earlier flags stay; Default is never flagged.
        if (const auto codes = FPrinter->paperCodes()) {
            FPaperSizes.fill(false);
            for (int code : *codes)
                if (const auto size = paperSizeFromCode(code); size && *size != TQRPaperSize::Default)
                    FPaperSizes[static_cast<int>(*size)] = true;
        }
        FPaperSizes[static_cast<int>(TQRPaperSize::Custom)] = true;
        FPrintQuality = mode.printQuality;
        FCollate = mode.collate;
        FColorOption = mode.color;
        FIndex = FPrinter->printerIndex();
    } catch (const std::exception&) {
        // A failure here clears the printer but keeps FDevMode, so Supports is false for every
        // field and ApplySettings writes the mode without selecting a device.
        FPrinter = nullptr;
    }
}

// Default and out-of-range sizes are never supported. With no printer installed at all, every size
// from 1 to 69 is.
bool TPrinterSettings::GetPaperSizeSupported(TQRPaperSize size) const {
    const int k = static_cast<int>(size);
    if (k < 1 || k >= kPaperSizeCount) return false;
    if (NoPrinterInstalled()) return true;
    return FPaperSizes[k];
}

// Unsupported values are dropped silently, here and in the setters below.
void TPrinterSettings::SetCopies(int value) {
    if (Supports(DeviceMode::Copies)) FCopies = value;
}

void TPrinterSettings::SetOrientation(TPrinterOrientation value) {
    if (value != poPortrait && value != poLandscape) return;
    if (Supports(DeviceMode::Orientation) || NoPrinterInstalled()) FOrientation = value;
}

void TPrinterSettings::SetDuplex(bool value) {
    if (Supports(DeviceMode::Duplex)) FDuplex = value;
}

void TPrinterSettings::SetOutputBin(TQRBin value) {
    const int k = static_cast<int>(value);
    if (k < 0 || k >= kBinCount) return;
    if (Supports(DeviceMode::DefaultSource)) FOutputBin = value;
}

// Default is always accepted because it asks the printer for nothing.
void TPrinterSettings::SetPaperSize(TQRPaperSize value) {
    if (value == TQRPaperSize::Default || GetPaperSizeSupported(value)) FPaperSize = value;
}

// Example: A4 gives 210 * 10 = 2100; Letter gives 215.9 * 10 = 2159.
int TPrinterSettings::PaperWidth() const {
    if (!isTablePaperSize(FPaperSize)) return FPaperWidth;
    return roundHalfEven(static_cast<long double>(paperInfo(FPaperSize).width) * 10);
}

int TPrinterSettings::PaperLength() const {
    if (!isTablePaperSize(FPaperSize)) return FPaperLength;
    return roundHalfEven(static_cast<long double>(paperInfo(FPaperSize).height) * 10);
}

void TPrinterSettings::ApplySettings() {
    // Settings whose reading failed have no device mode to write into: there is nothing to print
    // on, so there is nothing to apply.
    if (!FDevMode) return;
    DeviceMode& mode = *FDevMode;
    // Device fields are 16 bits wide; values are stored as they are.
    auto field = [](int value) { return static_cast<int16_t>(value); };

    // Length, width, copies, source and orientation are marked and written whatever the printer
    // supports; the other fields only when supported.
    mode.mark(DeviceMode::PaperLength);
    mode.paperLength = field(PaperLength());
    mode.mark(DeviceMode::PaperWidth);
    mode.paperWidth = field(PaperWidth());
    if (Supports(DeviceMode::PaperSize) && FPaperSize != TQRPaperSize::Default) {
        mode.mark(DeviceMode::PaperSize);
        // A custom paper code replaces the table code; Default writes no size.
        mode.paperSize = field(FUseCustomPaperCode ? FCustomPaperCode : paperCode(FPaperSize));
    }
    mode.mark(DeviceMode::Copies);
    mode.copies = field(FCopies);
    if (Supports(DeviceMode::Duplex)) {
        mode.mark(DeviceMode::Duplex);
        // A nonzero raw duplex code wins over the Duplex flag; otherwise duplex writes 3 and
        // one-sided writes 1.
        mode.duplex = field(FExtendedDuplex != 0 ? FExtendedDuplex : FDuplex ? 3 : 1);
    }
    mode.mark(DeviceMode::DefaultSource);
    // Example: TQRBin::Auto writes 7 unless a custom bin code is in use.
    mode.defaultSource = field(FUseCustomBinCode ? FCustomBinCode : binCode(FOutputBin));
    mode.mark(DeviceMode::Orientation);
    // Portrait is written as 1 and landscape as 2.
    mode.orientation = field(FOrientation == poPortrait ? 1 : 2);
    if (Supports(DeviceMode::Collate)) mode.collate = field(FCollate);
    // A quality of zero is replaced in the field itself, so the next call finds kQualityMedium.
    if (FPrintQuality == 0) FPrintQuality = kQualityMedium;
    if (Supports(DeviceMode::PrintQuality)) mode.printQuality = field(FPrintQuality);
    // A color option of zero becomes 2 when the device mode has a color field and 1 otherwise, and
    // is kept.
    if (FColorOption == 0) FColorOption = Supports(DeviceMode::Color) ? 2 : 1;
    if (Supports(DeviceMode::Color)) mode.color = field(FColorOption);

    bool handled = false;
    // The device mode is already changed when the hook runs; setting handled only skips selecting
    // the device.
    if (FOnApplyPrinterSettings) FOnApplyPrinterSettings(this, handled, mode);
    // The device is selected under the names from the last read.
    if (!handled && FPrinter) FPrinter->selectDevice({FDevice, FDriver, FPort}, &mode);
}

}  // namespace talvik
