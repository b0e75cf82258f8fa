#include <QPainter>

#include "preview/qrpreview.h"

namespace talvik {

void PlayPage(const Metafile&, QPainter&, const QRectF&) {
    // Filled in by the metafile player.
}

}  // namespace talvik
