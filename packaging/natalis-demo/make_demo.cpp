// Makes Natalis's demo: a small suite database whose clients have birthdays around today, a
// settings file that points Natalis at it, and an SMS spool folder of its own.
//
//   make_natalis_demo DIR   writes DIR/daten/ (adressen.DB, AdrPlus.db, protected),
//                           DIR/config/Talvik/AMPLEX.conf and DIR/spool/
// Run it again to move the birthdays to the new today.

#include <tabsmith.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/dbengine/session.h"
#include "platform/dbengine/table.h"
#include "platform/settings/amplex.h"

namespace {

// One row of adressen.DB; the area code and the number go into the separate fields Vorwahl1 and
// Telefon1.
struct Kunde {
    int lftNr;
    const char *vorname, *name;
    int tageAbHeute, jahre;  // birthday: today + tageAbHeute, jahre years ago
    const char *vorwahl1, *telefon1;
    bool aktiv;
};

// One row of AdrPlus.db. lftNr repeats the number of a row in kunden, and an empty funk leaves the
// Funk field unset.
struct Weitere {
    int lftNr;
    const char* name;
    int tageAbHeute, jahre;
    const char* funk;
};

// Example: tageAbHeute 3 and jahre 38 give the date three days after today, moved back 38 years,
// as yyyy-MM-dd text.
QString geburtstag(int tageAbHeute, int jahre) {
    return QDate::currentDate().addDays(tageAbHeute).addYears(-jahre).toString(Qt::ISODate);
}

// Opens its own session with the master password, then appends and posts each row in turn. A field
// whose value is empty is never set, so it keeps whatever a new record holds.
void schreiben(const std::string& ordner, const char* tabelle,
               const std::vector<std::vector<std::pair<const char*, QString>>>& zeilen) {
    talvik::Session session;
    session.AddPassword(talvik::amplex::masterPassword().toStdString());
    talvik::Table t(&session);
    t.SetDatabaseName(ordner);
    t.SetTableName(tabelle);
    t.Open();
    for (const auto& zeile : zeilen) {
        t.Append();
        for (const auto& [feld, wert] : zeile) {
            if (!wert.isEmpty()) t.FieldByName(feld).SetAsString(wert.toStdString());
        }
        t.Post();
    }
    t.Close();
}

}  // namespace

int main(int argc, char** argv) {
    // The exit code is 0 only for a lone --help. No argument, or more than one, prints the same
    // usage and returns 1.
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::puts(
            "usage: make_natalis_demo DIR\nWrites a demo database with birthdays around today, its settings "
            "and a spool folder.");
        return argc == 2 ? 0 : 1;
    }
    try {
        const QString dir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
        const QString daten = dir + QStringLiteral("/daten");
        // Only daten is removed before each run, so the tables are created afresh. config and
        // spool are only made if absent, and an existing spool keeps its files.
        QDir(daten).removeRecursively();
        if (!QDir().mkpath(daten) || !QDir().mkpath(dir + QStringLiteral("/config/Talvik")) ||
            !QDir().mkpath(dir + QStringLiteral("/spool")))
            throw std::runtime_error("cannot make the folders under " + dir.toStdString());
        // The table-creation calls take UTF-16 paths; db holds the string so its c_str stays valid
        // for both calls.
        const std::u16string db = daten.toStdU16String();
        if (!DatenbankAdrAnlegen(db.c_str(), u"adressen.DB") ||
            !DatenbankPlusAnlegen(db.c_str(), u"AdrPlus.db"))
            throw std::runtime_error("cannot make the tables in " + daten.toStdString());

        // Offsets run from -1 to 12 days. With GEBTAGE=7 written below, Hans at 12 lies outside
        // that span, Greta's birthday was yesterday, and Frank is stored as inactive.
        const Kunde kunden[] = {
            {2, "Anna", "Berger", 0, 53, "0171", "1234567", true},
            {3, "Bernd", "Cramer", 1, 61, "030", "8812345", true},
            {4, "Clara", "Dietrich", 3, 38, "0176", "5550123", true},
            {5, "Dieter", "Engel", 5, 70, "089", "442211", true},
            {6, "Emma", "Fuchs", 6, 29, "0152", "3344556", true},
            {7, "Frank", "Graf", 2, 45, "0171", "9988776", false},
            {8, "Greta", "Hoffmann", -1, 50, "0172", "1112223", true},
            {9, "Hans", "Imhof", 12, 33, "040", "123456", true},
        };
        std::vector<std::vector<std::pair<const char*, QString>>> adressen;
        for (const Kunde& k : kunden) {
            // Aktiv goes in as the text "true" or "false" through SetAsString, like every other
            // field.
            adressen.push_back({{"LftNr", QString::number(k.lftNr)},
                                {"Vorname", QString::fromUtf8(k.vorname)},
                                {"Name", QString::fromUtf8(k.name)},
                                {"Gebtag", geburtstag(k.tageAbHeute, k.jahre)},
                                {"Vorwahl1", QString::fromUtf8(k.vorwahl1)},
                                {"Telefon1", QString::fromUtf8(k.telefon1)},
                                {"Aktiv", k.aktiv ? QStringLiteral("true") : QStringLiteral("false")}});
        }
        const Weitere weitere[] = {
            {2, "Lisa", 0, 12, "0172 9876543"},
            {3, "Paul", 4, 8, ""},
            {7, "Mia", 1, 15, "0171 2233445"},
        };
        std::vector<std::vector<std::pair<const char*, QString>>> personen;
        for (const Weitere& w : weitere) {
            // This table's birthday field is spelled GebTag, unlike Gebtag in adressen.DB; each
            // name must match its own table.
            personen.push_back({{"LftNr", QString::number(w.lftNr)},
                                {"Name", QString::fromUtf8(w.name)},
                                {"GebTag", geburtstag(w.tageAbHeute, w.jahre)},
                                {"Funk", QString::fromUtf8(w.funk)}});
        }
        schreiben(daten.toStdString(), "adressen.DB", adressen);
        schreiben(daten.toStdString(), "AdrPlus.db", personen);
        // AdrPlus.db is given its password only after both tables are filled, through a fresh
        // session and table object.
        talvik::Session session;
        talvik::Table plus(&session);
        plus.SetDatabaseName(daten.toStdString());
        plus.SetTableName("AdrPlus.db");
        if (!TablePasswort(plus, talvik::amplex::masterPassword().toStdU16String().c_str()))
            throw std::runtime_error("cannot protect AdrPlus.db");

        QFile conf(dir + QStringLiteral("/config/Talvik/AMPLEX.conf"));
        if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write " + conf.fileName().toStdString());
        // Only DATEN, GEBTAGE, DAUER and SMSSPOOL are written, with absolute paths because dir
        // came from absolutePath. DATEN ends in '/' and SMSSPOOL does not, and the whole file is
        // overwritten on every run.
        conf.write("[General]\nDATEN=" + daten.toUtf8() + "/\nGEBTAGE=7\nDAUER=60\nSMSSPOOL=" + dir.toUtf8() +
                   "/spool\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_natalis_demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
