#pragma once
// What Natalis computes from the address table and its further persons: the lines of the
// birthday list and today's greetings. Plain functions over rows and dates, no window.
//
// Data flow: the caller opens the two tables (GebDatenbank), `fuellenListe` walks the accepted
// addresses once and returns the sorted lines, `gruesse` walks them once more and returns who is
// greeted at which number. Both take today's date as an argument, so that tests and the --date
// option can stand in for the clock.

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/dbengine/definitions.h"

namespace talvik {
class Table;
}

namespace talvik::natalis {

// A calendar date of Qt as the tables' date type, and today's date on this computer's clock.
Date alsDatum(const QDate& d);
Date heutigesDatum();

// The anniversary of a birthday that falls within the window of `tage` days from `heute`.
struct Jahrestag {
    Date datum;  // the anniversary itself, this year's or next year's
    int alter;   // the age reached on it
};

// The anniversary of `geburtstag` within [heute, heute + tage), or nothing. Throws talvik::Error
// when the anniversary does not exist in the year it would fall in (29 February outside a leap
// year): the fill treats that as an error of the whole address.
std::optional<Jahrestag> jahrestagImFenster(Date geburtstag, Date heute, int tage);

// The two line formats of the list. `wochentag` is the full weekday name of the anniversary.
QString adressZeile(Date geburtstag, const QString& vorname, const QString& name, int alter,
                    const QString& wochentag);
QString detailZeile(Date geburtstag, const QString& adressName, const QString& detailName, int alter,
                    const QString& wochentag);

// The full weekday name of `datum` in `locale`.
QString wochentagName(Date datum, const QLocale& locale);

// The line shown when no birthday falls in the window.
inline constexpr const char* kKeineGeburtstage = "keine Geburtstage";

// Height of the list's client area for `zeilen` lines, in pixels (16 per line and a margin of 8).
constexpr int listenHoehe(int zeilen) {
    return 16 * zeilen + 8;
}

// Orders the lines as the list shows them: by the whole line, in the locale's order without
// regard to case.
void sortiereZeilen(QStringList& zeilen, const QLocale& locale);

// The number an address is greeted at: `vorwahl1` + `telefon1` when "017" occurs in `vorwahl1`,
// else `vorwahl2` + `telefon2` when it occurs there, else nothing.
std::optional<QString> adressNummer(const QString& vorwahl1, const QString& telefon1, const QString& vorwahl2,
                                    const QString& telefon2);
// The number a further person is greeted at: `funk` unchanged when it contains "017".
std::optional<QString> detailNummer(const QString& funk);

// The list over the two tables: `table1` is the open address table, positioned by this call on its
// first accepted address (its record filter decides which are accepted), `table2` the open table
// of further persons, whose rows belong to an address by their leading field LftNr. Returns the
// lines sorted, empty when none falls in the window. An error while one address is examined skips
// the rest of that address, its further persons included; errors of the tables as a whole pass on.
QStringList fuellenListe(Table& table1, Table& table2, Date heute, int tage, const QLocale& locale);

struct Gruss {
    QString nummer;  // the number as the tables hold it (Vorwahl + Telefon, or Funk)
    QString person;  // who is greeted, for messages: "Vorname Name" or "Name, Name"
};
// Today's greetings over the same tables, in table order: addresses and further persons whose
// birthday's month and day are today's. Errors pass on to the caller.
std::vector<Gruss> gruesse(Table& table1, Table& table2, Date heute);

}  // namespace talvik::natalis
