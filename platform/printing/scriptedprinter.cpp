/*
 * Plays a printer device from printers a test describes. A table in modes_ holds the mode last
 * selected for each printer, deviceMode reads it for the current index, and selectDevice matches
 * by device name alone and logs each call in selections. beginDoc opens a Document record and
 * points one QPainter at a new QPicture sheet. newPage, abortDoc and endDoc end that painter, and
 * whether it is active is what printing() reports.
 */
#include "platform/printing/scriptedprinter.h"

#include "platform/core/error.h"

namespace talvik {

ScriptedPrinter::ScriptedPrinter(std::vector<Printer> printers, int current)
    : installed(std::move(printers)) {
    // With no printers the index is -1 whatever was passed; otherwise current is kept as given,
    // and each printer's mode starts as its driver default.
    current_ = installed.empty() ? -1 : current;
    for (const Printer& p : installed) modes_.emplace_back(p.defaultMode);
}

ScriptedPrinter::Printer ScriptedPrinter::standardPrinter(const QString& name) {
    Printer p;
    p.names = {name, QStringLiteral("CUPS"), QStringLiteral("ipp://localhost/printers/") + name};
    p.defaultMode.fields = DeviceMode::Orientation | DeviceMode::PaperSize | DeviceMode::PaperLength |
                           DeviceMode::PaperWidth | DeviceMode::Copies | DeviceMode::DefaultSource |
                           DeviceMode::PrintQuality | DeviceMode::Color | DeviceMode::Duplex |
                           DeviceMode::Collate;
    p.defaultMode.orientation = 1;
    p.defaultMode.paperSize = 9;
    p.defaultMode.paperLength = 2970;
    p.defaultMode.paperWidth = 2100;
    p.defaultMode.copies = 1;
    p.defaultMode.defaultSource = 7;
    p.defaultMode.printQuality = 600;
    p.defaultMode.color = 1;
    p.defaultMode.duplex = 1;
    p.defaultMode.collate = 0;
    p.caps = {600, 600, 100, 100, 4960, 7016, 4760, 6816};
    p.paperCodes = std::vector<int>{1, 9, 8, 11};
    return p;
}

QStringList ScriptedPrinter::printers() const {
    QStringList names;
    for (const Printer& p : installed) names << p.names.device;
    return names;
}

ScriptedPrinter::Printer& ScriptedPrinter::currentPrinter() {
    if (current_ < 0 || current_ >= static_cast<int>(installed.size()))
        throw Error(Error::Kind::NotFound, "Kein Drucker gewählt");
    return installed[current_];
}

const ScriptedPrinter::Printer& ScriptedPrinter::currentPrinter() const {
    // Delegates through const_cast so both overloads share one range check and one NotFound error.
    return const_cast<ScriptedPrinter*>(this)->currentPrinter();
}

void ScriptedPrinter::setPrinterIndex(int index) {
    if (index == -1 && !installed.empty()) index = 0;  // the first printer is the default one
    if (index < 0 || index >= static_cast<int>(installed.size()))
        throw Error(Error::Kind::Invalid, "Druckerindex außerhalb des gültigen Bereichs");
    makeCurrent(size_t(index), installed[index].defaultMode);
}

void ScriptedPrinter::makeCurrent(size_t index, const DeviceMode& mode) {
    current_ = static_cast<int>(index);
    // Growing modes_ first keeps the write in range after a test has appended printers; new
    // entries stay empty until selected.
    modes_.resize(installed.size());  // a test may have added printers since
    modes_[index] = mode;
}

DeviceNames ScriptedPrinter::currentNames() const {
    return currentPrinter().names;
}

std::optional<DeviceMode> ScriptedPrinter::deviceMode() const {
    // The const_cast lets a const call count emptyModeFetches down: with 2 set, two calls give
    // nothing and the third gives the stored mode.
    auto& printer = const_cast<ScriptedPrinter*>(this)->currentPrinter();
    if (printer.emptyModeFetches > 0) {
        --printer.emptyModeFetches;
        return std::nullopt;
    }
    if (static_cast<int>(modes_.size()) <= current_) return printer.defaultMode;
    return modes_[current_];
}

void ScriptedPrinter::selectDevice(const DeviceNames& names, const DeviceMode* mode) {
    for (size_t i = 0; i < installed.size(); ++i) {
        if (installed[i].names.device != names.device) continue;
        // Driver and port names are not compared; the recorded Selection keeps an empty mode for
        // nullptr even though the driver default is applied.
        makeCurrent(i, mode ? *mode : installed[i].defaultMode);
        selections.push_back({names, mode ? std::optional<DeviceMode>(*mode) : std::nullopt});
        return;
    }
    throw Error(Error::Kind::NotFound, "Drucker nicht gefunden: " + names.device.toStdString());
}

DeviceCaps ScriptedPrinter::capabilities() const {
    const Printer& printer = currentPrinter();
    if (printer.failCapabilities) throw Error(Error::Kind::Io, "Druckertreiber antwortet nicht");
    return printer.caps;
}

std::optional<std::vector<int>> ScriptedPrinter::paperCodes() const {
    return currentPrinter().paperCodes;
}

bool ScriptedPrinter::beginDoc(const QString& title) {
    // lastJob_ is cleared after the abort, so a refused begin reports job 0.
    abortDoc();
    lastJob_ = 0;
    if (refuseDocuments || current_ < 0) return false;
    Document doc;
    doc.title = title;
    doc.device = currentPrinter().names.device;
    // Taking the snapshot through deviceMode() uses up one pending emptyModeFetches, so the
    // document can record no mode.
    doc.mode = deviceMode();
    documents.push_back(std::move(doc));
    documents.back().sheets.emplace_back();
    painter_.begin(&documents.back().sheets.back());
    return true;
}

QPainter& ScriptedPrinter::canvas() {
    if (!printing()) throw Error(Error::Kind::Invalid, "Der Drucker druckt gerade nicht");
    // The sheet number is the count of sheets so far: 1 on the first, 2 after one newPage.
    if (onDraw) onDraw(static_cast<int>(documents.back().sheets.size()));
    return painter_;
}

void ScriptedPrinter::newPage() {
    if (!printing()) return;
    painter_.end();
    Document& doc = documents.back();
    // A deque keeps the earlier sheets where they are while one is added.
    doc.sheets.emplace_back();
    painter_.begin(&doc.sheets.back());
}

void ScriptedPrinter::abortDoc() {
    if (!printing()) return;
    painter_.end();
    // The document stays in documents, and lastJob_ stays 0 as beginDoc left it.
    documents.back().state = Document::Aborted;
}

int ScriptedPrinter::endDoc() {
    if (!printing()) return 0;
    painter_.end();
    documents.back().state = Document::Ended;
    // The id is the document's position plus one, aborted ones included: ending the third document
    // begun gives 3.
    lastJob_ = static_cast<int>(documents.size());
    return lastJob_;
}

}  // namespace talvik
