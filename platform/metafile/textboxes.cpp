#include "platform/metafile/textboxes.h"

#include <QImage>

#include "platform/metafile/playcontext.h"

namespace talvik {

std::vector<QPolygonF> TextMatchBoxes(const Metafile& page, const QString& text, bool matchCase,
                                      const QRectF& target) {
    std::vector<QPolygonF> boxes;
    if (text.isEmpty()) return boxes;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The page is played as it is shown, so the boxes follow every mapping, font and alignment
    // the records set; the pixels go to a single one that nobody sees.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    play::Player player(page, painter, target);
    player.onText = [&](const play::TextPlacement& placed) {
        for (qsizetype at = placed.text.indexOf(text, 0, cs); at >= 0;
             at = placed.text.indexOf(text, at + text.size(), cs)) {
            const QRectF box(QPointF(placed.edges[size_t(at)], placed.top),
                             QPointF(placed.edges[size_t(at + text.size())], placed.bottom));
            boxes.push_back(placed.toDevice.map(QPolygonF(box.normalized())));
        }
    };
    player.play();
    return boxes;
}

}  // namespace talvik
