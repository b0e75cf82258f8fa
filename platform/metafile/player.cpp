// Plays an enhanced metafile: sets up the drawing context for the target, walks the records and
// hands each to its family's file (see playcontext.h). Plays HEADER, EOF and GDICOMMENT itself.

#include "platform/metafile/player.h"

#include "platform/metafile/playcontext.h"

namespace talvik::play {

Player::Player(const Metafile& mf, QPainter& p, const QRectF& target) : mf_(mf), p_(p) {
    const EmfHeader& h = mf.header();
    // Pixels per millimetre of the reference device; micrometres when the header has them.
    double mmX = h.millimeters.cx, mmY = h.millimeters.cy;
    if (h.micrometers.cx > 0 && h.micrometers.cy > 0)
        mmX = h.micrometers.cx / 1000.0, mmY = h.micrometers.cy / 1000.0;
    double ppmX = mmX > 0 && h.device.cx > 0 ? h.device.cx / mmX : 96 / 25.4;
    double ppmY = mmY > 0 && h.device.cy > 0 ? h.device.cy / mmY : 96 / 25.4;
    dc_.map.pixelsPerMmX = ppmX;
    dc_.map.pixelsPerMmY = ppmY;
    // The frame (0.01 mm) places the picture; the ink bounds only when there is no frame.
    QRectF frame(QPointF(h.frame.left * ppmX / 100, h.frame.top * ppmY / 100),
                 QPointF(h.frame.right * ppmX / 100, h.frame.bottom * ppmY / 100));
    if (!(frame.width() > 0 && frame.height() > 0))
        frame = QRectF(QPointF(h.bounds.left, h.bounds.top),
                       QPointF(h.bounds.right + 1.0, h.bounds.bottom + 1.0));
    if (!(frame.width() > 0 && frame.height() > 0)) frame = QRectF(0, 0, 1, 1);
    dc_.map.frameDevice = QPointF(frame.width(), frame.height());
    const double margin = 4 * (frame.width() + frame.height()) + 1000;
    plane_ = frame.adjusted(-margin, -margin, margin, margin);
    QTransform base =
        QTransform::fromTranslate(-frame.left(), -frame.top()) *
        QTransform::fromScale(target.width() / frame.width(), target.height() / frame.height()) *
        QTransform::fromTranslate(target.left(), target.top());
    painter0_ = p.transform();
    device_ = base * painter0_;
    deviceInverse_ = device_.inverted();
    pixelClips_ = device_.m12() == 0 && device_.m21() == 0 && device_.m11() != 0 && device_.m22() != 0;
    pixelPlane_ = device_.mapRect(plane_).intersected(QRectF(-1e9, -1e9, 2e9, 2e9));
    deviceScale_ = std::sqrt(std::abs(device_.determinant()));
    initialClip_ = p.hasClipping();
    if (initialClip_) initialClipPath_ = p.clipPath();
    rasterOps_ = p.paintEngine() && p.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    blendModes_ = p.paintEngine() && p.paintEngine()->hasFeature(QPaintEngine::BlendModes);
    handles_ = std::max<uint32_t>(h.nHandles, 1);
    updateMapping();
}

void Player::play() {
    RecordReader reader(mf_);
    EmfRecord r;
    p_.setTransform(device_);
    p_.setRenderHint(QPainter::Antialiasing, false);
    p_.setRenderHint(QPainter::TextAntialiasing, true);
    p_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p_.setBackgroundMode(Qt::TransparentMode);
    p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p_.setOpacity(1);
    while (reader.next(r)) {
        if (!record(r)) break;
    }
}

bool Player::record(const EmfRecord& r) {
    switch (r.type()) {
        case emr::Header:
            break;
        case emr::Eof:
            return false;
        case emr::GdiComment:
            break;  // EMF+ and private data: the GDI records that follow draw the page
        default:
            // Records that do not draw on a page, or that we do not know, belong to no family.
            (void)(stateRecord(r) || objectRecord(r) || shapeRecord(r) || textRecord(r) || bitmapRecord(r));
            break;
    }
    return true;
}

}  // namespace talvik::play

namespace talvik {

namespace {

// Restores the painter whatever happens while playing.
struct PainterGuard {
    QPainter& p;
    explicit PainterGuard(QPainter& painter) : p(painter) { p.save(); }
    ~PainterGuard() { p.restore(); }
};

}  // namespace

void playMetafile(const Metafile& metafile, QPainter& painter, const QRectF& target) {
    // A target with a negative width or height mirrors the page, as GDI's playback does.
    if (metafile.empty() || !painter.isActive() || target.width() == 0 || target.height() == 0) return;
    PainterGuard guard(painter);
    play::Player player(metafile, painter, target);
    player.play();
}

void Metafile::drawStretched(QPainter& painter, const QRectF& target) const {
    playMetafile(*this, painter, target);
}

}  // namespace talvik
