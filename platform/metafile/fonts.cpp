#include "platform/metafile/fonts.h"

#include <QFont>
#include <QHash>
#include <cmath>
#include <mutex>

#include "platform/metafile/symbolfonts.h"

namespace talvik {

namespace {

struct Cache {
    std::mutex lock;
    QHash<QString, QRawFont> faces;  // at the base size
    QHash<QString, QRawFont> sized;
};

// Never destroyed: font engines must not be torn down after the application object.
Cache& cache() {
    static Cache* c = new Cache;
    return *c;
}

constexpr double kBaseSize = 64;

QString faceKey(const QString& family, int weight, bool italic) {
    return family + QLatin1Char('|') + QString::number(weight) +
           (italic ? QLatin1String("|i") : QLatin1String("|n"));
}

int normalWeight(int weight) {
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
    if (!raw.isValid()) raw = QRawFont::fromFont(QFont(QStringLiteral("Liberation Sans"), int(kBaseSize)));
    c.faces.insert(key, raw);
    return raw;
}

}  // namespace

QString substituteFamily(const QString& windowsFace) {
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
    return windowsFace.trimmed();
}

QRawFont rawFont(const QString& windowsFace, int weight, bool italic, double pixelSize) {
    QString family = substituteFamily(windowsFace);
    weight = normalWeight(weight);
    if (!(pixelSize > 0.01)) pixelSize = 0.01;
    pixelSize = std::min(pixelSize, 100000.0);
    const double quantised = std::round(pixelSize * 64) / 64;
    QString key = faceKey(family, weight, italic);
    auto& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    QString sizedKey = key + QLatin1Char('@') + QString::number(quantised);
    auto it = c.sized.constFind(sizedKey);
    if (it != c.sized.constEnd()) return *it;
    QRawFont raw = baseFace(family, weight, italic, key);
    raw.setPixelSize(quantised);
    if (c.sized.size() > 4096) c.sized.clear();  // a page with ever-new sizes must not grow us forever
    c.sized.insert(sizedKey, raw);
    return raw;
}

double cellToEm(const QString& windowsFace, int weight, bool italic) {
    QString family = substituteFamily(windowsFace);
    weight = normalWeight(weight);
    auto& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    QRawFont raw = baseFace(family, weight, italic, faceKey(family, weight, italic));
    double cell = raw.ascent() + raw.descent();
    return cell > 0 ? cell / kBaseSize : 1.0;
}

}  // namespace talvik
