#pragma once
// What Natalis computes from the address table and its further persons: the birthdays in the
// window of days, the lines of the list and today's greetings. Plain functions over rows and dates,
// no window.
//
// Data flow: the caller opens the two tables (GebDatenbank) and runs a pass (Lauf):
// `sammleGeburtstage` walks the accepted addresses once and gathers the birthdays in the window,
// `sammleGruesse` walks them once more and gathers who is greeted at which number. Both take today's
// date as an argument, so that tests and the --date option can stand in for the clock, and both
// append as they walk, so that what was read before a table failed is kept.

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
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

// The anniversary of `geburtstag` in year `jahr`. Someone born on 29 February has it on
// 28 February in a year without that day.
Date jahrestagIm(std::chrono::year jahr, Date geburtstag);
// The anniversary of `geburtstag` within [heute, heute + tage), or nothing.
std::optional<Jahrestag> jahrestagImFenster(Date geburtstag, Date heute, int tage);
// Whether today is the anniversary of `geburtstag` (28 February for 29 February outside leap years).
bool hatHeuteGeburtstag(Date geburtstag, Date heute);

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

// Who a birthday belongs to: an address by its LftNr, or one of its further persons, whom the
// further-persons table keys by LftNr and Name.
struct Person {
    int32_t lftNr = 0;
    QString weitere;  // the further person's Name; empty for the address itself
    bool operator==(const Person&) const = default;
};

// One birthday in the window.
struct Geburtstag {
    Person person;
    Date geburtstag;      // as stored
    Jahrestag jahrestag;  // the anniversary in the window
    QString name;         // "Name, Vorname" of the address, or "Name, Name" of a further person
    QString zeile;        // the list's line
};

// The birthdays in the window over the two tables, appended to `out` in table order: `table1` is
// the open address table, positioned by this call on its first accepted address (its record filter
// decides which are accepted), `table2` the open table of further persons, linked to it as its
// detail on LftNr (GebDatenbank), so that it holds the further persons of the current address.
// Errors of the tables pass on; what was gathered stays.
void sammleGeburtstage(Table& table1, Table& table2, Date heute, int tage, const QLocale& locale,
                       std::vector<Geburtstag>& out);

struct Gruss {
    QString nummer;  // the number as the tables hold it (Vorwahl + Telefon, or Funk)
    QString name;    // who is greeted, for messages: "Vorname Name" or "Name, Name"
    Person person;
};
// Today's greetings over the same tables, appended to `out` in table order: addresses and further
// persons whose anniversary is today. Errors pass on; what was gathered stays.
void sammleGruesse(Table& table1, Table& table2, Date heute, std::vector<Gruss>& out);

}  // namespace talvik::natalis
