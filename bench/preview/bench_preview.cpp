// Time from loading a report to its first page painted at fit zoom, and from a page command to
// the next page painted, in the standard preview window (offscreen). Reports: the bundled sample
// and 1,000-page reports made of their pages. Also the text search over a 1,000-page report for a
// text on no page, beside expanding those pages alone; and a search that finds its text, as the
// search pass alone and as the command with the first hit marked and drawn.
//
//   QT_QPA_PLATFORM=offscreen build-preview/bench/preview/bench_preview

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <memory>

#include "platform/metafile/metafile.h"
#include "platform/metafile/pagetext.h"
#include "preview/qrprev.h"
#include "preview/qrsearchdlg.h"
#include "reportstore/qrpagelist.h"
#include "reportstore/qrpagetext.h"
#include "reportstore/qrprinter.h"
#include "reportstore/qrstream.h"

namespace {

using namespace talvik;

QString SamplePath(const char* name) {
    return QStringLiteral(TALVIK_SAMPLE_DIR "/%1.qrp").arg(QLatin1String(name));
}

QTemporaryDir& TempDir() {
    static QTemporaryDir dir;
    return dir;
}

// A report of `pages` pages cycling through a sample's pages, compressed or not.
QString BigReport(const QString& sample, int pages, bool compressed) {
    const QString path = TempDir().filePath(
        QStringLiteral("%1-%2-%3.qrp").arg(QFileInfo(sample).baseName()).arg(pages).arg(compressed));
    if (QFileInfo::exists(path)) return path;
    TQRPageList source;
    source.LoadFromFile(QFile::encodeName(sample).toStdString());
    TQRPageList big;
    big.SetStream(std::make_unique<TQRStream>(1000000));
    big.SetCompression(compressed);
    for (int n = 0; n < pages; ++n) big.AddPage(*source.GetPage(n % source.PageCount() + 1));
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

// A report loaded and shown in the preview window, which closes at the end of the scope.
struct ShownReport {
    TQRCustomReport report;
    TQRPrinter printer{&report};
    QPointer<TQRStandardPreview> window;

    explicit ShownReport(const QString& file) {
        printer.Load(QFile::encodeName(file).toStdString());
        report.SetQRPrinter(&printer);
        window = TQRStandardPreview::CreatePreview(nullptr, &printer);
        window->Show();
        Flush();
    }
    ~ShownReport() {
        window->ExitClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Next page, or back to the first after the last; with jump, first and last page in turn (the
// longest walk through the record chain).
void PageCommand(benchmark::State& state, const QString& file, bool jump) {
    ShownReport shown(file);
    TQRPrinter& printer = shown.printer;
    TQRStandardPreview* window = shown.window;
    for (auto _ : state) {
        if (window->QRPreview->PageNumber() == printer.PageCount())
            window->FirstPageClick();
        else if (jump)
            window->LastPageClick();
        else
            window->NextPageClick();
        Flush();
    }
}

// Every page fetched from the store (and expanded) once and freed: what any walk over all pages
// costs at least.
void ExpandAll(benchmark::State& state, const QString& file) {
    TQRPrinter printer;
    printer.Load(QFile::encodeName(file).toStdString());
    for (auto _ : state)
        for (int n = 1; n <= printer.PageCount(); ++n) benchmark::DoNotOptimize(printer.GetPage(n));
}

// The window's search command for a text on no page: every page fetched, expanded and walked
// (first: the text of the pages read before dropped each time), or with the text of every page
// kept from the search before (again).
void SearchAll(benchmark::State& state, const QString& file, bool again) {
    TQRCustomReport report;
    TQRPrinter printer(&report);
    printer.Load(QFile::encodeName(file).toStdString());
    report.SetQRPrinter(&printer);
    QPointer<TQRStandardPreview> window = TQRStandardPreview::CreatePreview(nullptr, &printer);
    window->RunSearchDialog = [](TSearchDlg& dialog) {
        dialog.Edit1->setText(QStringLiteral("Zahnarztpraxis Quintus"));
        dialog.SpeedButton2Click();
    };
    if (again) window->FindButtonClick();
    for (auto _ : state) {
        if (!again) {
            state.PauseTiming();
            printer.TextCache().Clear();
            state.ResumeTiming();
        }
        window->FindButtonClick();
    }
    if (window->SearchResultBox->count() != 1) state.SkipWithError("the text was found");
    window->ExitClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A text of the report's first page that the search finds: its first text record of four or more
// characters.
QString TextOfFirstPage(TQRPrinter& printer) {
    QString found;
    forEachPageText(*printer.GetPage(1), [&](QStringView text) {
        if (text.trimmed().size() >= 4) found = text.trimmed().toString();
        return found.isEmpty();
    });
    return found;
}

// The search pass alone, as the window's search command makes it with no page text kept: every
// page fetched, expanded and searched on every core.
void SearchPass(benchmark::State& state, const QString& file) {
    TQRPrinter printer;
    printer.Load(QFile::encodeName(file).toStdString());
    const QString text = TextOfFirstPage(printer);
    size_t found = 0;
    for (auto _ : state)
        found = SearchPages(*printer.PageList(), 1, printer.PageCount(), text, false, nullptr,
                            [](int32_t, const std::exception_ptr&) {})
                    .size();
    state.counters["pages found"] = double(found);
}

// The search command as the user sees it: the search, the results listed, the first hit's page
// shown with the hits marked and drawn. The hits are counted afterwards while the window is idle;
// CountAfter adds that count.
void SearchAndMark(benchmark::State& state, const QString& file, bool countAfter) {
    ShownReport shown(file);
    TQRStandardPreview* window = shown.window;
    const QString text = TextOfFirstPage(shown.printer);
    window->RunSearchDialog = [text](TSearchDlg& dialog) {
        dialog.Edit1->setText(text);
        dialog.SpeedButton2Click();
    };
    for (auto _ : state) {
        // Each search reads the pages anew, as the pass alone does.
        state.PauseTiming();
        shown.printer.TextCache().Clear();
        state.ResumeTiming();
        window->FindButtonClick();
        window->QRPreview->PreviewImage()->repaint();
        if (countAfter) window->NextHit(0);
    }
    state.counters["pages found"] = window->SearchResultBox->count();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Provisionsabrechnung: 8 compressed portrait pages; Kundenliste: 3 uncompressed landscape
    // pages; and 1,000-page reports made of each one's pages, coded as the sample is.
    const struct {
        const char* name;
        bool compressed;
    } samples[] = {{"Provisionsabrechnung", true}, {"Kundenliste", false}};
    for (const auto& sample : samples) {
        const QString path = SamplePath(sample.name);
        if (!QFileInfo::exists(path)) {
            fprintf(stderr, "bench_preview: sample report missing: %s\n", qPrintable(path));
            return 1;
        }
        const std::string name = sample.name;
        const auto big = [sample] { return BigReport(SamplePath(sample.name), 1000, sample.compressed); };
        const auto add = [](const std::string& title, auto body) {
            benchmark::RegisterBenchmark(title.c_str(), body)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
        };
        add("FirstPage/" + name, [path](benchmark::State& s) { FirstPage(s, path); });
        add("PageChange/" + name, [path](benchmark::State& s) { PageCommand(s, path, false); });
        add("FirstPage/" + name + "x1000", [big](benchmark::State& s) { FirstPage(s, big()); });
        add("PageChange/" + name + "x1000", [big](benchmark::State& s) { PageCommand(s, big(), false); });
        add("FirstLastPage/" + name + "x1000", [big](benchmark::State& s) { PageCommand(s, big(), true); });
        add("ExpandAll/" + name + "x1000", [big](benchmark::State& s) { ExpandAll(s, big()); });
        add("SearchNotFound/" + name + "x1000", [big](benchmark::State& s) { SearchAll(s, big(), false); });
        add("SearchAgain/" + name + "x1000", [big](benchmark::State& s) { SearchAll(s, big(), true); });
        add("SearchPass/" + name + "x1000", [big](benchmark::State& s) { SearchPass(s, big()); });
        add("SearchAndMark/" + name + "x1000",
            [big](benchmark::State& s) { SearchAndMark(s, big(), false); });
        add("SearchMarkCount/" + name + "x1000",
            [big](benchmark::State& s) { SearchAndMark(s, big(), true); });
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
