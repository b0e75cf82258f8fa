#include "preview/printdialog.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPageRanges>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <algorithm>

#include "platform/printing/cupsprinter.h"

namespace talvik {

namespace {

// Places the dialog as it opens: centred across the screen, a third of the free height down.
class Placement : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            auto* dialog = static_cast<QWidget*>(watched);
            if (const QScreen* screen = dialog->screen()) {
                const QRect area = screen->availableGeometry();
                const QRect frame = dialog->frameGeometry();
                dialog->move(area.left() + (area.width() - frame.width()) / 2,
                             area.top() + (area.height() - frame.height()) / 3);
            }
        }
        return false;
    }
};

QPrinter::PrintRange qtRange(TPrintRange range) {
    switch (range) {
        case prSelection:
            return QPrinter::Selection;
        case prPageNums:
            return QPrinter::PageRange;
        case prAllPages:
            break;
    }
    return QPrinter::AllPages;
}

TPrintRange ourRange(QPrinter::PrintRange range) {
    switch (range) {
        case QPrinter::Selection:
            return prSelection;
        case QPrinter::PageRange:
            return prPageNums;
        default:
            return prAllPages;
    }
}

// The page set the user chose on the dialog's options tab: the combo box's entries are all, odd
// and even pages, in that order. Only the CUPS dialog offers it.
TPageSet chosenPageSet(const QPrintDialog& dialog) {
    const auto* combo = dialog.findChild<const QComboBox*>(QStringLiteral("pageSetCombo"));
    if (!combo || !combo->isEnabled()) return TPageSet::All;
    switch (combo->currentIndex()) {
        case 1:
            return TPageSet::Odd;
        case 2:
            return TPageSet::Even;
        default:
            return TPageSet::All;
    }
}

}  // namespace

std::vector<int> ChosenPages(const std::vector<std::pair<int, int>>& ranges, int minPage, int maxPage,
                             TPageSet set, bool reverse) {
    std::vector<int> pages;
    for (const auto& [from, to] : ranges)
        for (int page = std::max(from, minPage); page <= std::min(to, maxPage); ++page)
            if (set == TPageSet::All || (page % 2 == 1) == (set == TPageSet::Odd)) pages.push_back(page);
    if (reverse) std::reverse(pages.begin(), pages.end());
    return pages;
}

std::optional<TQRPrintDialog::TDialogChoice> TQRQtPrintDialog::Run(const TDialogRequest& request) {
    // The dialog works on a printer of its own, set up like the current one, so that cancelling
    // leaves the current printer untouched.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(request.names.device);
    CupsPrinter::applyMode(printer, request.mode);
    printer.setCopyCount(request.copies);
    printer.setCollateCopies(request.collate);
    if (request.printToFile) printer.setOutputFileName(QStringLiteral("print.pdf"));

    QPrintDialog dialog(&printer, QApplication::activeWindow());
    QAbstractPrintDialog::PrintDialogOptions options =
        QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize;
    if (request.options & poPageNums) options |= QAbstractPrintDialog::PrintPageRange;
    if (request.options & poSelection) options |= QAbstractPrintDialog::PrintSelection;
    if ((request.options & poPrintToFile) && !(request.options & poDisablePrintToFile))
        options |= QAbstractPrintDialog::PrintToFile;
    dialog.setOptions(options);
    dialog.setMinMax(request.minPage, request.maxPage);
    dialog.setPrintRange(static_cast<QAbstractPrintDialog::PrintRange>(qtRange(request.range)));
    if (request.fromPage >= request.minPage && request.toPage <= request.maxPage && request.fromPage > 0)
        dialog.setFromTo(request.fromPage, request.toPage);
    Placement placement;
    dialog.installEventFilter(&placement);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;

    TDialogChoice choice;
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer.printerName());
    choice.names = {printer.printerName(), info.makeAndModel(), QString()};
    choice.mode = CupsPrinter::readMode(printer, CupsPrinter::fieldsOf(info));
    choice.range = ourRange(printer.printRange());
    choice.fromPage = printer.fromPage();
    choice.toPage = printer.toPage();
    // Whatever else the dialog offered for the pages is printed as it was shown: a page list
    // ("2,5"), odd or even pages, reverse order. One forward range needs no list.
    std::vector<std::pair<int, int>> ranges;
    if (choice.range == prPageNums) {
        for (const QPageRanges::Range& r : printer.pageRanges().toRangeList())
            ranges.emplace_back(r.from, r.to);
    } else if (choice.range == prAllPages) {
        ranges.emplace_back(request.minPage, request.maxPage);
    }
    const TPageSet set = chosenPageSet(dialog);
    const bool reverse = printer.pageOrder() == QPrinter::LastPageFirst;
    if (ranges.size() > 1 || set != TPageSet::All || reverse)
        choice.pages = ChosenPages(ranges, request.minPage, request.maxPage, set, reverse);
    choice.copies = printer.copyCount();
    choice.collate = printer.collateCopies();
    choice.printToFile = !printer.outputFileName().isEmpty();
    return choice;
}

void InstallPrintDialog() {
    PrintDialogClass = [](PrinterDevice& printer) { return std::make_unique<TQRQtPrintDialog>(printer); };
}

}  // namespace talvik
