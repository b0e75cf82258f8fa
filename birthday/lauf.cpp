/*
 * Carries one run's state between passes. The constructor reads the settings through neuLesen,
 * which also opens a GebDatenbank for the data folder it finds. Each pass (geburtstage, liste,
 * gruessen) goes through the database's durchlauf, which may call its lambda more than once, so
 * every lambda first clears what it gathered. gruessen hands each of today's greetings to its own
 * TAlarm box and records the written ones in a GrussJournal in the spool folder, saving it once at
 * the end, or before rethrowing when an Error arrives. meldung and the two other free functions
 * build the lines shown to the user.
 */
#include "birthday/lauf.h"

#include "birthday/journal.h"
#include "birthday/smsspool.h"
#include "birthday/talarm.h"
#include "platform/core/error.h"

namespace talvik::natalis {

// The switch returns only for the two delivered results; abgewiesen breaks out to the refusal line
// below.
QString meldung(const Zustellung& z) {
    const QString wer = QStringLiteral("%1 (%2)").arg(z.gruss.name, z.gruss.nummer);
    switch (z.ergebnis) {
        case Zustellung::Ergebnis::geschrieben:
            return wer + QStringLiteral(": ") + z.datei;
        case Zustellung::Ergebnis::bereitsGesendet:
            return wer + QStringLiteral(": bereits gesendet");
        case Zustellung::Ergebnis::abgewiesen:
            break;
    }
    return QStringLiteral("keine SMS an %1: „%2“ ist keine gültige Mobilnummer")
        .arg(z.gruss.name, z.gruss.nummer);
}

QString nichtGefunden(const QStringList& gesucht) {
    return QStringLiteral("keine Adressen.DB gefunden in: ") + gesucht.join(QStringLiteral(", "));
}

QString unvollstaendigMeldung(const QString& grund) {
    return QStringLiteral("unvollständig gelesen, es fehlen Geburtstage: ") + grund;
}

// The constructor goes through neuLesen, so it throws as neuLesen does; daten_ is still null then,
// so a database is always created.
Lauf::Lauf(QString programmOrdner, std::optional<Date> heute)
    : programmOrdner_(std::move(programmOrdner)), heute_(heute) {
    neuLesen();
}

Lauf::~Lauf() = default;

// A date from --date wins; without one heutigesDatum() is called on each call, so the several
// calls in gruessen each take the date of their own moment.
Date Lauf::heute() const {
    return heute_ ? *heute_ : heutigesDatum();
}

// Everything that can throw runs before any member changes, so a failure leaves the run as it was.
// The database is rebuilt only when none exists yet or the folder found differs; the same folder
// keeps its open session.
void Lauf::neuLesen() {
    Einstellungen e = leseEinstellungen();
    const Datenordner gefunden = findeDatenordner(e.daten, programmOrdner_);
    if (!gefunden.ordner) throw Error(Error::Kind::NotFound, nichtGefunden(gefunden.gesucht).toStdString());
    if (!daten_ || *gefunden.ordner != ordner_) {
        daten_ = std::make_unique<GebDatenbank>(*gefunden.ordner);
        ordner_ = *gefunden.ordner;
    }
    einstellungen_ = std::move(e);
}

Lauf::Geburtstage Lauf::geburtstage(int tage, const QLocale& locale) {
    Geburtstage g;
    // durchlauf may run the lambda again over the tables read whole, so the birthdays of a failed
    // first attempt are cleared before collecting again.
    g.unvollstaendig = daten_->durchlauf([&](Table& adressen, Table& weitere) {
        g.geburtstage.clear();
        sammleGeburtstage(adressen, weitere, heute(), tage, locale, g.geburtstage);
    });
    return g;
}

Lauf::Liste Lauf::liste(const QLocale& locale) {
    Geburtstage g = geburtstage(einstellungen_.tage, locale);
    Liste l;
    l.unvollstaendig = std::move(g.unvollstaendig);
    for (Geburtstag& x : g.geburtstage) l.zeilen << std::move(x.zeile);
    sortiereZeilen(l.zeilen, locale);
    return l;
}

// One written greeting makes the pass succeed; otherwise it fails only when some greeting was
// refused. For example, [bereitsGesendet, abgewiesen] gives true, [abgewiesen, geschrieben] gives
// false at the second entry, and no greetings at all gives false.
bool Lauf::Versand::fehlgeschlagen() const {
    if (!unvollstaendig.isEmpty()) return true;
    bool faellig = false;
    for (const Zustellung& z : zustellungen) {
        if (z.ergebnis == Zustellung::Ergebnis::geschrieben) return false;
        faellig = faellig || z.ergebnis == Zustellung::Ergebnis::abgewiesen;
    }
    return faellig;
}

Lauf::Versand Lauf::gruessen(bool trotzdem) {
    Versand v;
    std::vector<Gruss> heutige;
    v.unvollstaendig = daten_->durchlauf([&](Table& adressen, Table& weitere) {
        heutige.clear();
        sammleGruesse(adressen, weitere, heute(), heutige);
    });
    // With nobody to greet, the spool folder is not checked and no journal is opened.
    if (heutige.empty()) return v;
    // The folder is checked before the journal is placed inside it, so a missing folder surfaces
    // as the spool folder's Io error.
    pruefeSpoolOrdner(einstellungen_.smsSpool);
    GrussJournal journal(GrussJournal::pfadFuer(einstellungen_.smsSpool));
    try {
        for (Gruss& g : heutige) {
            if (!trotzdem && journal.gesendet(heute(), g.person)) {
                v.zustellungen.push_back({std::move(g), Zustellung::Ergebnis::bereitsGesendet, {}});
                continue;
            }
            TAlarm Alarm(einstellungen_.smsSpool, einstellungen_.smsLand);
            Alarm.Nummer = g.nummer;
            Alarm.Caption = QStringLiteral("Geburtstag");
            Alarm.Meldung = einstellungen_.smsText;
            // The two further texts and the second string stay empty, as a new box has them.
            QString datei = Alarm.Show();
            // An empty file name from Show counts as abgewiesen, which meldung reports as an
            // invalid number; nothing goes to the journal.
            if (datei.isEmpty()) {
                v.zustellungen.push_back({std::move(g), Zustellung::Ergebnis::abgewiesen, {}});
                continue;
            }
            // Only a greeting whose file was written is journalled, so bereitsGesendet never
            // covers a refused number.
            journal.eintragen(heute(), g.person, g.nummer);
            v.zustellungen.push_back({std::move(g), Zustellung::Ergebnis::geschrieben, std::move(datei)});
        }
    } catch (const Error&) {
        // What was written reaches the journal also when the folder fails half-way; the folder's
        // error is the one to report.
        try {
            journal.sichern(heute());
        } catch (const Error&) {
        }
        // The folder's original error is rethrown, whatever the journal's save did.
        throw;
    }
    // The journal is saved once for the whole pass, not after each greeting.
    journal.sichern(heute());
    return v;
}

}  // namespace talvik::natalis
