#pragma once
// The logical-to-device mapping of a GDI device context: world transform, then the page
// transform of the mapping mode (window and viewport origins and extents). Shared by the player
// and the writer, which needs it to record the device bounds of what it draws.

#include <QPointF>
#include <QTransform>
#include <cmath>
#include <cstdint>

namespace talvik {

enum MapMode : int {
    MM_TEXT = 1,
    MM_LOMETRIC = 2,
    MM_HIMETRIC = 3,
    MM_LOENGLISH = 4,
    MM_HIENGLISH = 5,
    MM_TWIPS = 6,
    MM_ISOTROPIC = 7,
    MM_ANISOTROPIC = 8,
};

struct PageMapping {
    int mode = MM_TEXT;
    QPointF windowOrg{0, 0};
    QPointF windowExt{1, 1};
    QPointF viewportOrg{0, 0};
    QPointF viewportExt{1, 1};
    QTransform world;
    // Reference device pixels per millimetre, from the metafile header.
    double pixelsPerMmX = 96 / 25.4;
    double pixelsPerMmY = 96 / 25.4;
    // The frame's size in reference device pixels. A page that sets a window extent in
    // MM_ISOTROPIC or MM_ANISOTROPIC but never a viewport extent maps its window onto the frame,
    // not onto a single pixel.
    QPointF frameDevice{0, 0};
    bool viewportExtSet = false;

    void setMode(int m) {
        // Millimetres per logical unit of the fixed modes; y grows upwards in all of them.
        double mm = 0;
        switch (m) {
            case MM_TEXT:
                windowExt = {1, 1};
                viewportExt = {1, 1};
                viewportExtSet = false;
                break;
            case MM_LOMETRIC:
                mm = 0.1;
                break;
            case MM_HIMETRIC:
                mm = 0.01;
                break;
            case MM_LOENGLISH:
                mm = 0.254;
                break;
            case MM_HIENGLISH:
                mm = 0.0254;
                break;
            case MM_TWIPS:
                mm = 25.4 / 1440;
                break;
            case MM_ISOTROPIC:
            case MM_ANISOTROPIC:
                break;
            default:
                return;  // unknown modes leave the mapping as it is
        }
        if (mm > 0) {
            windowExt = {1, 1};
            viewportExt = {mm * pixelsPerMmX, -mm * pixelsPerMmY};
            viewportExtSet = true;
        }
        mode = m;
    }
    bool extentsSettable() const { return mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC; }
    void setWindowExt(double x, double y) {
        if (extentsSettable() && x != 0 && y != 0) windowExt = {x, y};
    }
    void setViewportExt(double x, double y) {
        if (extentsSettable() && x != 0 && y != 0) {
            viewportExt = {x, y};
            viewportExtSet = true;
        }
    }

    // MODIFYWORLDTRANSFORM: 1 back to identity, 2 t before the world transform, 3 t after it,
    // 4 t in its place; other modes leave it as it is.
    void modifyWorld(const QTransform& t, uint32_t how) {
        switch (how) {
            case 1:
                world = QTransform();
                break;
            case 2:
                world = t * world;
                break;
            case 3:
                world = world * t;
                break;
            case 4:
                world = t;
                break;
            default:
                break;
        }
    }

    // Logical to device: world first, then the page transform.
    QTransform transform() const {
        QPointF ve = viewportExt;
        if (extentsSettable() && !viewportExtSet && windowExt != QPointF(1, 1) && frameDevice.x() > 0 &&
            frameDevice.y() > 0)
            ve = frameDevice;
        double sx = ve.x() / windowExt.x();
        double sy = ve.y() / windowExt.y();
        if (mode == MM_ISOTROPIC) {
            // The smaller scale wins in both directions; the signs stay.
            double s = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(s, sx);
            sy = std::copysign(s, sy);
        }
        QTransform page(sx, 0, 0, sy, viewportOrg.x() - windowOrg.x() * sx,
                        viewportOrg.y() - windowOrg.y() * sy);
        return world * page;
    }
};

}  // namespace talvik
