#pragma once
// Where a page shows a text: the boxes of its occurrences, as the player draws the page, for
// marking search hits on the page.

#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <vector>

#include "platform/metafile/metafile.h"

namespace talvik {

// The boxes of every occurrence of text within one text-output record of the page (the runs
// PageContainsText finds), in the coordinates of a page played into target: from the first
// character's left edge to the last one's advance, the font's cell high. Turned text gives turned
// boxes. Without matchCase letters compare without regard to case. Throws what playing the page
// throws for a broken record frame.
std::vector<QPolygonF> TextMatchBoxes(const Metafile& page, const QString& text, bool matchCase,
                                      const QRectF& target);

}  // namespace talvik
