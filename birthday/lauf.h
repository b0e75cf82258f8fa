#pragma once
// One run of Natalis over the suite's data, the same for the window and for the headless commands:
// the settings, the data folder with its session, today's date, and the passes over the tables
// (the list, the greetings with their journal, the birthdays for the calendar feed). Each pass
// says when the tables could not be read whole, and keeps what it could read.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "birthday/geburtstage.h"
#include "birthday/natalisdaten.h"

namespace talvik::natalis {

// What one greeting of the pass came to.
struct Zustellung {
    enum class Ergebnis { geschrieben, abgewiesen, bereitsGesendet };
    Gruss gruss;
    Ergebnis ergebnis;
    QString datei;  // the message file, when one was written
};
// The line that tells the user about it: "Anna Berger (0171…): /spool/natalis-…", "… bereits
// gesendet", or that the number was refused.
QString meldung(const Zustellung& z);

class Lauf {
public:
    // Reads the settings and finds the data folder. `programmOrdner` is the folder of the program
    // file; `heute` stands in for today's date. Throws talvik::Error with the line to show: a
    // setting that cannot be used (Kind::Invalid) or no address table found (Kind::NotFound).
    Lauf(QString programmOrdner, std::optional<Date> heute);
    ~Lauf();

    const Einstellungen& einstellungen() const { return einstellungen_; }
    Date heute() const;

    // Reads the settings again, as the settings dialog left them. A changed data folder counts from
    // the next pass on. Throws as the constructor does; the run then stays as it was.
    void neuLesen();

    struct Liste {
        QStringList zeilen;      // sorted; empty when no birthday falls in the window
        QString unvollstaendig;  // why the tables were not read whole; empty when they were
    };
    Liste liste(const QLocale& locale);

    // The birthdays in the next `tage` days, in table order.
    struct Geburtstage {
        std::vector<Geburtstag> geburtstage;
        QString unvollstaendig;
    };
    Geburtstage geburtstage(int tage, const QLocale& locale);

    struct Versand {
        std::vector<Zustellung> zustellungen;
        QString unvollstaendig;
        // Greetings were due and none of them could be written, or the tables were not read whole.
        bool fehlgeschlagen() const;
    };
    // Today's greetings, each through an alarm box, except those the journal holds for today
    // (unless `trotzdem`). Throws talvik::Error when the spool folder or the journal cannot be
    // written; the greetings written until then are in the journal.
    Versand gruessen(bool trotzdem = false);

private:
    QString programmOrdner_;
    std::optional<Date> heute_;
    Einstellungen einstellungen_;
    QString ordner_;
    std::unique_ptr<GebDatenbank> daten_;
};

// The line for a data folder that holds no address table.
QString nichtGefunden(const QStringList& gesucht);
// The line for tables that could not be read whole, with `grund` as the pass gave it.
QString unvollstaendigMeldung(const QString& grund);

}  // namespace talvik::natalis
