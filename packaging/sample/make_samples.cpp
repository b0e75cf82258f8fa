// Makes the bundled sample reports with the project's own metafile writer and page store, the way
// a report-producing program of the suite records its pages:
//   Provisionsabrechnung.qrp  eight pages, portrait A4, compressed: a commission statement with a
//                             logo, a table grid, German text with umlauts and the euro sign,
//                             page numbers and a total on the last page;
//   Kundenliste.qrp           three pages, landscape A4, uncompressed: a client list.
// Usage: make_samples OUTDIR [--emf]   (--emf also writes every page as an .emf file)

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/stream.h"
#include "platform/metafile/writer.h"
#include "reportstore/qrpagelist.h"
#include "reportstore/qrstream.h"

using namespace talvik;

namespace {

// The pages are recorded on a 600 dpi reference device, as printers give it; logical units are
// its pixels. 600 dpi: 23.622 pixels per millimetre.
constexpr int kDpi = 600;
// Millimetres to device pixels, rounded half up: mm(20) = 20 × 600 / 25.4 = 472.44 → 472, and
// mm(190) = 4488.19 → 4488.
int mm(double v) {
    return int(v * kDpi / 25.4 + 0.5);
}
// Points to device pixels, negated: pt(9) = 9 × 600 / 72 = 75 → -75, pt(18) → -150, and pt(7.5) =
// 62.5 + 0.5 → -63.
int pt(double v) {
    return -int(v * kDpi / 72 + 0.5);
}  // an em height of v points

// These are the values of GDI's text-alignment flags. text() always adds TA_BASELINE, so every y
// passed to it is a baseline.
constexpr uint32_t TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_BASELINE = 24;

// Deterministic figures: the same sample on every build.
struct Lcg {
    uint32_t s;
    // Advances the state with a multiply-and-add and returns its bits 8 to 31, so the result is
    // always below 2^24.
    uint32_t next() { return s = s * 1103515245u + 12345u, (s >> 8) & 0xFFFFFF; }
    // Yields lo..hi inclusive by modulo. One generator feeds both reports, so any extra draw in
    // the statement changes every later value in the client list.
    int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }
};

// Produces German format, with a '.' every three digits and a ',' before the cents: 123456789
// cents → 1234567 → "1.234.567,89 €". A negative amount gets a leading '-'.
QString money(int64_t cents) {
    QString digits = QString::number(std::abs(cents) / 100);
    QString grouped;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += QLatin1Char('.');
        grouped += digits[i];
    }
    return (cents < 0 ? QStringLiteral("-") : QString()) + grouped + QLatin1Char(',') +
           QStringLiteral("%1").arg(std::abs(cents) % 100, 2, 10, QLatin1Char('0')) + QStringLiteral(" €");
}

// A 240 × 120 pixel raster logo painted with QPainter, which is why main starts a QGuiApplication
// first.
QImage logo() {
    QImage img(240, 120, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 240, 120);
    g.setColorAt(0, QColor(0, 70, 140));
    g.setColorAt(1, QColor(0, 140, 190));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 232, 112), 18, 18);
    p.setBrush(QColor(255, 200, 0));
    p.drawEllipse(QRectF(20, 24, 72, 72));
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(44);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(100, 10, 136, 100), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("TV"));
    return img;
}

struct Fonts {
    uint32_t title, bold, normal, small;
};

// One LogFont is changed step by step, so the order matters: an 18 pt bold title, then 9 pt bold,
// then 9 pt at weight 400, then 7.5 pt at weight 400.
Fonts makeFonts(MetafileWriter& w) {
    LogFont f;
    f.face = QStringLiteral("Arial");
    f.height = pt(18);
    f.weight = 700;
    Fonts r;
    r.title = w.createFont(f);
    f.height = pt(9);
    r.bold = w.createFont(f);
    f.weight = 400;
    r.normal = w.createFont(f);
    f.height = pt(7.5);
    r.small = w.createFont(f);
    return r;
}

// Selects the font and alignment anew on every call, so no earlier call's state carries over into
// this text.
void text(MetafileWriter& w, uint32_t font, uint32_t align, int x, int y, const QString& s) {
    w.selectObject(font);
    w.setTextAlign(align | TA_BASELINE);
    w.textOut(x, y, s);
}

const char* const kSurnames[] = {"Müller",   "Schäfer", "Weiß",     "Groß",     "Köhler", "Bäcker",
                                 "Hoffmann", "Jäger",   "Krüger",   "Schröder", "Fuß",    "Özdemir",
                                 "Wagner",   "Löwe",    "Brückner", "Zöllner"};
const char* const kFirst[] = {"Jürgen",  "Änne",  "Björn", "Käthe", "Sören",
                              "Günther", "Maria", "Jörg",  "Ute",   "Lühr"};
const char* const kLines[] = {"Kfz-Haftpflicht",   "Hausrat",      "Wohngebäude", "Privathaftpflicht",
                              "Berufsunfähigkeit", "Rechtsschutz", "Unfall",      "Lebensversicherung"};
const char* const kInsurers[] = {"Allgemeine Versicherung AG", "Nordstern Versicherung",
                                 "Rheinische Assekuranz", "Süddeutsche Leben", "Hanse Mutual VVaG"};
const char* const kStreets[] = {"Hauptstraße", "Bahnhofstraße", "Am Mühlbach", "Gartenweg",
                                "Lindenallee", "Schloßplatz",   "Königsallee", "Kirchgasse"};
const char* const kTowns[] = {"Köln",    "München", "Lübeck",   "Düsseldorf",
                              "Görlitz", "Fürth",   "Tübingen", "Würzburg"};

// The name tables and many literals contain umlauts and the euro sign as UTF-8 bytes; u decodes
// them into QString.
QString u(const char* s) {
    return QString::fromUtf8(s);
}

// Draws one statement page. total is shared across calls and grows row by row, and only the last
// page prints it, so pages must be made in order 1..pages with one running total. clientPage
// passes the two frame sizes swapped for landscape.
Metafile commissionPage(int page, int pages, Lcg& rnd, int64_t& total) {
    MetafileWriter w(21000, 29700, kDpi);
    Fonts f = makeFonts(w);
    w.setBkMode(1);
    w.setTextColor(qRgb(0, 0, 0));
    const int left = mm(20), right = mm(190);

    w.setStretchBltMode(4);  // HALFTONE
    // The logo is scaled into a 30 × 15 mm box at the top left.
    w.image({left, mm(12), left + mm(30), mm(27)}, logo());
    text(w, f.title, TA_LEFT, left + mm(36), mm(22), QStringLiteral("Provisionsabrechnung"));
    text(w, f.normal, TA_LEFT, left + mm(36), mm(28),
         u("Abrechnungszeitraum 01.01.2026 – 31.03.2026 · Vermittler: Maklerbüro Hölzer & Söhne GmbH"));
    text(w, f.small, TA_RIGHT, right, mm(16),
         u("Talvik Versicherungsmakler · Königstraße 12 · 70173 Stuttgart"));

    // rule is kept and selected again later for the line over the total and for the footer.
    uint32_t rule = w.createPen(0, mm(0.4), qRgb(0, 70, 140));
    w.selectObject(rule);
    w.moveTo(left, mm(32));
    w.lineTo(right, mm(32));

    // The table: a header row on a tinted band, rows with alternating shading, a grid.
    struct Col {
        const char* title;
        double width;
        bool number;
    };
    const Col cols[] = {{"Vertrag", 24, false},      {"Kunde", 33, false},  {"Sparte", 28, false},
                        {"Gesellschaft", 37, false}, {"Beitrag", 19, true}, {"Satz", 11, true},
                        {"Provision", 18, true}};
    // xs holds the column borders. The widths add up to 170 mm, which is right - left, but each
    // mm() call rounds separately, so the last border is set to right exactly.
    std::vector<int> xs{left};
    for (const Col& c : cols) xs.push_back(xs.back() + mm(c.width));
    xs.back() = right;
    const int top = mm(40), rowH = mm(7.5);
    // The last page holds 22 rows instead of 30, leaving room below the grid for the total and the
    // note box.
    const int rows = page == pages ? 22 : 30;

    uint32_t band = w.createBrush(0, qRgb(0, 70, 140));
    uint32_t shade = w.createBrush(0, qRgb(232, 240, 248));
    w.selectObject(MetafileWriter::stock(8));  // no pen: fills only
    w.selectObject(band);
    // The fill rectangles reach one unit past the right and bottom edges, so the pen-less fill
    // meets the grid lines drawn later.
    w.rectangle({left, top, right + 1, top + rowH + 1});
    w.selectObject(shade);
    // Row 0 is the header band and rows 1, 3, 5… get the light shade; with 30 rows, rows 1 to 29
    // are shaded.
    for (int r = 1; r <= rows; r += 2)
        w.rectangle({left, top + r * rowH, right + 1, top + (r + 1) * rowH + 1});

    w.setTextColor(qRgb(255, 255, 255));
    for (size_t c = 0; c < std::size(cols); ++c) {
        const bool num = cols[c].number;
        // Number columns are right-aligned 1.5 mm inside their right border, and text columns
        // left-aligned 1.5 mm inside their left border. The baseline sits 2.2 mm above the row's
        // bottom.
        text(w, f.bold, num ? TA_RIGHT : TA_LEFT, num ? xs[c + 1] - mm(1.5) : xs[c] + mm(1.5),
             top + rowH - mm(2.2), u(cols[c].title));
    }
    w.setTextColor(qRgb(0, 0, 0));
    for (int r = 1; r <= rows; ++r) {
        // Data row r spans top + r·rowH to top + (r+1)·rowH, so y is the baseline inside that row.
        const int y = top + (r + 1) * rowH - mm(2.2);
        const int64_t premium = rnd.range(9000, 250000);  // cents
        const int rate = rnd.range(5, 40);                // tenths of a percent... shown as x,y %
        // Uses truncating integer division: a premium of 100000 cents (1.000,00 €) at rate 25,
        // shown as 2,5 %, gives 2500 cents.
        const int64_t commission = premium * rate / 1000;
        total += commission;
        // A braced list evaluates its items left to right, so the draws from rnd happen in the
        // same order on every build. Page 3, row 5 gets the contract number V-2026-10305.
        QString cells[] = {
            QStringLiteral("V-%1-%2").arg(2026).arg(10000 + page * 100 + r),
            u(kSurnames[rnd.range(0, 15)]) + QStringLiteral(", ") + u(kFirst[rnd.range(0, 9)]),
            u(kLines[rnd.range(0, 7)]),
            u(kInsurers[rnd.range(0, 4)]),
            money(premium),
            QStringLiteral("%1,%2").arg(rate / 10).arg(rate % 10),
            money(commission),
        };
        for (size_t c = 0; c < std::size(cols); ++c) {
            const bool num = cols[c].number;
            // Cells clip their text as a report band does.
            w.saveDC();
            w.intersectClipRect({xs[c], top + r * rowH, xs[c + 1], top + (r + 1) * rowH});
            text(w, f.normal, num ? TA_RIGHT : TA_LEFT, num ? xs[c + 1] - mm(1.5) : xs[c] + mm(1.5), y,
                 cells[c]);
            // Restoring the saved state drops this cell's clip. Otherwise each clip would
            // intersect the previous ones, and later cells would show nothing.
            w.restoreDC(-1);
        }
    }
    uint32_t grid = w.createPen(0, mm(0.15), qRgb(90, 90, 90));
    w.selectObject(grid);
    // bottom counts the header row plus all data rows. The loop below draws rows + 2 horizontal
    // lines: one above each row and one under the last.
    const int bottom = top + (rows + 1) * rowH;
    for (int r = 0; r <= rows + 1; ++r) {
        w.moveTo(left, top + r * rowH);
        w.lineTo(right, top + r * rowH);
    }
    for (int x : xs) {
        w.moveTo(x, top);
        w.lineTo(x, bottom);
    }

    if (page == pages) {
        w.selectObject(rule);
        // The line over the total runs from the border before the Beitrag column to the right
        // edge.
        w.moveTo(xs[4], bottom + mm(6));
        w.lineTo(right, bottom + mm(6));
        text(w, f.bold, TA_LEFT, left, bottom + mm(12), QStringLiteral("Summe der Provisionen"));
        text(w, f.bold, TA_RIGHT, right - mm(1.5), bottom + mm(12), money(total));
        text(w, f.normal, TA_LEFT, left, bottom + mm(22),
             u("Der Betrag wird bis zum 15.04.2026 auf Ihr Konto überwiesen. Bitte prüfen Sie die "
               "Abrechnung."));
        uint32_t box = w.createBrush(0, qRgb(255, 248, 220));
        w.selectObject(box);
        // This pen and the box brush are created only on the last page, for the note box's outline
        // and fill.
        w.selectObject(w.createPen(0, 0, qRgb(200, 160, 0)));
        w.roundRect({left, bottom + mm(28), left + mm(80), bottom + mm(44)}, mm(4), mm(4));
        text(w, f.small, TA_LEFT, left + mm(3), bottom + mm(35),
             u("Rückfragen: Frau Jäger, Tel. 0711 / 98 76-54"));
        text(w, f.small, TA_LEFT, left + mm(3), bottom + mm(40), u("E-Mail: provisionen@talvik.example"));
    }

    // Footer with the page number.
    w.selectObject(rule);
    w.moveTo(left, mm(280));
    w.lineTo(right, mm(280));
    text(w, f.small, TA_LEFT, left, mm(285), QStringLiteral("Erstellt am 02.04.2026"));
    text(w, f.small, TA_CENTER, (left + right) / 2, mm(285),
         QStringLiteral("Seite %1 von %2").arg(page).arg(pages));
    text(w, f.small, TA_RIGHT, right, mm(285), u("Vertraulich – nur für den Empfänger"));
    return w.finish();
}

// Draws the landscape client list: 24 rows per page, with numbers continuing from the previous
// page (page 2 starts at client 1025). Unlike commissionPage, the last column border is not
// snapped to right; all rectangles use xs.back().
Metafile clientPage(int page, int pages, Lcg& rnd) {
    MetafileWriter w(29700, 21000, kDpi);
    Fonts f = makeFonts(w);
    w.setBkMode(1);
    const int left = mm(15), right = mm(282);
    text(w, f.title, TA_LEFT, left, mm(20), QStringLiteral("Kundenliste"));
    text(w, f.normal, TA_RIGHT, right, mm(20), QStringLiteral("Stand 02.04.2026"));
    struct Col {
        const char* title;
        double width;
    };
    const Col cols[] = {{"Nr.", 18}, {"Name", 55},    {"Straße", 55},    {"PLZ", 16},
                        {"Ort", 40}, {"Telefon", 40}, {"Geburtstag", 43}};
    std::vector<int> xs{left};
    for (const Col& c : cols) xs.push_back(xs.back() + mm(c.width));
    const int top = mm(28), rowH = mm(6.5);
    const int rows = 24;
    uint32_t pen = w.createPen(0, 0, qRgb(0, 0, 0));
    uint32_t hatch = w.createBrush(2, qRgb(180, 180, 180), 4);  // HS_CROSS under the header
    w.selectObject(pen);
    w.selectObject(hatch);
    w.rectangle({left, top, xs.back() + 1, top + rowH + 1});
    for (size_t c = 0; c < std::size(cols); ++c)
        text(w, f.bold, TA_LEFT, xs[c] + mm(1.5), top + rowH - mm(1.8), u(cols[c].title));
    // With the hollow brush, each row's rectangle draws only its outline after the row's text,
    // which forms the grid.
    w.selectObject(MetafileWriter::stock(5));  // hollow
    for (int r = 1; r <= rows; ++r) {
        const int n = (page - 1) * rows + r;
        const int y = top + (r + 1) * rowH - mm(1.8);
        // As in commissionPage, the braced list fixes the order of the random draws. The birthday
        // days run only to 28, so every generated date exists in its month.
        QString cells[] = {
            QString::number(1000 + n),
            u(kSurnames[rnd.range(0, 15)]) + QStringLiteral(", ") + u(kFirst[rnd.range(0, 9)]),
            u(kStreets[rnd.range(0, 7)]) + QLatin1Char(' ') + QString::number(rnd.range(1, 120)),
            QStringLiteral("%1").arg(rnd.range(10000, 99999)),
            u(kTowns[rnd.range(0, 7)]),
            QStringLiteral("0%1 / %2").arg(rnd.range(200, 999)).arg(rnd.range(100000, 999999)),
            QStringLiteral("%1.%2.%3")
                .arg(rnd.range(1, 28), 2, 10, QLatin1Char('0'))
                .arg(rnd.range(1, 12), 2, 10, QLatin1Char('0'))
                .arg(rnd.range(1940, 2005)),
        };
        for (size_t c = 0; c < std::size(cols); ++c) text(w, f.normal, TA_LEFT, xs[c] + mm(1.5), y, cells[c]);
        w.rectangle({left, top + r * rowH, xs.back() + 1, top + (r + 1) * rowH + 1});
    }
    text(w, f.small, TA_CENTER, (left + right) / 2, mm(202),
         QStringLiteral("Seite %1 von %2").arg(page).arg(pages));
    return w.finish();
}

// Pages are collected in a page list over an in-memory TQRStream. Compression is set before the
// first page is added, and Finish runs before the list is saved.
void writeReport(const std::filesystem::path& file, const std::vector<Metafile>& pages, bool compressed) {
    TQRPageList list;
    list.SetStream(std::make_unique<TQRStream>(64 * 1024 * 1024));
    list.SetCompression(compressed);
    for (const Metafile& mf : pages) list.AddPage(mf);
    list.Finish();
    list.SaveToFile(file.string());
}

// Writes one file per page, numbered from 1 (stem-1.emf, stem-2.emf…). TFileStream's Create mode
// truncates an existing file of that name.
void writeEmfs(const std::filesystem::path& dir, const std::string& stem,
               const std::vector<Metafile>& pages) {
    for (size_t i = 0; i < pages.size(); ++i) {
        TFileStream out((dir / (stem + "-" + std::to_string(i + 1) + ".emf")).string(),
                        TFileStream::Mode::Create);
        pages[i].saveToStream(out);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Help is recognised only as the first argument and exits with 0 before any Qt object exists.
    if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::puts(
            "usage: make_samples OUTDIR [--emf]\nWrites Provisionsabrechnung.qrp and Kundenliste.qrp into "
            "OUTDIR.");
        return 0;
    }
    if (argc < 2) {
        std::fputs("make_samples: missing output folder (try --help)\n", stderr);
        return 1;
    }
    // When QT_QPA_PLATFORM is unset, the offscreen platform is chosen so the tool runs without a
    // display; a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    try {
        const std::filesystem::path dir = argv[1];
        // --emf counts only as the second argument; any other extra arguments are ignored.
        const bool emf = argc >= 3 && std::string(argv[2]) == "--emf";
        std::filesystem::create_directories(dir);

        // A fixed seed gives the same figures on every run. The statement's eight pages draw
        // first, and the client list then continues from the generator's state.
        Lcg rnd{20260402};
        int64_t total = 0;
        std::vector<Metafile> statement;
        // Pages are made in order 1..8, so the total printed on page 8 holds the commissions of
        // all eight pages.
        for (int p = 1; p <= 8; ++p) statement.push_back(commissionPage(p, 8, rnd, total));
        writeReport(dir / "Provisionsabrechnung.qrp", statement, true);

        std::vector<Metafile> clients;
        for (int p = 1; p <= 3; ++p) clients.push_back(clientPage(p, 3, rnd));
        writeReport(dir / "Kundenliste.qrp", clients, false);
        if (emf) {
            writeEmfs(dir, "Provisionsabrechnung", statement);
            writeEmfs(dir, "Kundenliste", clients);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_samples: %s\n", e.what());
        return 1;
    }
    return 0;
}
