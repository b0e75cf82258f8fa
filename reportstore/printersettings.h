#pragma once
// Printer settings of a report: the device side (TPrinterSettings, read from and applied to the
// printer's device mode) and the report side (TQRPrinterSettings, a plain record of choices), with
// the paper table and the paper-source and paper-code tables that translate between them.

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "platform/core/rounding.h"
#include "platform/printing/devicemode.h"
#include "platform/printing/printerdevice.h"

namespace talvik {

enum TPrinterOrientation { poPortrait = 0, poLandscape = 1 };

// The numbers are the Windows paper numbers, which report files and device modes carry.
enum class TQRPaperSize : int {
    Default = 0,
    Letter,
    LetterSmall,
    Tabloid,
    Ledger,
    Legal,
    Statement,
    Executive,
    A3,
    A4,
    A4Small,
    A5,
    B4,
    B5,
    Folio,
    Quarto,
    qr10X14,
    qr11X17,
    Note,
    Env9,
    Env10,
    Env11,
    Env12,
    Env14,
    CSheet,
    DSheet,
    ESheet,
    EnvDL,
    EnvC5,
    EnvC3,
    EnvC4,
    EnvC6,
    EnvC65,
    EnvB4,
    EnvB5,
    EnvB6,
    EnvItaly,
    EnvMonarch,
    EnvPersonal,
    FanfoldUSStd,
    FanfoldGerStd,
    FanfoldGerLegal,
    B4ISO,
    PostcardJap,
    qr9X11,
    qr10X11,
    qr15X11,
    EnvInvite,
    Reserved1,
    Reserved2,
    LetterExtra,
    LegalExtra,
    TabloidExtra,
    A4Extra,
    LetterTrans,
    A4Trans,
    LetterExtraTrans,
    SuperASuperAA4,
    SuperBSuperBA3,
    LetterPlus,
    A4Plus,
    A5Trans,
    B5Trans,
    A3Extra,
    A5Extra,
    B5Extra,
    A2,
    A3Trans,
    A3ExtraTrans,
    Custom = 69,
};
constexpr int kPaperSizeCount = 70;

struct TQRPaperInfo {
    const char* name;
    double width;   // mm, portrait
    double height;  // mm, portrait
};
// Indexed by TQRPaperSize; Default and Custom hold no size.
extern const std::array<TQRPaperInfo, kPaperSizeCount> PaperSizeTable;
const TQRPaperInfo& paperInfo(TQRPaperSize size);
// The paper table gives the size: any listed paper, not Default or Custom.
bool isTablePaperSize(TQRPaperSize size);

// Device paper code of a paper size (k for 1..68, 256 for Custom, 0 for Default), and back: the
// first size from Default upwards with that code, or none.
int paperCode(TQRPaperSize size);
std::optional<TQRPaperSize> paperSizeFromCode(int code);

enum class TQRBin : int {
    First,
    Upper,
    Lower,
    Middle,
    Manual,
    Envelope,
    EnvManual,
    Auto,
    Tractor,
    SmallFormat,
    LargeFormat,
    LargeCapacity,
    Cassette,
    Last,
};
constexpr int kBinCount = 14;
// Device paper-source code of a bin, and back: the first bin in table order with that code.
int binCode(TQRBin bin);
std::optional<TQRBin> binFromCode(int code);

class TPrinterSettings;
// Hooks around reading and applying: set handled to skip the built-in work.
using TPrinterSettingsEvent = std::function<void(TPrinterSettings* sender, bool& handled, DeviceMode& mode)>;

// 69 flags, entry k for paper size k (1..69); index 0 is unused.
using TPaperSizesSupported = std::array<bool, kPaperSizeCount>;

class TPrinterSettings {
public:
    TPrinterSettings();
    TPrinterSettings(const TPrinterSettings&) = delete;
    TPrinterSettings& operator=(const TPrinterSettings&) = delete;

    // Stores the printer; reads its settings when it knows at least one installed printer.
    void SetPrinter(PrinterDevice* printer);
    PrinterDevice* Printer() const { return FPrinter; }

    void ReadPrinterSettings();
    void ApplySettings();
    bool GetPaperSizeSupported(TQRPaperSize size) const;
    // The printer supports a device field: a printer is set, a device mode was read, and the
    // field's bit is in its mask.
    bool Supports(DeviceMode::Field field) const;

    // Setters that obey the printer.
    void SetCopies(int value);
    void SetOrientation(TPrinterOrientation value);
    void SetDuplex(bool value);
    void SetOutputBin(TQRBin value);
    void SetPaperSize(TQRPaperSize value);

    int Copies() const { return FCopies; }
    TPrinterOrientation Orientation() const { return FOrientation; }
    bool Duplex() const { return FDuplex; }
    TQRBin OutputBin() const { return FOutputBin; }
    TQRPaperSize PaperSize() const { return FPaperSize; }
    // 0.1 mm, portrait: the table size for a listed paper, the printer's sheet for Default/Custom.
    int PaperWidth() const;
    int PaperLength() const;
    void SetPaperWidth(int value) { FPaperWidth = value; }
    void SetPaperLength(int value) { FPaperLength = value; }

    int PixelsPerX() const { return FPixelsPerX; }
    int PixelsPerY() const { return FPixelsPerY; }
    void SetPixelsPerX(int value) { FPixelsPerX = value; }
    void SetPixelsPerY(int value) { FPixelsPerY = value; }
    int TopOffset() const { return FTopOffset; }
    int LeftOffset() const { return FLeftOffset; }
    void SetTopOffset(int value) { FTopOffset = value; }
    void SetLeftOffset(int value) { FLeftOffset = value; }
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& value) { FTitle = value; }
    int MemoryLimit() const { return FmemoryLimit; }
    void SetMemoryLimit(int value) { FmemoryLimit = value; }
    int PrintQuality() const { return FPrintQuality; }
    void SetPrintQuality(int value) { FPrintQuality = value; }
    int Collate() const { return FCollate; }
    void SetCollate(int value) { FCollate = value; }
    int ColorOption() const { return FColorOption; }
    void SetColorOption(int value) { FColorOption = value; }
    int ExtendedDuplex() const { return FExtendedDuplex; }
    void SetExtendedDuplex(int value) { FExtendedDuplex = value; }
    bool UseExtendedDuplex() const { return FUseExtendedDuplex; }
    void SetUseExtendedDuplex(bool value) { FUseExtendedDuplex = value; }
    int CustomBinCode() const { return FCustomBinCode; }
    void SetCustomBinCode(int value) { FCustomBinCode = value; }
    bool UseCustomBinCode() const { return FUseCustomBinCode; }
    void SetUseCustomBinCode(bool value) { FUseCustomBinCode = value; }
    int CustomPaperCode() const { return FCustomPaperCode; }
    void SetCustomPaperCode(int value) { FCustomPaperCode = value; }
    bool UseCustomPaperCode() const { return FUseCustomPaperCode; }
    void SetUseCustomPaperCode(bool value) { FUseCustomPaperCode = value; }
    bool PrintMetafile() const { return FPrintMetafile; }
    void SetPrintMetafile(bool value) { FPrintMetafile = value; }
    bool UseStandardprinter() const { return FUseStandardPrinter; }
    void SetUseStandardprinter(bool value) { FUseStandardPrinter = value; }
    const TPrinterSettingsEvent& OnGetPrinterSettings() const { return FOnGetPrinterSettings; }
    void SetOnGetPrinterSettings(TPrinterSettingsEvent value) { FOnGetPrinterSettings = std::move(value); }
    const TPrinterSettingsEvent& OnApplyPrinterSettings() const { return FOnApplyPrinterSettings; }
    void SetOnApplyPrinterSettings(TPrinterSettingsEvent value) {
        FOnApplyPrinterSettings = std::move(value);
    }

    const QString& Device() const { return FDevice; }
    const QString& Driver() const { return FDriver; }
    const QString& Port() const { return FPort; }
    int MaxExtentX() const { return FMaxExtentX; }
    int MaxExtentY() const { return FMaxExtentY; }
    int MinExtentX() const { return FMinExtentX; }
    int MinExtentY() const { return FMinExtentY; }
    // Index of the printer read last; -1 before any reading.
    int Index() const { return FIndex; }
    // The device mode read last (and changed by ApplySettings); none when reading failed.
    const std::optional<DeviceMode>& DevMode() const { return FDevMode; }

private:
    // True on a machine with no printer installed at all: the settings then accept every paper
    // size and both orientations, so a report keeps the shape of its pages.
    bool NoPrinterInstalled() const;

    int FIndex = -1;
    QString FDevice, FDriver, FPort;
    std::optional<DeviceMode> FDevMode;
    int FCopies = 0;
    bool FDuplex = false;
    bool FPrintMetafile = false;
    bool FUseStandardPrinter = false;
    TPrinterSettingsEvent FOnGetPrinterSettings;
    TPrinterSettingsEvent FOnApplyPrinterSettings;
    bool FUseExtendedDuplex = false;
    int FExtendedDuplex = 0;
    bool FUseCustomBinCode = false;
    int FCustomBinCode = 0;
    int FPrintQuality = 0;
    int FCollate = 0;
    int FColorOption = 1;
    int FmemoryLimit = 250000;
    bool FUseCustomPaperCode = false;
    int FCustomPaperCode = 0;
    int FMaxExtentX = 0, FMaxExtentY = 0, FMinExtentX = 0, FMinExtentY = 0;
    TPrinterOrientation FOrientation = poPortrait;
    TQRBin FOutputBin = TQRBin::First;
    TQRPaperSize FPaperSize = TQRPaperSize::A4;
    TPaperSizesSupported FPaperSizes{};
    int FPaperWidth = 0, FPaperLength = 0;
    int FPixelsPerX = 0, FPixelsPerY = 0;
    int FTopOffset = 0, FLeftOffset = 0;
    PrinterDevice* FPrinter = nullptr;
    QString FTitle;
};

// The report's printing choices, a plain record.
class TQRPrinterSettings {
public:
    virtual ~TQRPrinterSettings() = default;

    int Copies = 1;
    bool Duplex = false;
    TPrinterOrientation Orientation = poPortrait;
    TQRBin OutputBin = TQRBin::Auto;
    TQRPaperSize PaperSize = TQRPaperSize::Letter;
    int PrinterIndex = -1;  // no printer chosen
    QString Title;
    int FirstPage = 0;  // 0: no limit
    int LastPage = 0;
    // The pages in print order when the print dialog chose other than one forward range; none
    // otherwise. It takes the place of FirstPage and LastPage.
    std::optional<std::vector<int>> Pages;
    bool PrintMetafile = false;
    bool UseStandardPrinter = false;
    bool UseExtendedDuplex = false;
    int ExtendedDuplex = 0;
    int MemoryLimit = 1000000;
    int PrintQuality = 0;
    int Collate = 0;
    int ColorOption = 1;
    bool UseCustomBinCode = false;
    int CustomBinCode = 0;
    bool UseCustomPaperCode = false;
    int CustomPaperCode = 0;
};

}  // namespace talvik
