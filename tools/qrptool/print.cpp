// qrptool print: prints a report file on a CUPS queue through the report printer object, as the
// viewer's Print command does, but without a window: batch printing from scripts.

#include <QGuiApplication>
#include <charconv>
#include <filesystem>
#include <iostream>

#include "platform/core/error.h"
#include "platform/printing/printerdevice.h"
#include "reportstore/customreport.h"
#include "reportstore/qrprinter.h"
#include "tools/qrptool/args.h"
#include "tools/qrptool/commands.h"
#include "tools/qrptool/pages.h"
#include "tools/qrptool/report.h"

namespace qrptool {

namespace {

using talvik::Error;

int copiesOption(const std::string& text) {
    int copies = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), copies);
    if (ec != std::errc() || end != text.data() + text.size() || copies < 1 || copies > 999)
        usageError("bad --copies " + text + " (1 to 999)");
    return copies;
}

}  // namespace

int runPrint(const Args& args) {
    ParsedArgs parsed = parseArgs(args, {{"--printer", true}, {"--pages", true}, {"--copies", true}});
    if (parsed.help()) {
        printHelp(
            "usage: qrptool print FILE [--printer QUEUE] [--pages A-B] [--copies N]\n\n"
            "Prints a report file, one page per sheet, each page stretched over the sheet, on a CUPS\n"
            "queue, and says which job it became. Exits 0 once the job is handed to CUPS.\n"
            "  --printer QUEUE  the queue to print on (default: the default queue)\n"
            "  --pages A-B      the pages to print, \"N\", \"A-\" or \"-B\" (default: all)\n"
            "  --copies N       number of copies, 1 to 999 (default: the queue's)\n"
            "A page that cannot be read stops the run; the pages before it are still printed and\n"
            "the message names the page.\n");
        return 0;
    }
    expectPositional(parsed, 1, 1);
    const std::string& file = parsed.positional()[0];
    const std::optional<std::string> copiesText = parsed.value("--copies");
    const int copies = copiesText ? copiesOption(*copiesText) : 0;

    const std::unique_ptr<QGuiApplication> app = startGuiApplication("print");
    talvik::PrinterDevice& device = talvik::applicationPrinter();
    if (device.printers().isEmpty()) throw Error(Error::Kind::NotFound, "no printer installed");

    // The viewer's way: an empty report that owns the printer object holding the file.
    talvik::TQRCustomReport report;
    talvik::TQRPrinter printer(&report);
    report.SetQRPrinter(&printer);
    report.ShowProgress = false;
    if (const std::optional<std::string> queue = parsed.value("--printer")) {
        const int index = device.printers().indexOf(QString::fromStdString(*queue));
        if (index < 0) throw Error(Error::Kind::NotFound, "no printer queue named " + *queue);
        // Before loading: choosing a printer reads its settings afresh, and loading then sets the
        // orientation and paper the pages ask for.
        printer.SetPrinterIndex(index);
    }
    try {
        printer.Load(file);
    } catch (const Error& e) {
        rethrowNaming(file, e);
    }
    if (printer.PageCount() < 1) throw Error(Error::Kind::NotFound, file + ": the report has no pages");
    report.Page().SetOrientation(printer.Orientation());
    const auto [first, last] = pageRange(parsed.value("--pages"), printer.PageCount());
    report.PrinterSettings().FirstPage = first;
    report.PrinterSettings().LastPage = last;
    if (copies > 0) {
        report.PrinterSettings().Copies = copies;
        printer.SetCopies(copies);
    }
    printer.SetTitle(QString::fromStdString(std::filesystem::path(file).filename().string()));

    const std::string queue = device.currentNames().device.toStdString();
    try {
        printer.Print();
    } catch (const Error& e) {
        // A job handed over means the run broke off at a page and sent the ones before it.
        if (device.lastJob() > 0)
            throw Error(e.kind(), file + ": page " + std::to_string(printer.PageNumber()) + ": " + e.what() +
                                      "; pages " + std::to_string(first) + "-" +
                                      std::to_string(printer.PageNumber() - 1) + " went to " + queue +
                                      " as job " + std::to_string(device.lastJob()));
        rethrowNaming(file, e);
    }
    if (device.lastJob() == 0) throw Error(Error::Kind::Io, "the printer " + queue + " did not take the job");
    std::cout << "job " << device.lastJob() << " on " << queue << ": pages " << first << "-" << last << " of "
              << file;
    if (copies > 1) std::cout << ", " << copies << " copies";
    std::cout << "\n";
    return 0;
}

}  // namespace qrptool
