#pragma once
// The hits of the preview window's last search: where they are (the result pages and how often
// each holds the text), which one is current, and their marks on the page shown. The window's
// F3 and Shift+F3 step through them across pages; the status bar counts them.

#include <QPolygonF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace talvik {

class Metafile;
class TQRPreviewImage;

// Marks the hits on the page the preview image shows: a transparent layer over the image, so
// that the page's own drawing is untouched.
class TSearchHighlight : public QWidget {
public:
    explicit TSearchHighlight(TQRPreviewImage* image);

    // The text to mark and how to compare it; an empty text marks nothing.
    void SetText(const QString& text, bool matchCase);
    // Which occurrence on the shown page is the current hit (counted from 0), or -1.
    void SetCurrent(int index);
    // The marks of the page shown now, in the image's coordinates.
    const std::vector<QPolygonF>& Boxes();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TQRPreviewImage* image_;
    QString text_;
    bool matchCase_ = false;
    int current_ = -1;
    // The boxes are worked out again only when the page or its size changes.
    const Metafile* boxesPage_ = nullptr;
    int boxesPageNumber_ = 0;
    QSize boxesSize_;
    std::vector<QPolygonF> boxes_;
};

// How many times the text occurs on a page, counted as the marks are: within one text record,
// occurrences that do not overlap.
int CountOccurrences(const Metafile& page, const QString& text, bool matchCase);
// The same over a page's text records as the search keeps them.
int CountOccurrences(const QStringList& texts, const QString& text, bool matchCase);

}  // namespace talvik
