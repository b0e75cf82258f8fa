/*
 * Prints through CUPS by way of Qt. The list of available queues is kept in infos_, and one
 * selected queue gets a QPrinter, printer_, that holds its settings. Windows-style DeviceMode
 * values are converted to and from QPrinter settings (readMode/applyMode) and into IPP job options
 * (jobOptions). A print job runs beginDoc, then canvas/newPage, then endDoc. beginDoc snapshots
 * the device mode and opens a QPdfWriter on a temporary file. endDoc closes the PDF and submits it
 * to the queue with options built from that snapshot. Selecting a queue replaces printer_, so
 * settings applied earlier are lost.
 */
#include "platform/printing/cupsprinter.h"

#include <cups/cups.h>

#include <QDir>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>

#include "platform/core/error.h"

namespace talvik {

namespace {

// Paper source codes of the device mode for QPrinter::PaperSource in its enum order (OnlyOne/Upper,
// Lower, Middle, Manual, Envelope, EnvelopeManual, Auto, Tractor, SmallFormat, LargeFormat,
// LargeCapacity, Cassette, FormSource).
constexpr int kSourceCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15};

// Rounds to tenths and clamps to the int16_t range, so 210 mm gives 2100 and negative values give
// 0.
int16_t tenthsOfMm(qreal millimetres) {
    const long v = std::lround(millimetres * 10.0);
    return static_cast<int16_t>(std::clamp<long>(v, 0, INT16_MAX));
}

// Points are 1/72 inch, so 12 points at 600 dpi gives 100 pixels.
int pointsToPixels(qreal points, int dpi) {
    return static_cast<int>(std::lround(points / 72.0 * dpi));
}

// IPP media-source keywords of the paper source codes that have one.
const char* mediaSource(int code) {
    // Source codes without a keyword give nullptr, and jobOptions() then sends no media-source.
    switch (code) {
        case 1:
            return "top";
        case 2:
            return "bottom";
        case 3:
            return "middle";
        case 4:
            return "manual";
        case 5:
        case 6:
            return "envelope";
        case 7:
            return "auto";
        case 11:
            return "large-capacity";
        case 14:
            return "main";
        default:
            return nullptr;
    }
}

}  // namespace

// Members are destroyed in reverse order, so the painter ends before the PDF writer, and the
// temporary file is deleted last.
struct CupsPrinter::Job {
    QString queue;
    QString title;
    DeviceMode mode;  // as the document began
    QTemporaryFile file;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;  // declared last: ends before the writer and the file go
};

// Loads the queue list and selects the default queue, or none when there are no queues.
CupsPrinter::CupsPrinter() {
    refresh();
}

CupsPrinter::~CupsPrinter() = default;

std::vector<std::pair<std::string, std::string>> CupsPrinter::jobOptions(const DeviceMode& m) {
    std::vector<std::pair<std::string, std::string>> options;
    // Copies are sent only when positive. Duplex 2 means the long edge, 3 the short edge, and any
    // other value one-sided.
    if (m.has(DeviceMode::Copies) && m.copies > 0) options.emplace_back("copies", std::to_string(m.copies));
    if (m.has(DeviceMode::Collate))
        options.emplace_back("multiple-document-handling", m.collate
                                                               ? "separate-documents-collated-copies"
                                                               : "separate-documents-uncollated-copies");
    if (m.has(DeviceMode::Duplex))
        options.emplace_back("sides", m.duplex == 2   ? "two-sided-long-edge"
                                      : m.duplex == 3 ? "two-sided-short-edge"
                                                      : "one-sided");
    if (m.has(DeviceMode::PaperSize)) {
        const QPageSize::PageSizeId id = QPageSize::id(m.paperSize);
        // A paper size with a known id is sent as Qt's size key. Otherwise width and length in
        // tenths of a millimetre become a custom media name: 2100 by 2970 gives
        // "Custom.210.000000x297.000000mm", since std::to_string prints six decimals.
        if (m.paperSize > 0 && id != QPageSize::Custom)
            options.emplace_back("media", QPageSize(id).key().toStdString());
        else if (m.paperWidth > 0 && m.paperLength > 0)
            options.emplace_back("media", "Custom." + std::to_string(m.paperWidth / 10.0) + "x" +
                                              std::to_string(m.paperLength / 10.0) + "mm");
    }
    if (m.has(DeviceMode::DefaultSource))
        if (const char* source = mediaSource(m.defaultSource)) options.emplace_back("media-source", source);
    if (m.has(DeviceMode::Orientation))
        options.emplace_back("orientation-requested", m.orientation == 2 ? "4" : "3");
    if (m.has(DeviceMode::Color))
        options.emplace_back("print-color-mode", m.color == 2 ? "color" : "monochrome");
    // A positive quality is a resolution, which applyMode() sets on the QPrinter instead. Only
    // negative levels become print-quality: high gives 5, medium gives 4, and any other negative
    // level gives 3.
    if (m.has(DeviceMode::PrintQuality) && m.printQuality < 0)
        options.emplace_back("print-quality", m.printQuality == kQualityHigh     ? "5"
                                              : m.printQuality == kQualityMedium ? "4"
                                                                                 : "3");
    return options;
}

// Indexes outside the table give 0.
int CupsPrinter::paperSourceCode(int qtPaperSource) {
    if (qtPaperSource < 0 || qtPaperSource >= static_cast<int>(std::size(kSourceCodes))) return 0;
    return kSourceCodes[qtPaperSource];
}

// The inverse of paperSourceCode; a code missing from the table gives -1.
int CupsPrinter::qtPaperSource(int code) {
    for (size_t i = 0; i < std::size(kSourceCodes); ++i)
        if (kSourceCodes[i] == code) return static_cast<int>(i);
    return -1;
}

QStringList CupsPrinter::printers() const {
    QStringList names;
    for (const QPrinterInfo& info : infos_) names << info.printerName();
    return names;
}

void CupsPrinter::refresh() {
    // Remembers the queue by name, because its index can change once the list is reloaded.
    const QString currentName = current_ >= 0 ? infos_[current_].printerName() : QString();
    infos_ = QPrinterInfo::availablePrinters();
    int index = -1;
    for (int i = 0; i < infos_.size(); ++i)
        if (!currentName.isEmpty() && infos_[i].printerName() == currentName) index = i;
    if (index < 0) index = defaultIndex();
    // Reselects only when the index changed or no QPrinter exists. A reselect creates a fresh
    // QPrinter, so settings applied to the old one are lost.
    if (index != current_ || (index >= 0 && !printer_)) {
        if (index >= 0)
            select(index);
        else {
            current_ = -1;
            printer_.reset();
        }
    }
}

// Falls back to the first queue when the system default is not in the list, and gives -1 when the
// list is empty.
int CupsPrinter::defaultIndex() const {
    if (infos_.isEmpty()) return -1;
    const QString defaultName = QPrinterInfo::defaultPrinterName();
    int index = 0;
    for (int i = 0; i < infos_.size(); ++i)
        if (infos_[i].printerName() == defaultName) index = i;
    return index;
}

void CupsPrinter::select(int index) {
    // A fresh QPrinter starts from the queue's own defaults (its PPD or IPP attributes).
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPrinterName(infos_[index].printerName());
    // Qt's high resolution is a fixed 1200 dpi; the pages go out at the best the queue offers.
    const QList<int> resolutions = infos_[index].supportedResolutions();
    // Queues that report no resolutions keep Qt's high resolution.
    if (!resolutions.isEmpty())
        printer->setResolution(*std::max_element(resolutions.begin(), resolutions.end()));
    printer_ = std::move(printer);
    current_ = index;
}

void CupsPrinter::setPrinterIndex(int index) {
    // -1 asks for the default queue. With no queues this stays -1 and throws.
    if (index == -1) index = defaultIndex();
    if (index < 0 || index >= infos_.size())
        throw Error(Error::Kind::Invalid, "Druckerindex außerhalb des gültigen Bereichs");
    select(index);
}

DeviceNames CupsPrinter::currentNames() const {
    if (current_ < 0) throw Error(Error::Kind::NotFound, "Kein Drucker installiert");
    const QPrinterInfo& info = infos_[current_];
    const QString model = info.makeAndModel();
    // Qt does not tell the device URI; the local queue's own IPP address names the same device.
    return {info.printerName(), model.isEmpty() ? QStringLiteral("CUPS") : model,
            QStringLiteral("ipp://localhost/printers/") + info.printerName()};
}

// Reports only the fields fieldsOf() allows for this queue.
std::optional<DeviceMode> CupsPrinter::deviceMode() const {
    if (current_ < 0 || !printer_) return std::nullopt;
    return readMode(*printer_, fieldsOf(infos_[current_]));
}

uint32_t CupsPrinter::fieldsOf(const QPrinterInfo& info) {
    uint32_t fields = DeviceMode::Orientation | DeviceMode::PaperSize | DeviceMode::PaperLength |
                      DeviceMode::PaperWidth | DeviceMode::Copies | DeviceMode::PrintQuality |
                      DeviceMode::Collate | DeviceMode::DefaultSource;
    // Colour and duplex are offered only when the queue supports more than one mode for them.
    if (info.supportedColorModes().size() > 1) fields |= DeviceMode::Color;
    if (info.supportedDuplexModes().size() > 1) fields |= DeviceMode::Duplex;
    return fields;
}

DeviceMode CupsPrinter::readMode(const QPrinter& p, uint32_t fields) {
    DeviceMode m;
    m.fields = fields;
    const QPageLayout layout = p.pageLayout();
    m.orientation = layout.orientation() == QPageLayout::Landscape ? 2 : 1;
    const QPageSize size = layout.pageSize();
    // Sizes without a Windows id get code 256. Their real size still travels in paperWidth and
    // paperLength.
    m.paperSize = static_cast<int16_t>(size.windowsId() > 0 ? size.windowsId() : 256);
    const QSizeF mm = size.size(QPageSize::Millimeter);
    m.paperWidth = tenthsOfMm(mm.width());
    m.paperLength = tenthsOfMm(mm.height());
    m.copies = static_cast<int16_t>(std::clamp(p.copyCount(), 1, int(INT16_MAX)));
    m.defaultSource = static_cast<int16_t>(paperSourceCode(p.paperSource()));
    // Holds the resolution in dpi, which is always at least 1, so jobOptions() never sends it as a
    // print-quality level.
    m.printQuality = static_cast<int16_t>(std::clamp(p.resolution(), 1, int(INT16_MAX)));
    m.color = p.colorMode() == QPrinter::Color ? 2 : 1;
    switch (p.duplex()) {
        case QPrinter::DuplexLongSide:
            m.duplex = 2;
            break;
        case QPrinter::DuplexShortSide:
            m.duplex = 3;
            break;
        default:
            m.duplex = 1;
            break;
    }
    m.collate = p.collateCopies() ? 1 : 0;
    return m;
}

void CupsPrinter::applyMode(QPrinter& p, const DeviceMode& m) {
    if (m.has(DeviceMode::PaperSize)) {
        // Codes without a Qt id, such as 256, come back as Custom and fall through to the explicit
        // size: 2100 by 2970 tenths gives 210 by 297 mm.
        const QPageSize::PageSizeId id = QPageSize::id(m.paperSize);
        if (m.paperSize > 0 && id != QPageSize::Custom)
            p.setPageSize(QPageSize(id));
        else if (m.paperWidth > 0 && m.paperLength > 0)
            p.setPageSize(
                QPageSize(QSizeF(m.paperWidth / 10.0, m.paperLength / 10.0), QPageSize::Millimeter));
    }
    // Only the fields flagged in m.fields are touched; everything else keeps the queue's defaults.
    if (m.has(DeviceMode::Orientation))
        p.setPageOrientation(m.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (m.has(DeviceMode::Copies) && m.copies > 0) p.setCopyCount(m.copies);
    if (m.has(DeviceMode::Collate)) p.setCollateCopies(m.collate != 0);
    if (m.has(DeviceMode::Color)) p.setColorMode(m.color == 2 ? QPrinter::Color : QPrinter::GrayScale);
    if (m.has(DeviceMode::Duplex))
        p.setDuplex(m.duplex == 2   ? QPrinter::DuplexLongSide
                    : m.duplex == 3 ? QPrinter::DuplexShortSide
                                    : QPrinter::DuplexNone);
    if (m.has(DeviceMode::PrintQuality) && m.printQuality > 0) p.setResolution(m.printQuality);
    if (m.has(DeviceMode::DefaultSource)) {
        const int source = qtPaperSource(m.defaultSource);
        if (source >= 0) p.setPaperSource(static_cast<QPrinter::PaperSource>(source));
    }
}

void CupsPrinter::selectDevice(const DeviceNames& names, const DeviceMode* mode) {
    for (int i = 0; i < infos_.size(); ++i) {
        if (infos_[i].printerName() != names.device) continue;
        // Selects first so the mode is applied on top of the queue's fresh defaults. Only the
        // device name is matched.
        select(i);
        if (mode) applyMode(*printer_, *mode);
        return;
    }
    throw Error(Error::Kind::NotFound, "Drucker nicht gefunden: " + names.device.toStdString());
}

DeviceCaps CupsPrinter::capabilities() const {
    if (current_ < 0 || !printer_) throw Error(Error::Kind::NotFound, "Kein Drucker installiert");
    const QPrinter& p = *printer_;
    DeviceCaps caps;
    caps.logPixelsX = caps.logPixelsY = p.resolution();
    const QRectF paper = p.paperRect(QPrinter::DevicePixel);
    // Paper size and margins are in device pixels at the printer's resolution. For example, a
    // 12-point minimum left margin at 600 dpi gives an offset of 100 pixels.
    caps.physicalWidth = static_cast<int>(std::lround(paper.width()));
    caps.physicalHeight = static_cast<int>(std::lround(paper.height()));
    const QMarginsF minimum = p.pageLayout().minimumMargins();  // points, in the layout's orientation
    caps.physicalOffsetX = pointsToPixels(minimum.left(), caps.logPixelsX);
    caps.physicalOffsetY = pointsToPixels(minimum.top(), caps.logPixelsY);
    // The printable area is the paper less both minimum margins on each axis.
    caps.printableWidth =
        caps.physicalWidth - pointsToPixels(minimum.left() + minimum.right(), caps.logPixelsX);
    caps.printableHeight =
        caps.physicalHeight - pointsToPixels(minimum.top() + minimum.bottom(), caps.logPixelsY);
    return caps;
}

std::optional<std::vector<int>> CupsPrinter::paperCodes() const {
    if (current_ < 0) return std::nullopt;
    const QList<QPageSize> sizes = infos_[current_].supportedPageSizes();
    if (sizes.isEmpty()) return std::nullopt;
    std::vector<int> codes;
    // Sizes without a Windows id report 256, so several sizes can share that code.
    for (const QPageSize& size : sizes) codes.push_back(size.windowsId() > 0 ? size.windowsId() : 256);
    return codes;
}

QPrinter* CupsPrinter::qprinter() {
    return printer_.get();
}

bool CupsPrinter::beginDoc(const QString& title) {
    // Any unfinished job is discarded first, and lastJob_ is cleared until endDoc() succeeds.
    abortDoc();
    lastJob_ = 0;
    const std::optional<DeviceMode> mode = deviceMode();
    if (!mode) return false;
    auto job = std::make_unique<Job>();
    job->queue = infos_[current_].printerName();
    job->title = title;
    job->mode = *mode;
    // The XXXXXX is replaced with a unique name when the file opens.
    job->file.setFileTemplate(QDir::tempPath() + QStringLiteral("/talvik-print-XXXXXX.pdf"));
    if (!job->file.open()) return false;
    // The document is drawn as PDF, which the queue's filters turn into what the printer speaks,
    // on the queue's sheet at its resolution; the painter's origin is the printable area's corner.
    job->writer = std::make_unique<QPdfWriter>(&job->file);
    job->writer->setTitle(title);
    job->writer->setCreator(QStringLiteral("Foliant"));
    // Uses the printer's resolution and its minimum margins, so canvas pixels and origin match
    // what capabilities() reports.
    job->writer->setResolution(printer_->resolution());
    QPageLayout layout = printer_->pageLayout();
    layout.setMargins(layout.minimumMargins());
    job->writer->setPageLayout(layout);
    // job_ is set only after every step succeeds. On any early return the partial job is
    // destroyed, taking the file with it.
    if (!job->painter.begin(job->writer.get())) return false;
    job_ = std::move(job);
    return true;
}

QPainter& CupsPrinter::canvas() {
    if (!job_) throw Error(Error::Kind::Invalid, "Der Drucker druckt gerade nicht");
    return job_->painter;
}

void CupsPrinter::newPage() {
    if (job_) job_->writer->newPage();
}

void CupsPrinter::abortDoc() {
    job_.reset();  // the spool file goes with it
}

// Returns 0 when no document is open.
int CupsPrinter::endDoc() {
    if (!job_) return 0;
    // Moved into a local so the job, and with it the spool file, is destroyed on every exit,
    // including the throw below.
    const std::unique_ptr<Job> job = std::move(job_);
    // Ending the painter completes the PDF before the file is flushed and handed to CUPS.
    job->painter.end();
    job->file.flush();
    cups_option_t* options = nullptr;
    int count = 0;
    for (const auto& [name, value] : jobOptions(job->mode))
        count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
    // cupsPrintFile2 returns the new job id, or 0 when the queue refuses the job.
    const int id = cupsPrintFile2(CUPS_HTTP_DEFAULT, job->queue.toUtf8().constData(),
                                  job->file.fileName().toUtf8().constData(), job->title.toUtf8().constData(),
                                  count, options);
    cupsFreeOptions(count, options);
    if (id <= 0)
        throw Error(Error::Kind::Io, "Der Drucker " + job->queue.toStdString() +
                                         " hat den Druckauftrag nicht angenommen: " + cupsLastErrorString());
    lastJob_ = id;
    return id;
}

}  // namespace talvik
