/*
 * Turns rows of the address table and its further-persons table into birthdays and greetings, and
 * formats, orders and picks numbers for them. Both passes bind the fields once, walk table1 from
 * First to Eof, and for each address read the further persons that table2 holds for it.
 * jahrestagImFenster and hatHeuteGeburtstag decide who is taken, adressZeile or detailZeile builds
 * the line, and adressNummer or detailNummer gives the number. Results are appended to the
 * caller's vector, so entries made before a table error stay in it.
 */
#include "birthday/geburtstage.h"

#include <QCollator>
#include <algorithm>
#include <chrono>

#include "platform/dbengine/table.h"

namespace talvik::natalis {

namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;

// Pads with zeros to two digits: 3 gives "03", and 12 stays "12".
QString zweistellig(unsigned n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// A line starts with the birth date's month and day, e.g. "03/07    " for 7 March. Since the month
// comes first, sorting whole lines orders them by month, then day.
QString datumsAnfang(Date geburtstag) {
    return zweistellig(unsigned(geburtstag.month())) + QLatin1Char('/') +
           zweistellig(unsigned(geburtstag.day())) + QStringLiteral("    ");
}

// For example, alter 40 and wochentag "Montag" give "40. Jahrestag   (Montag)".
QString jahrestagEnde(int alter, const QString& wochentag) {
    return QString::number(alter) + QStringLiteral(". Jahrestag   (") + wochentag + QLatin1Char(')');
}

QString text(TField& f) {
    return QString::fromStdString(f.AsString());
}

// A birthday as the tables hold it; a blank or zero date is no birthday.
std::optional<Date> geburtstagIn(TField& f) {
    if (f.IsNull()) return std::nullopt;
    const Date d = f.AsDate();
    if (d == Date{}) return std::nullopt;
    return d;
}

bool enthaelt017(const QString& s) {
    return s.contains(QLatin1String("017"));
}

// The fields of the address table that both passes read, looked up once.
struct AdressFelder {
    explicit AdressFelder(Table& t)
        : lftNr(t.FieldByName("LftNr")),
          gebtag(t.FieldByName("Gebtag")),
          vorname(t.FieldByName("Vorname")),
          name(t.FieldByName("Name")),
          vorwahl1(t.FieldByName("Vorwahl1")),
          telefon1(t.FieldByName("Telefon1")),
          vorwahl2(t.FieldByName("Vorwahl2")),
          telefon2(t.FieldByName("Telefon2")) {}
    TField &lftNr, &gebtag, &vorname, &name, &vorwahl1, &telefon1, &vorwahl2, &telefon2;
};

// The fields of the further-persons table that both passes read. The table is the detail of the
// address table on LftNr: each move of the address table puts it on the first further person of
// the new address, and its walk ends with that address's last one.
struct WeitereFelder {
    explicit WeitereFelder(Table& t)
        : gebtag(t.FieldByName("Gebtag")), name(t.FieldByName("Name")), funk(t.FieldByName("Funk")) {}
    TField &gebtag, &name, &funk;
};

}  // namespace

Date alsDatum(const QDate& d) {
    return Date{year(d.year()), month(unsigned(d.month())), day(unsigned(d.day()))};
}

Date heutigesDatum() {
    return alsDatum(QDate::currentDate());
}

Date jahrestagIm(year jahr, Date geburtstag) {
    const Date d{jahr, geburtstag.month(), geburtstag.day()};
    // Only 29 February can be missing from a year; its birthday is kept on the day before.
    return d.ok() ? d : Date{jahr, std::chrono::February, day(28)};
}

std::optional<Jahrestag> jahrestagImFenster(Date geburtstag, Date heute, int tage) {
    const year y = heute.year();
    Date datum = jahrestagIm(y, geburtstag);
    // This is the age reached on this year's anniversary. It grows by one when that anniversary
    // has passed and next year's is taken.
    int alter = int(y) - int(geburtstag.year());
    // Example: heute is 30 December 2024, the birthday is 2 January 1990 and tage is 7. The 2024
    // anniversary has passed, so 2 January 2025 is taken with age 35; its distance of 3 is under
    // 7, so it is returned.
    if (sys_days(datum) < sys_days(heute)) {
        datum = jahrestagIm(y + std::chrono::years(1), geburtstag);
        alter += 1;
    }
    const auto delta = (sys_days(datum) - sys_days(heute)).count();
    // The window includes today (delta 0) and ends before heute + tage, so a tage of 0 or less
    // admits nothing.
    if (delta >= tage) return std::nullopt;
    return Jahrestag{datum, alter};
}

bool hatHeuteGeburtstag(Date geburtstag, Date heute) {
    return jahrestagIm(heute.year(), geburtstag) == heute;
}

QString adressZeile(Date geburtstag, const QString& vorname, const QString& name, int alter,
                    const QString& wochentag) {
    return datumsAnfang(geburtstag) + vorname + QLatin1Char(' ') + name + QStringLiteral("  ") +
           jahrestagEnde(alter, wochentag);
}

QString detailZeile(Date geburtstag, const QString& adressName, const QString& detailName, int alter,
                    const QString& wochentag) {
    return datumsAnfang(geburtstag) + adressName + QStringLiteral(", ") + detailName + QLatin1Char(' ') +
           jahrestagEnde(alter, wochentag);
}

QString wochentagName(Date datum, const QLocale& locale) {
    // iso_encoding numbers Monday 1 to Sunday 7, the same numbering QLocale::dayName takes.
    return locale.dayName(int(std::chrono::weekday(sys_days(datum)).iso_encoding()), QLocale::LongFormat);
}

void sortiereZeilen(QStringList& zeilen, const QLocale& locale) {
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // With numeric mode off, digits compare one by one, which for the zero-padded two-digit
    // prefixes matches their numeric order.
    collator.setNumericMode(false);
    std::stable_sort(zeilen.begin(), zeilen.end(), [&](const QString& a, const QString& b) {
        const int c = collator.compare(a, b);
        // Lines that differ only in case keep a fixed order.
        return c != 0 ? c < 0 : a < b;
    });
}

std::optional<QString> adressNummer(const QString& vorwahl1, const QString& telefon1, const QString& vorwahl2,
                                    const QString& telefon2) {
    // "017" may occur anywhere in the Vorwahl. For example, "0171" and "1234567" give
    // "01711234567"; the second pair is tried only when the first Vorwahl lacks "017".
    if (enthaelt017(vorwahl1)) return vorwahl1 + telefon1;
    if (enthaelt017(vorwahl2)) return vorwahl2 + telefon2;
    return std::nullopt;
}

std::optional<QString> detailNummer(const QString& funk) {
    if (enthaelt017(funk)) return funk;
    return std::nullopt;
}

void sammleGeburtstage(Table& table1, Table& table2, Date heute, int tage, const QLocale& locale,
                       std::vector<Geburtstag>& out) {
    AdressFelder a(table1);
    WeitereFelder w(table2);
    // `machen(alter, wochentag)` gives the name and the line; only a birthday in the window needs them.
    const auto eintragen = [&](Person person, Date geburtstag, auto&& machen) {
        if (const auto j = jahrestagImFenster(geburtstag, heute, tage)) {
            auto [name, zeile] = machen(j->alter, wochentagName(j->datum, locale));
            out.push_back({std::move(person), geburtstag, *j, std::move(name), std::move(zeile)});
        }
    };
    for (table1.First(); !table1.Eof(); table1.Next()) {
        // These are read once per address because the further persons' entries use the address's
        // LftNr and Name too.
        const int32_t lftNr = a.lftNr.AsInteger();
        const QString name = text(a.name);
        if (const auto g = geburtstagIn(a.gebtag)) {
            eintragen({lftNr, {}}, *g, [&](int alter, const QString& w) {
                const QString vorname = text(a.vorname);
                return std::pair{name + QStringLiteral(", ") + vorname,
                                 adressZeile(*g, vorname, name, alter, w)};
            });
        }
        // There is no First on table2: moving table1 has already put it on this address's first
        // further person.
        for (; !table2.Eof(); table2.Next()) {
            const auto g = geburtstagIn(w.gebtag);
            // A further person with a blank or zero birthday is skipped, and the loop's Next still
            // moves on.
            if (!g) continue;
            const QString weiterer = text(w.name);
            eintragen({lftNr, weiterer}, *g, [&](int alter, const QString& tag) {
                return std::pair{name + QStringLiteral(", ") + weiterer,
                                 detailZeile(*g, name, weiterer, alter, tag)};
            });
        }
    }
}

void sammleGruesse(Table& table1, Table& table2, Date heute, std::vector<Gruss>& out) {
    AdressFelder a(table1);
    WeitereFelder w(table2);
    // A missing birthday never counts as today.
    const auto heuteDran = [&](const std::optional<Date>& g) { return g && hatHeuteGeburtstag(*g, heute); };
    for (table1.First(); !table1.Eof(); table1.Next()) {
        const int32_t lftNr = a.lftNr.AsInteger();
        const QString name = text(a.name);
        if (heuteDran(geburtstagIn(a.gebtag))) {
            // Someone whose birthday is today but who has no number containing "017" is left out
            // without notice.
            if (auto nummer =
                    adressNummer(text(a.vorwahl1), text(a.telefon1), text(a.vorwahl2), text(a.telefon2))) {
                out.push_back({*nummer, text(a.vorname) + QLatin1Char(' ') + name, {lftNr, {}}});
            }
        }
        for (; !table2.Eof(); table2.Next()) {
            if (!heuteDran(geburtstagIn(w.gebtag))) continue;
            if (auto nummer = detailNummer(text(w.funk))) {
                const QString weiterer = text(w.name);
                out.push_back({*nummer, name + QStringLiteral(", ") + weiterer, {lftNr, weiterer}});
            }
        }
    }
}

}  // namespace talvik::natalis
