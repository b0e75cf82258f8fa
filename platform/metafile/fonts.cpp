/*
 * Maps Windows face names to local families and hands out QRawFont objects from a cache chosen per
 * calling thread. Each face is loaded once at a 64-pixel base size and keyed by family, weight and
 * italic. Sized copies are made from that base face with setPixelSize and cached under the face
 * key plus the quantised size. cellToEm reads the base face's ascent and descent to turn a cell
 * height into an em height.
 */
#include "platform/metafile/fonts.h"

#include <QCoreApplication>
#include <QFont>
#include <QHash>
#include <QThread>
#include <cmath>

#include "platform/metafile/symbolfonts.h"

namespace talvik {

namespace {

struct Cache {
    QHash<QString, QRawFont> faces;  // at the base size
    QHash<QString, QRawFont> sized;
};

// A raw font and its font engine belong to the thread that made them, so every thread that draws
// keeps its own faces. The application's thread never destroys its cache (font engines must not
// be torn down after the application object); another thread's goes when the thread ends, which
// is before the application object.
Cache& cache() {
    // The choice is made on a thread's first call and kept. A thread that first calls before any
    // QCoreApplication exists keeps using the shared main cache afterwards.
    thread_local Cache* c = nullptr;
    if (!c) {
        const QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread()) {
            // This cache is deliberately never deleted. It is shared by the application's thread
            // and by every thread that called before the application object existed.
            static Cache* mainCache = new Cache;
            c = mainCache;
        } else {
            thread_local Cache workerCache;
            c = &workerCache;
        }
    }
    return *c;
}

// All base faces are loaded at this size, and cellToEm divides by it.
constexpr double kBaseSize = 64;

QString faceKey(const QString& family, int weight, bool italic) {
    return family + QLatin1Char('|') + QString::number(weight) +
           (italic ? QLatin1String("|i") : QLatin1String("|n"));
}

int normalWeight(int weight) {
    // Zero or negative means normal weight; anything else is clamped, so 700 stays 700 and 1200
    // becomes 1000.
    if (weight <= 0) return 400;
    return std::clamp(weight, 1, 1000);
}

QRawFont baseFace(const QString& family, int weight, bool italic, const QString& key) {
    auto& c = cache();
    auto it = c.faces.constFind(key);
    if (it != c.faces.constEnd()) return *it;
    QFont f(family);
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    f.setPixelSize(int(kBaseSize));
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferVerticalHinting);
    QRawFont raw = QRawFont::fromFont(f);
    // The fallback face is cached under the requested key, so a missing family is not looked up
    // again.
    if (!raw.isValid()) raw = QRawFont::fromFont(QFont(QStringLiteral("Liberation Sans"), int(kBaseSize)));
    c.faces.insert(key, raw);
    return raw;
}

}  // namespace

QString substituteFamily(const QString& windowsFace) {
    // Trimmed and lower-cased, so " Arial " and "ARIAL" match the same entry.
    const QString face = windowsFace.trimmed().toLower();
    if (face.isEmpty() || face == u"arial" || face == u"helvetica" || face == u"arial narrow" ||
        face == u"system" || face == u"ms sans serif" || face == u"ms shell dlg" ||
        face == u"ms shell dlg 2" || face == u"microsoft sans serif")
        return QStringLiteral("Liberation Sans");
    if (face == u"times new roman" || face == u"times" || face == u"ms serif" || face == u"tms rmn")
        return QStringLiteral("Liberation Serif");
    if (face == u"courier new" || face == u"courier" || face == u"fixedsys" || face == u"terminal" ||
        face == u"lucida console")
        return QStringLiteral("Liberation Mono");
    if (face == u"tahoma" || face == u"verdana" || face == u"segoe ui") return QStringLiteral("DejaVu Sans");
    if (symbolTableOf(face)) return symbolFamily();
    // Unknown faces keep their original case, only trimmed.
    return windowsFace.trimmed();
}

QRawFont rawFont(const QString& windowsFace, int weight, bool italic, double pixelSize) {
    QString family = substituteFamily(windowsFace);
    weight = normalWeight(weight);
    // The negated comparison also catches NaN.
    if (!(pixelSize > 0.01)) pixelSize = 0.01;
    pixelSize = std::min(pixelSize, 100000.0);
    // Rounds to 1/64 pixel so that near-equal sizes share one entry: 12.3 gives round(787.2) =
    // 787, and 787 / 64 = 12.296875.
    const double quantised = std::round(pixelSize * 64) / 64;
    QString key = faceKey(family, weight, italic);
    auto& c = cache();
    QString sizedKey = key + QLatin1Char('@') + QString::number(quantised);
    auto it = c.sized.constFind(sizedKey);
    if (it != c.sized.constEnd()) return *it;
    QRawFont raw = baseFace(family, weight, italic, key);
    raw.setPixelSize(quantised);
    // Only the sized entries are dropped; the base faces stay cached.
    if (c.sized.size() > 4096) c.sized.clear();  // a page with ever-new sizes must not grow us forever
    c.sized.insert(sizedKey, raw);
    return raw;
}

double cellToEm(const QString& windowsFace, int weight, bool italic) {
    QString family = substituteFamily(windowsFace);
    weight = normalWeight(weight);
    QRawFont raw = baseFace(family, weight, italic, faceKey(family, weight, italic));
    double cell = raw.ascent() + raw.descent();
    // An ascent of 58 plus a descent of 14 at base size 64 gives 1.125; a zero cell falls back to
    // 1.0.
    return cell > 0 ? cell / kBaseSize : 1.0;
}

}  // namespace talvik
