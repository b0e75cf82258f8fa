// Scores our drawing of metafiles that other programs wrote against two other renderers' drawings
// of the same pictures. A corpus folder holds NAME.emf, its reference NAME.png (the office suite's
// or the writing program's drawing) and NAME.emf2svg.png (emf2svg's); each metafile is
// played at the reference's size and the two images are compared after cropping both to their
// ink, scaling them to one size and blurring them, so that antialiasing, font hinting and a pixel
// of offset do not count, while a shape that is missing, misplaced, mis-scaled or unrotated does.
//
//   fidelity CORPUS [--floors FILE] [--save DIR]
// prints "NAME SCORE SCORE2" per file, then per reference the mean and how many files score 0.85
// or more. With --floors (lines "NAME FLOOR FLOOR2"), exits 1 when a file scores below a floor or
// has none.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "platform/metafile/metafile.h"
#include "platform/metafile/player.h"

namespace {

// Darkness (0 white .. 1 black) of every pixel, an image flattened onto white.
struct Gray {
    int width = 0, height = 0;
    std::vector<float> v;
    float at(int x, int y) const { return v[size_t(y) * size_t(width) + size_t(x)]; }
};

constexpr float kInk = 0.1f;  // darker than this is ink
constexpr int kSide = 300;    // the longer side both images are compared at
constexpr int kBlur = 2;      // box blur radius at that size
constexpr float kAgree = 0.25f;

Gray darkness(const QImage& source) {
    QImage img(source.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.drawImage(0, 0, source);
    }
    Gray g{img.width(), img.height(), std::vector<float>(size_t(img.width()) * size_t(img.height()))};
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            g.v[size_t(y) * size_t(g.width) + size_t(x)] = 1.0f - float(qGray(line[x])) / 255.0f;
    }
    return g;
}

// The smallest rectangle holding every ink pixel; empty when there is none.
QRect inkBounds(const Gray& g) {
    int left = g.width, top = g.height, right = -1, bottom = -1;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (g.at(x, y) > kInk) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The ink of g, scaled onto size by area averaging and blurred.
Gray normalised(const Gray& g, const QRect& ink, QSize size) {
    Gray out{size.width(), size.height(), std::vector<float>(size_t(size.width()) * size_t(size.height()))};
    const double sx = double(ink.width()) / size.width(), sy = double(ink.height()) / size.height();
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int x0 = ink.left() + int(x * sx), x1 = std::max(x0 + 1, ink.left() + int((x + 1) * sx));
            const int y0 = ink.top() + int(y * sy), y1 = std::max(y0 + 1, ink.top() + int((y + 1) * sy));
            double sum = 0;
            int n = 0;
            for (int yy = y0; yy < std::min(y1, g.height); ++yy)
                for (int xx = x0; xx < std::min(x1, g.width); ++xx, ++n) sum += g.at(xx, yy);
            out.v[size_t(y) * size_t(size.width()) + size_t(x)] = n ? float(sum / n) : 0.0f;
        }
    Gray blurred = out;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            double sum = 0;
            int n = 0;
            for (int yy = std::max(0, y - kBlur); yy <= std::min(size.height() - 1, y + kBlur); ++yy)
                for (int xx = std::max(0, x - kBlur); xx <= std::min(size.width() - 1, x + kBlur); ++xx, ++n)
                    sum += out.at(xx, yy);
            blurred.v[size_t(y) * size_t(size.width()) + size_t(x)] = float(sum / n);
        }
    return blurred;
}

// Share of the pixels that are ink in either image where both agree on how dark they are.
double score(const QImage& ours, const QImage& reference) {
    const Gray a = darkness(ours), b = darkness(reference);
    const QRect inkA = inkBounds(a), inkB = inkBounds(b);
    if (inkA.isEmpty() || inkB.isEmpty()) return inkA.isEmpty() && inkB.isEmpty() ? 1.0 : 0.0;
    // Both are compared in the reference's proportions, so a picture drawn stretched loses.
    const double aspect = double(inkB.width()) / inkB.height();
    const QSize size = aspect >= 1 ? QSize(kSide, std::max(1, int(std::lround(kSide / aspect))))
                                   : QSize(std::max(1, int(std::lround(kSide * aspect))), kSide);
    const Gray na = normalised(a, inkA, size), nb = normalised(b, inkB, size);
    // A wrong aspect of our ink is a fault the cropping would hide: it scales the score.
    const double aspectA = double(inkA.width()) / inkA.height();
    const double aspectAgreement = std::min(aspect, aspectA) / std::max(aspect, aspectA);
    size_t ink = 0, agree = 0;
    for (size_t i = 0; i < na.v.size(); ++i) {
        if (std::max(na.v[i], nb.v[i]) <= kInk) continue;
        ++ink;
        if (std::abs(na.v[i] - nb.v[i]) < kAgree) ++agree;
    }
    return ink ? double(agree) / double(ink) * aspectAgreement : 1.0;
}

// Our drawing of the metafile at the largest size of its own proportions that fits size (the
// reference may show the picture alone or placed on a page).
QImage render(const QString& emfPath, QSize size) {
    talvik::Metafile mf;
    mf.loadFromBytes(talvik::readWholeFile(emfPath.toStdString()));
    const talvik::SizeMm mm = mf.sizeMm();
    QSizeF target(size);
    if (!mm.empty()) target = QSizeF(mm.width, mm.height).scaled(QSizeF(size), Qt::KeepAspectRatio);
    QImage img(target.toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    talvik::playMetafile(mf, p, QRectF(QPointF(0, 0), QSizeF(img.size())));
    return img;
}

constexpr int kReferences = 2;
const char* const kReferenceSuffix[kReferences] = {".png", ".emf2svg.png"};
using Floors = std::vector<double>;  // one per reference

std::optional<std::map<QString, Floors>> readFloors(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    std::map<QString, Floors> floors;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
        for (int i = 1; i < parts.size() && i <= kReferences; ++i)
            floors[parts[0]].push_back(parts[i].toDouble());
    }
    return floors;
}

int usage() {
    std::fputs("usage: fidelity CORPUS [--floors FILE] [--save DIR]\n", stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.contains("--help") || args.contains("-h")) return usage();
    QString corpus, floorsPath, saveDir;
    for (int i = 0; i < args.size(); ++i) {
        if ((args[i] == "--floors" || args[i] == "--save") && i + 1 < args.size())
            (args[i] == "--floors" ? floorsPath : saveDir) = args[++i];
        else if (corpus.isEmpty() && !args[i].startsWith("--"))
            corpus = args[i];
        else {
            std::fprintf(stderr, "fidelity: unexpected argument %s\n", qPrintable(args[i]));
            return 1;
        }
    }
    if (corpus.isEmpty()) {
        std::fputs("fidelity: missing CORPUS folder\n", stderr);
        return 1;
    }
    std::optional<std::map<QString, Floors>> floors;
    if (!floorsPath.isEmpty() && !(floors = readFloors(floorsPath))) {
        std::fprintf(stderr, "fidelity: cannot read %s\n", qPrintable(floorsPath));
        return 1;
    }
    if (!saveDir.isEmpty()) QDir().mkpath(saveDir);

    const QStringList files = QDir(corpus).entryList({"*.emf"}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        std::fprintf(stderr, "fidelity: no .emf files in %s\n", qPrintable(corpus));
        return 1;
    }
    double total[kReferences] = {};
    int good[kReferences] = {}, below = 0;
    for (const QString& file : files) {
        const QString name = file.chopped(4);
        std::printf("%-40s", qPrintable(name));
        for (int ref = 0; ref < kReferences; ++ref) {
            const QImage reference(QDir(corpus).filePath(name + kReferenceSuffix[ref]));
            double s = 0;
            if (reference.isNull()) {
                std::fprintf(stderr, "fidelity: %s has no reference image %s\n", qPrintable(name),
                             kReferenceSuffix[ref]);
            } else {
                try {
                    const QImage ours = render(QDir(corpus).filePath(file), reference.size());
                    if (!saveDir.isEmpty() && ref == 0) ours.save(QDir(saveDir).filePath(name + ".png"));
                    s = score(ours, reference);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "fidelity: %s: %s\n", qPrintable(name), e.what());
                }
            }
            total[ref] += s;
            if (s >= 0.85) ++good[ref];
            std::printf(" %.3f", s);
            if (floors) {
                auto f = floors->find(name);
                if (f == floors->end() || int(f->second.size()) <= ref) {
                    std::printf(" (no floor)");
                    ++below;
                } else if (s < f->second[size_t(ref)]) {
                    std::printf(" BELOW FLOOR %.3f", f->second[size_t(ref)]);
                    ++below;
                }
            }
        }
        std::printf("\n");
    }
    for (int ref = 0; ref < kReferences; ++ref)
        std::printf("reference NAME%s: mean %.3f over %lld files, %d at 0.85 or more\n",
                    kReferenceSuffix[ref], total[ref] / double(files.size()),
                    static_cast<long long>(files.size()), good[ref]);
    if (below) {
        std::fprintf(stderr, "fidelity: %d files below their floor\n", below);
        return 1;
    }
    return 0;
}
