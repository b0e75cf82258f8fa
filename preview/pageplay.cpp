#include <QPainter>

#include "platform/metafile/player.h"
#include "preview/qrpreview.h"

namespace talvik {

QString PlayPage(const Metafile& page, QPainter& painter, const QRectF& target) {
    try {
        playMetafile(page, painter, target);
    } catch (const std::exception& e) {
        // A damaged record stops the page where it broke; what was drawn stays, and the preview
        // goes on showing the other pages.
        return QString::fromUtf8(e.what());
    }
    return {};
}

QString PrintRunMessage(int first, int failed, const QString& reason) {
    const QString printed =
        failed <= first ? QStringLiteral("Es wurde keine Seite gedruckt.")
        : failed == first + 1
            ? QStringLiteral("Seite %1 wurde gedruckt.").arg(first)
            : QStringLiteral("Seiten %1 bis %2 wurden gedruckt.").arg(first).arg(failed - 1);
    return printed + QStringLiteral("\nSeite %1 kann nicht gedruckt werden: %2").arg(failed).arg(reason);
}

}  // namespace talvik
