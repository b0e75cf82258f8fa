#include "birthday/gebdaten.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstdio>

#include "birthday/geburtstage.h"
#include "birthday/teinstell.h"
#include "platform/core/error.h"

namespace talvik::natalis {

namespace {

constexpr int kBreite = 353;
constexpr int kHoeheAnfang = 96;
constexpr int kZeilenHoehe = 16;
// The list's padding left and right (its style sheet) and a little air after the longest line.
constexpr int kZeilenRand = 2 * 2 + 8;
// The frame a window manager puts around the window, until the window is shown and it is known.
const QMargins kRahmenVorab(4, 28, 4, 4);

QFont pixelFont(int pixel, bool fett) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixel);
    f.setBold(fett);
    return f;
}

void aufStderr(const QString& text) {
    for (const QString& zeile : text.split(QLatin1Char('\n')))
        std::fprintf(stderr, "natalis: %s\n", qUtf8Printable(zeile));
}

}  // namespace

TGebDat::TGebDat(bool sms, std::optional<Date> heute, QWidget* parent)
    : QMainWindow(parent), sms_(sms), heute_(heute) {
    setWindowTitle(QStringLiteral("Geburstage der nächsten Tage"));
    setFont(pixelFont(10, false));
    const QString plattform = QGuiApplication::platformName();
    startFehlerZeigen = plattform != QLatin1String("offscreen") && plattform != QLatin1String("minimal");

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

    layout()->activate();
    resize(kBreite, height() - ListBox1->height() + kHoeheAnfang);
    anpassen();
}

TGebDat::~TGebDat() = default;

void TGebDat::anpassen() {
    layout()->activate();
    const int oben = height() - ListBox1->height();  // the menu bar
    const QFontMetrics fm(ListBox1->font());
    int breite = kBreite;
    for (int i = 0; i < ListBox1->count(); ++i)
        breite = std::max(breite, fm.horizontalAdvance(ListBox1->item(i)->text()) + kZeilenRand);
    int hoehe = ListBox1->count() > 0 ? listenHoehe(ListBox1->count()) : ListBox1->height();

    const QScreen* bildschirm = screen() ? screen() : QGuiApplication::primaryScreen();
    if (bildschirm == nullptr) {
        resize(breite, oben + hoehe);
        return;
    }
    const QRect frei = bildschirm->availableGeometry();
    const QRect aussen = frameGeometry();
    const QMargins rahmen =
        aussen == geometry()
            ? kRahmenVorab
            : QMargins(geometry().left() - aussen.left(), geometry().top() - aussen.top(),
                       aussen.right() - geometry().right(), aussen.bottom() - geometry().bottom());
    const int hoeheMax = frei.height() - rahmen.top() - rahmen.bottom() - oben;
    const int breiteMax = frei.width() - rahmen.left() - rahmen.right();
    // More lines than the screen holds scroll; the window never runs off the screen.
    const bool rollen = hoehe > hoeheMax;
    ListBox1->setVerticalScrollBarPolicy(rollen ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    if (rollen) {
        hoehe = hoeheMax;
        breite += ListBox1->verticalScrollBar()->sizeHint().width();
    }
    // A line wider than the screen scrolls sideways; any other fits.
    ListBox1->setHorizontalScrollBarPolicy(breite > breiteMax ? Qt::ScrollBarAsNeeded
                                                              : Qt::ScrollBarAlwaysOff);
    breite = std::min(breite, breiteMax);
    resize(breite, oben + hoehe);
    const QSize mitRahmen(breite + rahmen.left() + rahmen.right(),
                          oben + hoehe + rahmen.top() + rahmen.bottom());
    move(frei.topLeft() +
         QPoint((frei.width() - mitRahmen.width()) / 2, (frei.height() - mitRahmen.height()) / 2));
}

void TGebDat::uebernehmen() {
    const Einstellungen& e = lauf_->einstellungen();
    tage = e.tage;
    dauer = e.dauer;
    SMSTEXT = e.smsText;
}

void TGebDat::init(const QString& programmOrdner) {
    for (;;) {
        try {
            lauf_ = std::make_unique<Lauf>(programmOrdner, heute_);
            oeffnen = true;
            // A failure the user mended from the message box is not one of the run.
            fehlerGemeldet = false;
            uebernehmen();
            return;
        } catch (const Error& e) {
            oeffnen = false;
            fehlerGemeldet = true;
            const QString text = QString::fromStdString(e.what());
            aufStderr(text);
            if (!startFehlerZeigen) return;
            QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kAnwendungsTitel), text);
            box.setObjectName(QStringLiteral("StartFehler"));
            // What the settings can mend, the user can mend from here.
            QPushButton* einstellen = nullptr;
            if (e.kind() == Error::Kind::Invalid || e.kind() == Error::Kind::NotFound)
                einstellen = box.addButton(QStringLiteral("&Einstellungen…"), QMessageBox::AcceptRole);
            box.addButton(QStringLiteral("&Beenden"), QMessageBox::RejectRole);
            box.exec();
            if (einstellen == nullptr || box.clickedButton() != einstellen) return;
            zeigeEinstellungen(leseLesbareEinstellungen(), nullptr);
        }
    }
}

void TGebDat::fuellen() {
    if (!oeffnen) {
        close();
        return;
    }
    // A timer of no time never fires: such a list stays until the user closes it.
    Timer1->setInterval(int(std::clamp<long long>(1000LL * dauer, 0, INT_MAX)));
    ListBox1->clear();
    const Lauf::Liste liste = lauf_->liste(QLocale());
    bool bleiben = false;
    if (!liste.unvollstaendig.isEmpty()) {
        // What could be read is listed under a line that says it is not all.
        const QString text = unvollstaendigMeldung(liste.unvollstaendig);
        aufStderr(text);
        fehlerGemeldet = bleiben = true;
        auto* zeile = new QListWidgetItem(QStringLiteral("⚠ ") + text);
        zeile->setForeground(QColor(0xb0, 0, 0));
        ListBox1->addItem(zeile);
    } else if (liste.zeilen.isEmpty()) {
        Timer1->setInterval(2000);
        ListBox1->addItem(QString::fromLatin1(kKeineGeburtstage));
    }
    ListBox1->addItems(liste.zeilen);
    for (int i = 0; i < ListBox1->count(); ++i) ListBox1->item(i)->setSizeHint(QSize(0, kZeilenHoehe));
    anpassen();
    if (!liste.zeilen.isEmpty() && sms_) grussPassMitHinweis();
    // A failure the window shows stays until the user has read it.
    if (bleiben || fehlerGemeldet) {
        Timer1->stop();
    } else if (Timer1->interval() > 0) {
        Timer1->start();
    }
}

void TGebDat::Einstellung1Click() {
    if (!oeffnen) {
        close();
        return;
    }
    Timer1->stop();
    zeigeEinstellungen(lauf_->einstellungen(), this);
    // What the dialog stored counts at once, the data folder included.
    try {
        lauf_->neuLesen();
        uebernehmen();
    } catch (const Error& e) {
        zeigeFehler(QString::fromStdString(e.what()));
    }
    fuellen();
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
    if (!lauf_) return;
    grussPassMitHinweis();
    if (fehlerGemeldet) Timer1->stop();
}

void TGebDat::grussPassMitHinweis() {
    QStringList text;
    bool gescheitert = false;
    try {
        const Lauf::Versand v = lauf_->gruessen();
        for (const Zustellung& z : v.zustellungen) {
            text << meldung(z);
            if (z.ergebnis == Zustellung::Ergebnis::abgewiesen) aufStderr(meldung(z));
        }
        if (!v.unvollstaendig.isEmpty()) text << unvollstaendigMeldung(v.unvollstaendig);
        gescheitert = v.fehlgeschlagen();
        if (text.isEmpty()) text << QStringLiteral("Heute hat niemand mit Mobilnummer Geburtstag.");
    } catch (const Error& e) {
        text << QString::fromStdString(e.what());
        gescheitert = true;
    }
    if (gescheitert) {
        fehlerGemeldet = true;
        aufStderr(text.join(QLatin1Char('\n')));
    }
    hinweis(gescheitert ? QMessageBox::Warning : QMessageBox::Information, text.join(QLatin1Char('\n')));
}

void TGebDat::hinweis(QMessageBox::Icon art, const QString& text) {
    // A notice, not a question: it stays beside the list without blocking it.
    auto* box = new QMessageBox(art, QStringLiteral("Geburtstag"), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("SmsHinweis"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void TGebDat::Timer1Timer() {
    close();
}

void TGebDat::Ende1Click() {
    close();
}

void TGebDat::zeigeFehler(const QString& text) {
    fehlerGemeldet = true;
    QMessageBox::warning(this, QString::fromUtf8(kAnwendungsTitel), text);
}

}  // namespace talvik::natalis
