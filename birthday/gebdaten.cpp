#include "birthday/gebdaten.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <climits>
#include <cstdio>

#include "birthday/geburtstage.h"
#include "birthday/talarm.h"
#include "birthday/teinstell.h"
#include "platform/core/error.h"

namespace talvik::natalis {

namespace {

constexpr int kBreite = 353;
constexpr int kHoeheAnfang = 96;
constexpr int kZeilenHoehe = 16;

QFont pixelFont(int pixel, bool fett) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixel);
    f.setBold(fett);
    return f;
}

void meldeAbgewiesene(const std::vector<Zustellung>& zustellungen) {
    for (const Zustellung& z : zustellungen) {
        if (z.datei.isEmpty()) std::fprintf(stderr, "natalis: %s\n", qUtf8Printable(abgewiesenMeldung(z)));
    }
}

}  // namespace

TGebDat::TGebDat(bool sms, std::optional<Date> heute, QWidget* parent)
    : QMainWindow(parent), sms_(sms), heute_(heute) {
    setWindowTitle(QStringLiteral("Geburstage der nächsten Tage"));
    setFont(pixelFont(10, false));

    ListBox1 = new QListWidget(this);
    ListBox1->setFont(pixelFont(13, true));
    ListBox1->setFrameShape(QFrame::NoFrame);
    // The window follows the list down to a single line.
    ListBox1->setMinimumSize(1, 1);
    ListBox1->setUniformItemSizes(true);
    // A list to read and print: no selection or focus mark on its lines.
    ListBox1->setSelectionMode(QAbstractItemView::NoSelection);
    ListBox1->setFocusPolicy(Qt::NoFocus);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setStyleSheet(
        QStringLiteral("QListWidget { background: white; color: black; padding: 4px 2px; }"));
    setCentralWidget(ListBox1);

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TGebDat::Timer1Timer);

    QMenuBar* MainMenu1 = menuBar();
    Einstellung1 = MainMenu1->addAction(QStringLiteral("&Einstellung"), this, &TGebDat::Einstellung1Click);
    Drucken1 = MainMenu1->addAction(QStringLiteral("&Drucken"), this, &TGebDat::Drucken1Click);
    SMS1 = MainMenu1->addAction(QStringLiteral("&SMS"), this, &TGebDat::SMS1Click);
    Ende1 = MainMenu1->addAction(QStringLiteral("&Beenden"), this, &TGebDat::Ende1Click);

    zeigeEinstellungen = [](const Einstellungen& jetzt, QWidget* owner) {
        TEinstell Einstell(jetzt, owner);
        Einstell.exec();
        Einstell.hide();
    };

    resize(kBreite, kHoeheAnfang);
    setzeListenHoehe(kHoeheAnfang);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

TGebDat::~TGebDat() = default;

void TGebDat::setzeListenHoehe(int hoehe) {
    // The list is the client area; what lies above it (the menu bar) is what the layout says now.
    layout()->activate();
    resize(kBreite, height() - ListBox1->height() + hoehe);
}

Date TGebDat::heute() const {
    return heute_ ? *heute_ : heutigesDatum();
}

void TGebDat::init(const QString& programmOrdner) {
    oeffnen = true;
    einstellungen_ = leseEinstellungen();
    tage = einstellungen_.tage;
    dauer = einstellungen_.dauer;
    SMSTEXT = einstellungen_.smsText;
    const Datenordner gefunden = findeDatenordner(einstellungen_.daten, programmOrdner);
    gesucht = gefunden.gesucht;
    if (!gefunden.ordner) {
        oeffnen = false;
        return;
    }
    daten_ = std::make_unique<GebDatenbank>(*gefunden.ordner);
}

void TGebDat::fuellen() {
    if (!oeffnen) {
        close();
        return;
    }
    // A timer of no time never fires: such a list stays until the user closes it.
    Timer1->setInterval(int(std::clamp<long long>(1000LL * dauer, 0, INT_MAX)));
    ListBox1->clear();
    QStringList zeilen = daten_->durchlauf([&](Table& adressen, Table& weitere) {
        return fuellenListe(adressen, weitere, heute(), tage, QLocale());
    });
    const bool gefunden = !zeilen.isEmpty();
    if (!gefunden) {
        Timer1->setInterval(2000);
        zeilen << QString::fromLatin1(kKeineGeburtstage);
    }
    ListBox1->addItems(zeilen);
    for (int i = 0; i < ListBox1->count(); ++i) ListBox1->item(i)->setSizeHint(QSize(0, kZeilenHoehe));
    if (gefunden && sms_) meldeAbgewiesene(grussPass(*daten_, heute(), einstellungen_));
    setzeListenHoehe(listenHoehe(int(zeilen.size())));
    if (Timer1->interval() > 0) Timer1->start();
}

void TGebDat::Einstellung1Click() {
    if (!oeffnen) {
        close();
        return;
    }
    Timer1->stop();
    zeigeEinstellungen(einstellungen_, this);
    // What the dialog stored counts at once; the session stays as it was set up.
    try {
        einstellungen_ = leseEinstellungen();
        tage = einstellungen_.tage;
        dauer = einstellungen_.dauer;
        SMSTEXT = einstellungen_.smsText;
    } catch (const Error& e) {
        zeigeFehler(QString::fromStdString(e.what()));
    }
    try {
        fuellen();
    } catch (const Error& e) {
        zeigeFehler(QString::fromStdString(e.what()));
    }
    Timer1->stop();
}

void TGebDat::Drucken1Click() {
    const QImage bild = ListBox1->grab().toImage();
    QPrinter printer(QPrinter::HighResolution);
    if (QPrinterInfo::defaultPrinter().isNull() || !printer.isValid()) {
        zeigeFehler(QStringLiteral("Es ist kein Standarddrucker eingerichtet."));
        return;
    }
    printer.setDocName(windowTitle());
    QPainter painter;
    if (!painter.begin(&printer)) {
        zeigeFehler(QStringLiteral("Der Drucker %1 kann nicht drucken.").arg(printer.printerName()));
        return;
    }
    // At the size it has on screen: screen pixels become printer pixels by the two resolutions.
    const double screenDpi = ListBox1->logicalDpiX() > 0 ? ListBox1->logicalDpiX() : 96;
    const double faktor = printer.resolution() / screenDpi;
    const QSizeF groesse = QSizeF(bild.size()) / bild.devicePixelRatio() * faktor;
    painter.drawImage(QRectF(QPointF(0, 0), groesse), bild);
    painter.end();
}

void TGebDat::SMS1Click() {
    try {
        grussPassMitHinweis();
    } catch (const Error& e) {
        zeigeFehler(QString::fromStdString(e.what()));
    }
}

void TGebDat::grussPassMitHinweis() {
    if (!daten_) return;
    const std::vector<Zustellung> zustellungen = grussPass(*daten_, heute(), einstellungen_);
    meldeAbgewiesene(zustellungen);
    QStringList text;
    for (const Zustellung& z : zustellungen) {
        text << (z.datei.isEmpty() ? QStringLiteral("keine SMS an %1 (Nummer %2 ungültig)")
                                   : QStringLiteral("SMS an %1 übergeben (%2)"))
                    .arg(z.gruss.person, z.gruss.nummer);
    }
    if (text.isEmpty()) text << QStringLiteral("Heute hat niemand mit Mobilnummer Geburtstag.");
    // A notice, not a question: it stays beside the list without blocking it.
    auto* hinweis = new QMessageBox(QMessageBox::Information, QStringLiteral("Geburtstag"),
                                    text.join(QLatin1Char('\n')), QMessageBox::Ok, this);
    hinweis->setObjectName(QStringLiteral("SmsHinweis"));
    hinweis->setAttribute(Qt::WA_DeleteOnClose);
    hinweis->setWindowModality(Qt::NonModal);
    hinweis->show();
}

void TGebDat::Timer1Timer() {
    close();
}

void TGebDat::Ende1Click() {
    close();
}

void TGebDat::zeigeFehler(const QString& text) {
    QMessageBox::warning(this, QApplication::applicationDisplayName(), text);
}

}  // namespace talvik::natalis
