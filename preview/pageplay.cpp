#include <QPainter>

#include "platform/metafile/player.h"
#include "preview/qrpreview.h"

namespace talvik {

void PlayPage(const Metafile& page, QPainter& painter, const QRectF& target) {
    try {
        playMetafile(page, painter, target);
    } catch (const std::exception&) {
        // A damaged record stops the page where it broke; what was drawn stays, and the preview
        // goes on showing the other pages.
    }
}

}  // namespace talvik
