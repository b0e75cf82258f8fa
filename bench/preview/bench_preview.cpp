// Time from loading a report to its first page painted at fit zoom, and from a page command to
// the next page painted, in the standard preview window (offscreen). Reports: the bundled sample
// and a 1,000-page report made of the sample's pages.
//
//   QT_QPA_PLATFORM=offscreen build-preview/bench/preview/bench_preview

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "platform/metafile/metafile.h"
#include "preview/qrprev.h"
#include "reportstore/qrpagelist.h"
#include "reportstore/qrprinter.h"
#include "reportstore/qrstream.h"

namespace {

using namespace talvik;

QString SamplePath() {
    return QStringLiteral(TALVIK_SAMPLE_DIR "/Provisionsabrechnung.qrp");
}

QTemporaryDir& TempDir() {
    static QTemporaryDir dir;
    return dir;
}

// A report of `pages` pages cycling through the sample's pages, compressed like the sample.
QString BigReport(int pages) {
    const QString path = TempDir().filePath(QStringLiteral("big%1.qrp").arg(pages));
    if (QFileInfo::exists(path)) return path;
    TQRPageList sample;
    sample.LoadFromFile(QFile::encodeName(SamplePath()).toStdString());
    TQRPageList big;
    big.SetStream(std::make_unique<TQRStream>(1000000));
    big.SetCompression(true);
    for (int n = 0; n < pages; ++n) big.AddPage(*sample.GetPage(n % sample.PageCount() + 1));
    big.Finish();
    big.SaveToFile(QFile::encodeName(path).toStdString());
    return path;
}

void Flush() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void FirstPage(benchmark::State& state, const QString& file) {
    for (auto _ : state) {
        TQRCustomReport report;
        TQRPrinter printer(&report);
        printer.Load(QFile::encodeName(file).toStdString());
        report.SetQRPrinter(&printer);
        report.Page().SetOrientation(printer.Orientation());
        QPointer<TQRStandardPreview> window = TQRStandardPreview::CreatePreview(nullptr, &printer);
        window->Show();
        Flush();
        // The page is on screen: repaint it synchronously so the time includes drawing it.
        window->QRPreview->PreviewImage()->repaint();
        state.PauseTiming();
        window->ExitClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void PageChange(benchmark::State& state, const QString& file) {
    TQRCustomReport report;
    TQRPrinter printer(&report);
    printer.Load(QFile::encodeName(file).toStdString());
    report.SetQRPrinter(&printer);
    QPointer<TQRStandardPreview> window = TQRStandardPreview::CreatePreview(nullptr, &printer);
    window->Show();
    Flush();
    for (auto _ : state) {
        if (window->QRPreview->PageNumber() == printer.PageCount())
            window->FirstPageClick();
        else
            window->NextPageClick();
        Flush();
    }
    window->ExitClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_FirstPageSample(benchmark::State& state) {
    FirstPage(state, SamplePath());
}
void BM_FirstPage1000(benchmark::State& state) {
    FirstPage(state, BigReport(1000));
}
void BM_PageChangeSample(benchmark::State& state) {
    PageChange(state, SamplePath());
}
void BM_PageChange1000(benchmark::State& state) {
    PageChange(state, BigReport(1000));
}

BENCHMARK(BM_FirstPageSample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPage1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageChangeSample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageChange1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (!QFileInfo::exists(SamplePath())) {
        fprintf(stderr, "bench_preview: sample report missing: %s\n", qPrintable(SamplePath()));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
