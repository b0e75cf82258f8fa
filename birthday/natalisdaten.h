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
// Reads them afresh. Throws talvik::Error naming the value when one has the wrong type.
Einstellungen leseEinstellungen();

// The data directory: `daten` when it holds the address table, else the folder "daten" beside the
// program (`programmOrdner`) when that does. The table's name is matched without regard to case.
struct Datenordner {
    std::optional<QString> ordner;  // nothing when neither holds it
    QStringList gesucht;            // the folders looked in, in order
};
Datenordner findeDatenordner(const QString& daten, const QString& programmOrdner);

// The session of one run: the alias "Datenbank" for the data directory and the master password,
// and the two tables, opened read-only when first needed and kept open until the end.
// `Table1` accepts only active addresses (its record filter); `Table2` is read once per pass,
// which finds an address's further persons by their leading key field LftNr.
// A large office's tables are never held whole: each pass walks them from the first block, a few
// blocks at a time (uni-directional opens), so First starts a walk over.
class GebDatenbank {
public:
    explicit GebDatenbank(const QString& ordner);
    GebDatenbank(const GebDatenbank&) = delete;
    GebDatenbank& operator=(const GebDatenbank&) = delete;

    // Opens the tables if they are not open yet; throws talvik::Error when they cannot be.
    void oeffnen();
    Table& Table1() { return table1_; }
    Table& Table2() { return table2_; }

    // Opens the tables and runs a pass over them: pass(Table1(), Table2()), such as fuellenListe
    // or gruesse. A table whose records are not stored in key order (another engine's collation)
    // cannot be walked and says so on the way (or on opening); the pass then runs again, over the tables read
    // whole, and what it gathered the first time is dropped with its result.
    template <typename Pass>
    auto durchlauf(Pass&& pass) {
        try {
            oeffnen();
            return pass(table1_, table2_);
        } catch (const Error& e) {
            if (e.kind() != Error::Kind::Unsupported ||
                !(table1_.UniDirectional() || table2_.UniDirectional()))
                throw;
        }
        ganzLesen();
        return pass(table1_, table2_);
    }

    static bool Table1FilterRecord(Table& table);

private:
    // Opens both tables anew, read whole.
    void ganzLesen();

    Session session_;
    talvik::Table table1_{&session_};
    talvik::Table table2_{&session_};
};

}  // namespace talvik::natalis
