#pragma once
// Where Natalis finds its data and how it opens it: the settings of the suite's key, the data
// directory rule, and the database session with the two tables the list is made from.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "platform/core/error.h"
#include "platform/dbengine/session.h"
#include "platform/dbengine/table.h"

namespace talvik::natalis {

// The values Natalis reads from Talvik/AMPLEX, with their defaults.
struct Einstellungen {
    QString daten;
    int tage = 7;
    int dauer = 15;
    QString smsText;
    QString smsSpool;
    QString smsLand;
};
// Reads them afresh. Throws talvik::Error (Kind::Invalid) naming the value when one has the wrong
// type or a greeting could not be sent with it.
Einstellungen leseEinstellungen();
// The same, with the default for each value that cannot be read: what the settings dialog starts
// from when the user is to mend them.
Einstellungen leseLesbareEinstellungen();
// What is wrong with the greeting's text or country code, as one sentence, or nothing: a text of
// blanks sends empty messages, a country code that is not 1 to 4 digits makes every number wrong.
std::optional<QString> pruefeSms(const QString& smsText, const QString& smsLand);

// The data directory: `daten` when it holds the address table, else the folder "daten" beside the
// program (`programmOrdner`) when that does. The table's name is matched without regard to case.
struct Datenordner {
    std::optional<QString> ordner;  // nothing when neither holds it
    QStringList gesucht;            // the folders looked in, in order, each with why it failed
};
Datenordner findeDatenordner(const QString& daten, const QString& programmOrdner);

// The session of one run: the alias "Datenbank" for the data directory and the master password,
// and the two tables, opened read-only when first needed and kept open until the end.
// `Table1` accepts only active addresses (its record filter); `Table2` is its detail on LftNr, the
// leading field of its primary key: at each accepted address it holds that address's further
// persons, so those of a hidden address are never seen.
// A large office's tables are never held whole: each pass walks them from the first block, a few
// blocks at a time (uni-directional opens), so First starts a walk over; `Table2` walks on with
// `Table1` and reads the rest of its file when `Table1`'s walk ends.
class GebDatenbank {
public:
    explicit GebDatenbank(const QString& ordner);
    GebDatenbank(const GebDatenbank&) = delete;
    GebDatenbank& operator=(const GebDatenbank&) = delete;

    // Opens the tables if they are not open yet; throws talvik::Error when they cannot be.
    void oeffnen();
    Table& Table1() { return table1_; }
    Table& Table2() { return table2_; }

    // Opens the tables and runs a pass over them: pass(Table1(), Table2()), such as
    // sammleGeburtstage, which appends what it finds to the caller's result. A table whose records
    // are not stored in key order (another engine's collation) cannot be walked and says so on the
    // way (or on opening); the pass then runs again over the tables read whole, so it must drop
    // what it gathered the first time. Returns why the tables could not be read whole, empty when
    // they were: a read that failed (what the pass gathered until then stays), or a table that gave
    // fewer records than its header counts.
    template <typename Pass>
    QString durchlauf(Pass&& pass) {
        for (;;) {
            try {
                oeffnen();
                pass(table1_, table2_);
                return unvollstaendig();
            } catch (const Error& e) {
                if (!ganzLesen(e)) return QString::fromStdString(e.what());
            }
        }
    }

    // The record filter of `Table1`: an address is accepted when its field "aktiv" holds true.
    bool Table1FilterRecord(Table& table);

private:
    // After `e`: when it says a walk is impossible, closes the uni-directional tables so that the
    // next open reads them whole, and returns true.
    bool ganzLesen(const Error& e);
    // What the last pass missed: a table's own warning, or records it counts but never gave.
    QString unvollstaendig() const;

    Session session_;
    talvik::Table table1_{&session_};
    talvik::Table table2_{&session_};
    // The field "aktiv" of the open `Table1`, found by the filter's first call after opening: its
    // name differs in case from the table's, which makes looking it up for every record dear.
    TField* aktiv_ = nullptr;
};

}  // namespace talvik::natalis
