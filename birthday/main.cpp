// Natalis: lists the clients' coming birthdays from the suite's tables, then ends by itself.
//
// Settings (Talvik/AMPLEX) → data directory → address table and further persons → the sorted list
// in the window TGebDat, which closes after the display time. Started with the first argument
// "SMS", each fill that finds someone also hands today's greetings to the SMS gateway's spool.
// --list, --sms and --ics do the same work without a window, for scripts and cron jobs: they run as
// a core application and load no GUI platform. Window and commands share one Lauf.

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QIcon>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "birthday/gebdaten.h"
#include "birthday/geburtstage.h"
#include "birthday/kalender.h"
#include "birthday/lauf.h"
#include "platform/core/error.h"

namespace {

using namespace talvik::natalis;
using talvik::Date;

constexpr const char* kHilfe =
    "usage: natalis [SMS] [--date YYYY-MM-DD]\n"
    "       natalis --list [--date YYYY-MM-DD]\n"
    "       natalis --sms [--force] [--date YYYY-MM-DD]\n"
    "       natalis --ics [--days N] [--output FILE] [--date YYYY-MM-DD]\n"
    "Shows the coming birthdays of the suite's active clients and their further persons for the\n"
    "display time, then ends. With the first argument SMS, today's greetings are handed to the SMS\n"
    "gateway's spool folder after each fill that found someone.\n"
    "  --list   print the lines of the list, one per line, without a window\n"
    "  --sms    hand today's greetings to the spool folder without a window; one line per message.\n"
    "           Whoever was greeted today already (the journal in the spool folder) is left out\n"
    "  --force  with --sms: greet also those greeted today already\n"
    "  --ics    write the coming birthdays as an iCalendar file (to standard output)\n"
    "  --days   with --ics: the number of days, from today (default 365)\n"
    "  --output with --ics: the file to write instead of standard output\n"
    "  --date   take this date for today\n"
    "  --help   show this text\n"
    "Settings: DATEN, GEBTAGE, DAUER, SMSTEXT, SMSSPOOL, SMSLAND in ~/.config/Talvik/AMPLEX.conf.";

struct Aufruf {
    bool hilfe = false, liste = false, sms = false, ics = false, trotzdem = false, smsArgument = false;
    int tage = 365;
    QString ausgabe;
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
        } else if (std::strcmp(arg, "--ics") == 0) {
            a.ics = true;
        } else if (std::strcmp(arg, "--force") == 0) {
            a.trotzdem = true;
        } else if (std::strcmp(arg, "--days") == 0) {
            bool ok = false;
            a.tage = i + 1 < argc ? QString::fromLocal8Bit(argv[++i]).toInt(&ok) : 0;
            if (!ok || a.tage < 0 || a.tage > 3660)
                throw talvik::Error(talvik::Error::Kind::Invalid, "--days braucht eine Zahl von 0 bis 3660");
        } else if (std::strcmp(arg, "--output") == 0) {
            if (i + 1 >= argc || *argv[i + 1] == 0)
                throw talvik::Error(talvik::Error::Kind::Invalid, "--output braucht einen Dateinamen");
            a.ausgabe = QString::fromLocal8Bit(argv[++i]);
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
    if (int(a.liste) + int(a.sms) + int(a.ics) > 1)
        throw talvik::Error(talvik::Error::Kind::Invalid, "--list, --sms und --ics schließen sich aus");
    if (a.trotzdem && !a.sms) throw talvik::Error(talvik::Error::Kind::Invalid, "--force gilt nur mit --sms");
    return a;
}

int ohneFenster(const Aufruf& a, int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Lauf lauf(QCoreApplication::applicationDirPath(), a.datum);
    QString unvollstaendig;
    if (a.liste) {
        Lauf::Liste l = lauf.liste(QLocale());
        unvollstaendig = l.unvollstaendig;
        if (l.zeilen.isEmpty() && unvollstaendig.isEmpty())
            l.zeilen << QString::fromLatin1(kKeineGeburtstage);
        for (const QString& z : l.zeilen) std::printf("%s\n", qUtf8Printable(z));
    } else if (a.sms) {
        const Lauf::Versand v = lauf.gruessen(a.trotzdem);
        for (const Zustellung& z : v.zustellungen) {
            std::fprintf(z.ergebnis == Zustellung::Ergebnis::abgewiesen ? stderr : stdout, "%s%s\n",
                         z.ergebnis == Zustellung::Ergebnis::abgewiesen ? "natalis: " : "",
                         qUtf8Printable(meldung(z)));
        }
        if (!v.unvollstaendig.isEmpty()) return fehler(unvollstaendigMeldung(v.unvollstaendig));
        if (v.fehlgeschlagen())
            return fehler(QStringLiteral("keine der fälligen SMS konnte geschrieben werden"));
    } else {
        const Lauf::Geburtstage g = lauf.geburtstage(a.tage, QLocale());
        // An incomplete feed would replace a whole one in the calendars that subscribe to it.
        if (!g.unvollstaendig.isEmpty()) return fehler(unvollstaendigMeldung(g.unvollstaendig));
        const QByteArray ics = kalender(g.geburtstage, QDateTime::currentDateTimeUtc());
        if (a.ausgabe.isEmpty()) {
            if (std::fwrite(ics.constData(), 1, size_t(ics.size()), stdout) != size_t(ics.size()) ||
                std::fflush(stdout) != 0)
                return fehler(QStringLiteral("Standardausgabe kann nicht geschrieben werden"));
        } else {
            QSaveFile datei(a.ausgabe);
            if (!datei.open(QIODevice::WriteOnly) || datei.write(ics) != ics.size() || !datei.commit())
                return fehler(a.ausgabe + QStringLiteral(": ") + datei.errorString());
        }
    }
    std::fflush(stdout);
    if (!unvollstaendig.isEmpty()) return fehler(unvollstaendigMeldung(unvollstaendig));
    return 0;
}

int mitFenster(const Aufruf& a, int argc, char** argv) {
    // Without any display Qt would abort with a page of advice; a cron job gets one line instead.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return fehler(QStringLiteral(
            "keine Anzeige für das Fenster (DISPLAY); ohne Fenster: natalis --list oder --sms"));
    QApplication app(argc, argv);
    // No display name: Qt would append it to every window title.
    QApplication::setApplicationName(QStringLiteral("natalis"));
    QApplication::setDesktopFileName(QStringLiteral("natalis"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("natalis"), QIcon(QStringLiteral(":/birthday/natalis.svg"))));
    TGebDat GebDat(a.smsArgument, a.datum);
    GebDat.init(QCoreApplication::applicationDirPath());
    if (!GebDat.oeffnen) return 1;
    GebDat.fuellen();
    GebDat.show();
    const int status = app.exec();
    return status != 0 || GebDat.fehlerGemeldet ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Aufruf a = leseAufruf(argc, argv);
        if (a.hilfe) {
            std::puts(kHilfe);
            return 0;
        }
        return a.liste || a.sms || a.ics ? ohneFenster(a, argc, argv) : mitFenster(a, argc, argv);
    } catch (const std::exception& e) {
        return fehler(QString::fromUtf8(e.what()));
    }
}
