// Pages per second of the metafile player on the bundled sample reports: into a QImage at 96 and
// 300 dpi (paging and thumbnails), and whole reports into a PDF document (export).

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "platform/metafile/metafile.h"
#include "platform/metafile/writer.h"
#include "reportstore/qrpagelist.h"
#include "tools/qrptool/pngfile.h"

namespace {

std::vector<std::unique_ptr<talvik::Metafile>> loadPages(const std::string& name) {
    talvik::TQRPageList list;
    list.LoadFromFile(std::string(TALVIK_SAMPLE_DIR) + "/" + name);
    std::vector<std::unique_ptr<talvik::Metafile>> pages;
    for (int32_t n = 1; n <= list.PageCount(); ++n) pages.push_back(list.GetPage(n));
    return pages;
}

const std::vector<std::unique_ptr<talvik::Metafile>>& report(int which) {
    static const auto statement = loadPages("Provisionsabrechnung.qrp");
    static const auto clients = loadPages("Kundenliste.qrp");
    return which == 0 ? statement : clients;
}

// state.range(0): 0 the commission statement (portrait, logo, shaded table), 1 the client list
// (landscape, text and grid only); state.range(1): dots per inch.
void BM_RenderPageToImage(benchmark::State& state) {
    const auto& pages = report(int(state.range(0)));
    const int dpi = int(state.range(1));
    const talvik::SizeMm mm = pages.front()->sizeMm();
    QImage img(int(mm.width / 25.4 * dpi + 0.5), int(mm.height / 25.4 * dpi + 0.5),
               QImage::Format_ARGB32_Premultiplied);
    size_t n = 0;
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        pages[n++ % pages.size()]->drawStretched(p, QRectF(0, 0, img.width(), img.height()));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetLabel(std::to_string(img.width()) + "x" + std::to_string(img.height()));
}
BENCHMARK(BM_RenderPageToImage)
    ->ArgNames({"report", "dpi"})
    ->Args({0, 96})
    ->Args({1, 96})
    ->Args({0, 300})
    ->Args({1, 300})
    ->Unit(benchmark::kMillisecond);

void BM_RenderReportToPdf(benchmark::State& state) {
    const auto& pages = report(int(state.range(0)));
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setResolution(1200);
        const talvik::SizeMm size = pages.front()->sizeMm();
        const QSizeF mm(size.width, size.height);
        pdf.setPageLayout(QPageLayout(
            QPageSize(mm.width() > mm.height() ? mm.transposed() : mm, QPageSize::Millimeter),
            mm.width() > mm.height() ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
        QPainter p(&pdf);
        const QRectF target(QPointF(0, 0), QSizeF(pdf.pageLayout().fullRectPixels(pdf.resolution()).size()));
        for (size_t i = 0; i < pages.size(); ++i) {
            if (i) pdf.newPage();
            pages[i]->drawStretched(p, target);
        }
        p.end();
        benchmark::DoNotOptimize(bytes.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pages.size()));
}
BENCHMARK(BM_RenderReportToPdf)->ArgNames({"report"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A page that sets state.range(0) clip rectangles (each cell of a grid clipped on its own, then
// a few hundred holes cut out): the cost must grow gently with the number of clip records.
void BM_ManyClipRecords(benchmark::State& state) {
    const int n = int(state.range(0));
    talvik::MetafileWriter w(21000, 29700, 96);
    w.selectObject(w.createBrush(0, qRgb(200, 220, 255)));
    for (int i = 0; i < n; ++i) {
        const int x = (i * 37) % 760, y = (i * 53) % 1100;
        if (i % 2) {
            w.excludeClipRect({x, y, x + 6, y + 6});
        } else {
            w.saveDC();
            w.intersectClipRect({x, y, x + 30, y + 20});
            w.rectangle({x - 5, y - 5, x + 40, y + 30});
            w.restoreDC(-1);
        }
    }
    w.rectangle({0, 0, 794, 1123});
    talvik::Metafile mf = w.finish();
    QImage img(794, 1123, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        mf.drawStretched(p, QRectF(0, 0, img.width(), img.height()));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ManyClipRecords)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// The mixed set of real metafiles (drawings exported by Inkscape, LibreOffice and others) drawn
// as LibreOffice's `--convert-to png` draws them: fitted, keeping their shape, into an image of
// 794 x 1,123 pixels (A4 at 96 dpi), and saved as PNG files with qrptool's writer. One iteration
// draws every file; the items are pages. bench/metafile/render_vs_soffice.sh sets qrptool against
// soffice itself.
void BM_RenderMixedAtPeerSize(benchmark::State& state) {
    static const std::vector<talvik::Metafile> files = [] {
        std::vector<talvik::Metafile> all;
        for (const auto& e : std::filesystem::directory_iterator(TALVIK_FIDELITY_DIR)) {
            if (e.path().extension() != ".emf") continue;
            talvik::Metafile mf;
            mf.loadFromBytes(talvik::readWholeFile(e.path().string()));
            all.push_back(std::move(mf));
        }
        return all;
    }();
    QImage img(794, 1123, QImage::Format_RGB32);
    const std::string png = (std::filesystem::temp_directory_path() / "bench_metafile_page.png").string();
    for (auto _ : state) {
        for (const talvik::Metafile& mf : files) {
            const talvik::SizeMm mm = mf.sizeMm();
            const double scale = std::min(img.width() / mm.width, img.height() / mm.height);
            img.fill(Qt::white);
            QPainter p(&img);
            mf.drawStretched(p, QRectF(0, 0, mm.width * scale, mm.height * scale));
            p.end();
            qrptool::writePng(img, png);
        }
    }
    std::filesystem::remove(png);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(files.size()));
    state.counters["ms_per_page"] = benchmark::Counter(double(files.size()) * 1e-3,
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_RenderMixedAtPeerSize)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
