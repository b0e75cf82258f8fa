// Printing a stored report: the time until a print run has handed its job to a CUPS queue (not
// until the queue has turned it into a PDF), for the 8-page sample and a 100-page report made of
// its pages, and the time to draw one A4 sample page on a 600 dpi canvas (the PDF the job is
// spooled as, and a raster page for comparison). The queue is a private cups-pdf scheduler that
// the program starts and stops; the PDFs its jobs become are removed at the end.
//
//   build/bench/printing/bench_printing

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>

#include "platform/metafile/player.h"
#include "reportstore/customreport.h"
#include "reportstore/qrpagelist.h"
#include "reportstore/qrprinter.h"
#include "reportstore/qrstream.h"
#include "tests/support/cups_server.h"

namespace {

using namespace talvik;

const std::string kSample = TALVIK_SAMPLE_DIR "/Provisionsabrechnung.qrp";

QTemporaryDir& TempDir() {
    static QTemporaryDir dir;
    return dir;
}

// A report of `pages` pages cycling through the sample's pages.
std::string BigReport(int pages) {
    const std::string path = TempDir().filePath(QStringLiteral("big-%1.qrp").arg(pages)).toStdString();
    if (std::filesystem::exists(path)) return path;
    TQRPageList source;
    source.LoadFromFile(kSample);
    TQRPageList big;
    big.SetStream(std::make_unique<TQRStream>(1000000));
    big.SetCompression(true);
    for (int n = 0; n < pages; ++n) big.AddPage(*source.GetPage(n % source.PageCount() + 1));
    big.Finish();
    big.SaveToFile(path);
    return path;
}

std::vector<std::string>& Titles() {
    static std::vector<std::string> titles;
    return titles;
}

// Loads the file once, then prints it per iteration: ApplySettings, drawing every page into the
// spool PDF, and handing it to the queue.
void PrintToCups(benchmark::State& state, const std::string& file) {
    TQRCustomReport report;
    report.ShowProgress = false;
    TQRPrinter printer(&report);
    report.SetQRPrinter(&printer);
    printer.Load(file);
    report.Page().SetOrientation(printer.Orientation());
    int run = 0;
    for (auto _ : state) {
        const std::string title =
            "bench-" + std::filesystem::path(file).stem().string() + "-" + std::to_string(run++);
        printer.SetTitle(QString::fromStdString(title));
        printer.Print();
        if (printer.Printer().lastJob() == 0) state.SkipWithError("the queue did not take the job");
        Titles().push_back(title);
    }
    state.counters["pages/s"] =
        benchmark::Counter(double(state.iterations() * printer.PageCount()), benchmark::Counter::kIsRate);
}

// One A4 page of the sample drawn stretched over an A4 sheet at 600 dpi.
void DrawA4At600Dpi(benchmark::State& state, bool raster) {
    TQRPageList list;
    list.LoadFromFile(kSample);
    const std::unique_ptr<Metafile> page = list.GetPage(1);
    const QRectF sheet(0, 0, 4961, 7016);
    if (raster) {
        QImage image(sheet.size().toSize(), QImage::Format_RGB32);
        for (auto _ : state) {
            image.fill(Qt::white);
            QPainter painter(&image);
            playMetafile(*page, painter, sheet);
        }
    } else {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setResolution(600);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&pdf);
        bool first = true;
        for (auto _ : state) {
            if (!first) pdf.newPage();
            first = false;
            playMetafile(*page, painter, sheet);
        }
        painter.end();
        state.counters["PDF bytes/page"] = double(buffer.size()) / double(state.iterations());
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    test::CupsServer& server = test::CupsServer::instance();  // before Qt asks CUPS for printers
    QGuiApplication app(argc, argv);
    if (!std::filesystem::exists(kSample)) {
        fprintf(stderr, "bench_printing: sample report missing: %s\n", kSample.c_str());
        return 1;
    }
    // Each job also costs the queue a PDF conversion afterwards; a few runs are enough.
    benchmark::RegisterBenchmark("PrintToCups/sample-8-pages",
                                 [](benchmark::State& s) { PrintToCups(s, kSample); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(10);
    benchmark::RegisterBenchmark("PrintToCups/100-pages",
                                 [](benchmark::State& s) { PrintToCups(s, BigReport(100)); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("DrawA4At600Dpi/pdf", [](benchmark::State& s) {
        DrawA4At600Dpi(s, false);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DrawA4At600Dpi/raster", [](benchmark::State& s) {
        DrawA4At600Dpi(s, true);
    })->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The queue's PDFs of the jobs printed here.
    for (const std::string& title : Titles()) {
        try {
            const auto pdf = server.pdfOfJob(server.waitForJob(title, std::chrono::seconds(120)).id);
            if (!pdf.empty()) std::filesystem::remove(pdf);
        } catch (const std::exception& e) {
            fprintf(stderr, "bench_printing: %s\n", e.what());
        }
    }
    return 0;
}
