// Natalis: lists the clients' coming birthdays from the suite's tables, then ends by itself.
//
// Settings (Talvik/AMPLEX) → data directory → address table and further persons → the sorted list
// in the window TGebDat, which closes after the display time. Started with the first argument
// "SMS", each fill that finds someone also hands today's greetings to the SMS gateway's spool.
// --list and --sms do the same work without a window, for scripts and cron jobs: they run as a
// core application and load no GUI platform.

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QIcon>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "birthday/gebdaten.h"
#include "birthday/geburtstage.h"
#include "birthday/natalisdaten.h"
#include "birthday/talarm.h"
#include "platform/core/error.h"

namespace {

using namespace talvik::natalis;
using talvik::Date;
using talvik::Table;

constexpr const char* kHilfe =
    "usage: natalis [SMS] [--date YYYY-MM-DD]\n"
    "       natalis --list [--date YYYY-MM-DD]\n"
    "       natalis --sms [--date YYYY-MM-DD]\n"
    "Shows the coming birthdays of the suite's active clients and their further persons for the\n"
    "display time, then ends. With the first argument SMS, today's greetings are handed to the SMS\n"
    "gateway's spool folder after each fill that found someone.\n"
    "  --list   print the lines of the list, one per line, without a window\n"
    "  --sms    hand today's greetings to the spool folder without a window; one line per message\n"
    "  --date   take this date for today\n"
    "  --help   show this text\n"
    "Settings: DATEN, GEBTAGE, DAUER, SMSTEXT, SMSSPOOL, SMSLAND in ~/.config/Talvik/AMPLEX.conf.";

struct Aufruf {
    bool hilfe = false, liste = false, sms = false, smsArgument = false;
    std::optional<Date> datum;
};

int fehler(const QString& text) {
    std::fprintf(stderr, "natalis: %s\n", qUtf8Printable(text));
    return 1;
}

// Throws talvik::Error with a one-line reason for an argument that cannot be taken.
Aufruf leseAufruf(int argc, char** argv) {
    Aufruf a;
    a.smsArgument = argc > 1 && std::strcmp(argv[1], "SMS") == 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            a.hilfe = true;
        } else if (std::strcmp(arg, "--list") == 0) {
            a.liste = true;
        } else if (std::strcmp(arg, "--sms") == 0) {
            a.sms = true;
        } else if (std::strcmp(arg, "--date") == 0) {
            if (i + 1 >= argc)
                throw talvik::Error(talvik::Error::Kind::Invalid, "--date braucht ein Datum JJJJ-MM-TT");
            const QDate d = QDate::fromString(QString::fromLocal8Bit(argv[++i]), Qt::ISODate);
            if (!d.isValid())
                throw talvik::Error(talvik::Error::Kind::Invalid,
                                    std::string("kein gültiges Datum JJJJ-MM-TT: ") + argv[i]);
            a.datum = alsDatum(d);
        }
        // Every other argument is ignored, as the program always did.
    }
    if (a.liste && a.sms)
        throw talvik::Error(talvik::Error::Kind::Invalid, "--list und --sms schließen sich aus");
    return a;
}

Date heute(const Aufruf& a) {
    return a.datum ? *a.datum : heutigesDatum();
}

QString nichtGefunden(const QStringList& gesucht) {
    return QStringLiteral("keine Adressen.DB gefunden in: ") + gesucht.join(QStringLiteral(", "));
}

int ohneFenster(const Aufruf& a, int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Einstellungen e = leseEinstellungen();
    const Datenordner ordner = findeDatenordner(e.daten, QCoreApplication::applicationDirPath());
    if (!ordner.ordner) return fehler(nichtGefunden(ordner.gesucht));
    GebDatenbank daten(*ordner.ordner);
    daten.oeffnen();
    if (a.liste) {
        QStringList zeilen = daten.durchlauf([&](Table& adressen, Table& weitere) {
            return fuellenListe(adressen, weitere, heute(a), e.tage, QLocale());
        });
        if (zeilen.isEmpty()) zeilen << QString::fromLatin1(kKeineGeburtstage);
        for (const QString& z : zeilen) std::printf("%s\n", qUtf8Printable(z));
        return 0;
    }
    for (const Zustellung& z : grussPass(daten, heute(a), e)) {
        if (z.datei.isEmpty()) {
            std::fprintf(stderr, "natalis: %s\n", qUtf8Printable(abgewiesenMeldung(z)));
        } else {
            std::printf(
                "%s\n",
                qUtf8Printable(QStringLiteral("%1 (%2): %3").arg(z.gruss.person, z.gruss.nummer, z.datei)));
        }
    }
    return 0;
}

int mitFenster(const Aufruf& a, int argc, char** argv) {
    // Without any display Qt would abort with a page of advice; a cron job gets one line instead.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return fehler(QStringLiteral(
            "keine Anzeige für das Fenster (DISPLAY); ohne Fenster: natalis --list oder --sms"));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("natalis"));
    QApplication::setApplicationDisplayName(QStringLiteral("Geburtstagsüberwachung für Amplex"));
    QApplication::setDesktopFileName(QStringLiteral("natalis"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("natalis"), QIcon(QStringLiteral(":/birthday/natalis.svg"))));
    TGebDat GebDat(a.smsArgument, a.datum);
    GebDat.init(QCoreApplication::applicationDirPath());
    if (!GebDat.oeffnen) return fehler(nichtGefunden(GebDat.gesucht));
    GebDat.fuellen();
    GebDat.show();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Aufruf a = leseAufruf(argc, argv);
        if (a.hilfe) {
            std::puts(kHilfe);
            return 0;
        }
        return a.liste || a.sms ? ohneFenster(a, argc, argv) : mitFenster(a, argc, argv);
    } catch (const std::exception& e) {
        return fehler(QString::fromUtf8(e.what()));
    }
}
