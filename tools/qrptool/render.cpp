// qrptool render: draws pages with the metafile player into PNG images, one PDF document or SVG
// files. Fonts need a GUI application; it runs on the offscreen platform unless one is chosen.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "platform/core/error.h"
#include "platform/metafile/pdf.h"
#include "tools/qrptool/args.h"
#include "tools/qrptool/commands.h"
#include "tools/qrptool/pages.h"
#include "tools/qrptool/pngfile.h"
#include "tools/qrptool/report.h"

namespace qrptool {

namespace {

using talvik::Error;

// The page's size in millimetres; a page without one cannot be laid out.
QSizeF pageMm(const talvik::Metafile& mf) {
    talvik::SizeMm mm = mf.sizeMm();
    if (mm.empty()) talvik::throwInvalidMetafile();
    return {mm.width, mm.height};
}

// The page's size in pixels at dpi, at least one pixel each way however small its frame.
QSize pagePixels(const talvik::Metafile& mf, double dpi) {
    QSizeF mm = pageMm(mf);
    return {int(std::max(1.0, std::round(mm.width() / 25.4 * dpi))),
            int(std::max(1.0, std::round(mm.height() / 25.4 * dpi)))};
}

// What one image may hold: a side up to 30,000 pixels and 150 million pixels in all.
constexpr double kMaxSide = 30000, kMaxPixels = 150e6;

// The resolution page n is drawn at as an image: dpi, or for a page too large to be held at dpi
// (posters, plans), the largest whole resolution at which it fits, which note then says. A sound
// page is never refused for its size; vector output keeps its full size anyway.
int imageDpi(const talvik::Metafile& mf, int dpi, int32_t n, std::string& note) {
    QSizeF mm = pageMm(mf);
    const double w = mm.width() / 25.4 * dpi, h = mm.height() / 25.4 * dpi;
    const double scale = std::min({1.0, kMaxSide / w, kMaxSide / h, std::sqrt(kMaxPixels / (w * h))});
    if (scale >= 1) return dpi;
    const int fitted = std::max(1, int(std::floor(dpi * scale)));
    const QSize full = pagePixels(mf, dpi), drawn = pagePixels(mf, fitted);
    note = "page " + std::to_string(n) + " of " + std::to_string(full.width()) + " x " +
           std::to_string(full.height()) + " pixels at " + std::to_string(dpi) + " dpi is drawn at " +
           std::to_string(fitted) + " dpi (" + std::to_string(drawn.width()) + " x " +
           std::to_string(drawn.height()) + " pixels)";
    return fitted;
}

// The largest size of the page's shape within fit, at least one pixel each way.
QSize fittedPixels(const talvik::Metafile& mf, const QSize& fit) {
    const QSizeF mm = pageMm(mf);
    const double scale = std::min(fit.width() / mm.width(), fit.height() / mm.height());
    return {int(std::max(1.0, std::round(mm.width() * scale))),
            int(std::max(1.0, std::round(mm.height() * scale)))};
}

// Draws page n into the image or SVG file: at dpi, or for an image with a fit size, as large as
// fits it. note says when an image could not be drawn at dpi.
void drawPage(const talvik::Metafile& page, int32_t n, const std::string& format, int dpi,
              const std::optional<QSize>& fit, const std::string& file, std::string& note) {
    if (format == "png") {
        const double drawnDpi = fit ? fittedPixels(page, *fit).width() / (pageMm(page).width() / 25.4)
                                    : imageDpi(page, dpi, n, note);
        QSize px = fit ? fittedPixels(page, *fit) : pagePixels(page, drawnDpi);
        QImage img(px, QImage::Format_RGB32);
        if (img.isNull())
            throw Error(Error::Kind::Io, "out of memory for a page of " + std::to_string(px.width()) + " x " +
                                             std::to_string(px.height()) + " pixels");
        img.setDotsPerMeterX(int(std::lround(drawnDpi / 0.0254)));
        img.setDotsPerMeterY(int(std::lround(drawnDpi / 0.0254)));
        img.fill(Qt::white);
        QPainter painter(&img);
        onPage(n, [&] { page.drawStretched(painter, QRectF(QPointF(0, 0), QSizeF(px))); });
        painter.end();
        writePng(img, file);
    } else {
        QSize px = pagePixels(page, dpi);
        QSvgGenerator svg;
        svg.setFileName(QString::fromStdString(file));
        svg.setSize(px);
        svg.setViewBox(QRect(QPoint(0, 0), px));
        svg.setResolution(dpi);
        svg.setTitle(QStringLiteral("Page %1").arg(n));
        QPainter painter;
        if (!painter.begin(&svg)) throw Error(Error::Kind::Io, "cannot write " + file);
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(px)), Qt::white);
        onPage(n, [&] { page.drawStretched(painter, QRectF(QPointF(0, 0), QSizeF(px))); });
        painter.end();
    }
}

}  // namespace

int runRender(const Args& args) {
    ParsedArgs parsed = parseArgs(
        args, {{"-o", true}, {"--format", true}, {"--dpi", true}, {"--fit", true}, {"--pages", true}});
    if (parsed.help()) {
        printHelp(
            "usage: qrptool render IN... -o OUT [--format png|pdf|svg] [--dpi N | --fit WxH] [--pages A-B]\n\n"
            "Draws the pages of IN (a report file, or .emf files: one page each, in the order\n"
            "given) as the viewer does.\n"
            "  png  one image per page: OUT/page-0001.png, ... or OUT itself when it names a .png\n"
            "       file and one page is drawn (default format; --dpi, default 96, or --fit: each\n"
            "       page as large as fits W x H pixels, keeping its shape)\n"
            "  pdf  one document OUT with a page per report page, sized by each page's frame;\n"
            "       text stays text, so the document can be searched\n"
            "  svg  one file per page, named like the images (--dpi sets the pixel size)\n"
            "A page that cannot be read or drawn is named on standard error and left out; the\n"
            "others are drawn, and the exit status is 1.\n");
        return 0;
    }
    expectPositional(parsed, 1, SIZE_MAX);
    std::optional<std::string> out = parsed.value("-o");
    if (!out || out->empty()) usageError("missing -o OUT");
    std::string format = parsed.value("--format").value_or("png");
    if (format != "png" && format != "pdf" && format != "svg")
        usageError("unknown format " + format + " (png, pdf, svg)");
    int dpi = 96;
    if (auto d = parsed.value("--dpi")) {
        try {
            size_t used = 0;
            dpi = std::stoi(*d, &used);
            if (used != d->size()) throw std::invalid_argument(*d);
        } catch (const std::exception&) {
            usageError("bad --dpi " + *d);
        }
        if (dpi < 10 || dpi > 2400) usageError("--dpi must be between 10 and 2400");
    }
    std::optional<QSize> fit;
    if (auto f = parsed.value("--fit")) {
        int w = 0, h = 0;
        char x = 0, rest = 0;
        if (std::sscanf(f->c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x' || w < 1 || h < 1 ||
            w > kMaxSide || h > kMaxSide || double(w) * h > kMaxPixels)
            usageError("bad --fit " + *f + " (WxH pixels, each side up to 30000)");
        if (format != "png" || parsed.value("--dpi")) usageError("--fit is for png images, without --dpi");
        fit = QSize(w, h);
    }

    const std::unique_ptr<QGuiApplication> app = startGuiApplication("render");

    PageSource source(parsed.positional());
    if (source.count() < 1)
        throw Error(Error::Kind::NotFound, parsed.positional()[0] + ": the report has no pages");
    auto [first, last] = pageRange(parsed.value("--pages"), source.count());
    const int32_t pages = last - first + 1;

    // Pages are read and expanded ahead on every core. Images are drawn and written there too
    // (painting on an image is safe on any thread); a PDF document and SVG files are drawn here,
    // in page order. A page that cannot be read or drawn is named and left out; the others are
    // drawn.
    std::unique_ptr<talvik::PdfDocument> pdf;
    std::string ext;
    bool single = false;
    if (format == "pdf") {
        pdf = std::make_unique<talvik::PdfDocument>(*out, QStringLiteral("qrptool"));
    } else {
        ext = format;
        const std::string suffix = "." + ext;
        single = pages == 1 && out->size() > suffix.size() &&
                 out->compare(out->size() - suffix.size(), suffix.size(), suffix) == 0 &&
                 !std::filesystem::is_directory(*out);
        if (!single) makeFolder(*out);
    }
    const bool onWorkers = format == "png";
    const auto draw = [&](int32_t n, const talvik::Metafile& page, std::string& note) {
        if (pdf)
            onPage(n, [&] { pdf->addPage(page); });
        else
            drawPage(page, n, format, dpi, fit, single ? *out : pageFile(*out, n, ext.c_str()), note);
    };
    // What a page leaves for the calling thread: the page itself when it is drawn there, and what
    // is to be said about it.
    struct Drawn {
        std::unique_ptr<talvik::Metafile> page;
        std::string note;
    };
    int32_t failed = 0;
    source.each<Drawn>(
        first, last,
        [&](int32_t n, std::unique_ptr<talvik::Metafile> page) {
            Drawn drawn;
            if (!page) talvik::throwInvalidMetafile();
            if (onWorkers)
                draw(n, *page, drawn.note);
            else
                drawn.page = std::move(page);
            return drawn;
        },
        [&](talvik::TQRPageResult<Drawn>& result) {
            const int32_t n = result.page;
            try {
                if (result.error) std::rethrow_exception(result.error);
                if (!result.value) talvik::throwInvalidMetafile();
                if (result.value->page) draw(n, *result.value->page, result.value->note);
                if (!result.value->note.empty())
                    std::cerr << "qrptool render: " << result.value->note << "\n";
            } catch (const Error& e) {
                // Output that cannot be written ends the command; a page that cannot be drawn does not.
                if (e.kind() == Error::Kind::Io) throw;
                reportError("render", std::current_exception());
                ++failed;
            }
            return true;
        });
    if (pdf) pdf->commit();
    printWritten(pages - failed, *out);
    return failed > 0 ? 1 : 0;
}

}  // namespace qrptool
