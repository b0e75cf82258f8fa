// The marks of the search hits on the page, and the window's stepping through the hits.

#include "preview/searchhits.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QTimer>

#include "platform/metafile/pagetext.h"
#include "platform/metafile/textboxes.h"
#include "preview/qrprev.h"
#include "preview/qrpreview.h"

namespace talvik {

TSearchHighlight::TSearchHighlight(TQRPreviewImage* image) : QWidget(image), image_(image) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(image->size());
    image->installEventFilter(this);
}

void TSearchHighlight::SetText(const QString& text, bool matchCase) {
    text_ = text;
    matchCase_ = matchCase;
    current_ = -1;
    boxesPage_ = nullptr;
    boxes_.clear();
    update();
}

void TSearchHighlight::SetCurrent(int index) {
    current_ = index;
    update();
}

const std::vector<QPolygonF>& TSearchHighlight::Boxes() {
    const Metafile* page = image_->Metafile();
    // A page fetched anew may sit where the one before it was freed: the number tells them apart.
    if (page != boxesPage_ || image_->PageNumber() != boxesPageNumber_ || size() != boxesSize_) {
        boxesPage_ = page;
        boxesPageNumber_ = image_->PageNumber();
        boxesSize_ = size();
        boxes_.clear();
        if (page && !text_.isEmpty()) {
            try {
                boxes_ = TextMatchBoxes(*page, text_, matchCase_, QRectF(rect()));
            } catch (const std::exception&) {
                // A page that breaks while it plays shows what it drew, without marks.
            }
        }
    }
    return boxes_;
}

bool TSearchHighlight::eventFilter(QObject* watched, QEvent* event) {
    if (watched == image_ && event->type() == QEvent::Resize) resize(image_->size());
    return false;
}

void TSearchHighlight::paintEvent(QPaintEvent*) {
    const std::vector<QPolygonF>& boxes = Boxes();
    if (boxes.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Like a marker pen over the text, the current hit stronger than the others.
    for (size_t i = 0; i < boxes.size(); ++i) {
        const bool current = int(i) == current_;
        painter.setPen(current ? QPen(QColor(230, 120, 0), 2) : Qt::NoPen);
        painter.setBrush(current ? QColor(255, 150, 0, 110) : QColor(255, 230, 0, 110));
        painter.drawPolygon(boxes[i]);
    }
}

namespace {

int OccurrencesIn(QStringView recordText, const QString& text, Qt::CaseSensitivity cs) {
    int count = 0;
    for (qsizetype at = recordText.indexOf(text, 0, cs); at >= 0;
         at = recordText.indexOf(text, at + text.size(), cs))
        ++count;
    return count;
}

}  // namespace

int CountOccurrences(const Metafile& page, const QString& text, bool matchCase) {
    if (text.isEmpty()) return 0;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    int count = 0;
    forEachPageText(page, [&](QStringView recordText) {
        count += OccurrencesIn(recordText, text, cs);
        return true;
    });
    return count;
}

int CountOccurrences(const QStringList& texts, const QString& text, bool matchCase) {
    if (text.isEmpty()) return 0;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    int count = 0;
    for (const QString& recordText : texts) count += OccurrencesIn(recordText, text, cs);
    return count;
}

void TQRStandardPreview::StartHits(const QString& text, bool matchCase) {
    hits_ = {};
    hits_.text = text;
    hits_.matchCase = matchCase;
    for (int row = 0; row < SearchResultBox->count(); ++row)
        if (const int page = SearchResultBox->item(row)->data(Qt::UserRole).toInt(); page >= 1)
            hits_.pages.push_back(page);
    Highlight->SetText(text, matchCase);
    if (hits_.pages.empty()) return;
    // The first hit is on the first result page, whatever the others hold: it is shown at once,
    // and the hits are counted while the window is idle, so that the answer comes as fast as the
    // search allows.
    hits_.panelBefore = StatusPanels[0]->text();
    ShowHit(0);
    HitCounter->start();
}

bool TQRStandardPreview::CountSomeHits() {
    // A slice of pages at a time, so that the window stays responsive on a long report.
    QElapsedTimer slice;
    slice.start();
    while (hits_.counts.size() < hits_.pages.size() && (!HitCounter->isActive() || slice.elapsed() < 20)) {
        int count = 1;
        const int32_t pageNumber = hits_.pages[hits_.counts.size()];
        try {
            // The search has just kept the page's text, unless it ran over its budget.
            if (const QStringList* texts = FQRPrinter->TextCache().Find(pageNumber))
                count = std::max(1, CountOccurrences(*texts, hits_.text, hits_.matchCase));
            else if (const std::unique_ptr<Metafile> page = FQRPrinter->GetPage(pageNumber))
                count = std::max(1, CountOccurrences(*page, hits_.text, hits_.matchCase));
        } catch (const std::exception&) {
            // Listed, so it held the text when it was searched: count it once.
        }
        hits_.counts.push_back(count);
        hits_.total += count;
    }
    const bool done = hits_.counts.size() == hits_.pages.size();
    if (done) {
        HitCounter->stop();
        ShowHitStatus();
    }
    return done;
}

void TQRStandardPreview::ClearHits() {
    HitCounter->stop();
    // The panel shows again what it showed before the hits were counted in it.
    if (hits_.current >= 0) StatusPanels[0]->setText(hits_.panelBefore);
    hits_ = {};
    Highlight->SetText(QString(), false);
}

void TQRStandardPreview::NextHit(int step) {
    if (hits_.pages.empty()) return;
    // Stepping needs every page's count; a user who steps before the count is done waits for it.
    HitCounter->stop();
    CountSomeHits();
    ShowHit(((hits_.current + step) % hits_.total + hits_.total) % hits_.total);
}

void TQRStandardPreview::ShowHitStatus() {
    StatusPanels[0]->setText(QStringLiteral("Treffer %1 von %2")
                                 .arg(hits_.current + 1)
                                 .arg(hits_.counts.size() == hits_.pages.size() ? QString::number(hits_.total)
                                                                                : QStringLiteral("…")));
}

void TQRStandardPreview::ShowHit(int index) {
    hits_.current = index;
    int first = 0;  // the number of the first hit on each result page in turn
    for (size_t k = 0; k < hits_.pages.size(); ++k) {
        // Before the pages are counted only the first hit is asked for.
        if (k >= hits_.counts.size() || index < first + hits_.counts[k]) {
            SelectPage(hits_.pages[k]);
            Highlight->SetCurrent(index - first);
            // The hit where the user can see it, when the page is larger than the window.
            const std::vector<QPolygonF>& boxes = Highlight->Boxes();
            if (index - first < int(boxes.size())) {
                const QRect box = boxes[size_t(index - first)].boundingRect().toAlignedRect();
                const QRect seen(QRPreview->PreviewImage()->mapTo(QRPreview->viewport(), box.topLeft()),
                                 box.size());
                if (!QRPreview->viewport()->rect().contains(seen)) {
                    QRPreview->SetVertPosition(QRPreview->VertPosition() + seen.top() -
                                               QRPreview->viewport()->height() / 3);
                    QRPreview->SetHorzPosition(QRPreview->HorzPosition() + seen.left() -
                                               QRPreview->viewport()->width() / 3);
                }
            }
            break;
        }
        first += hits_.counts[k];
    }
    ShowHitStatus();
}

}  // namespace talvik
