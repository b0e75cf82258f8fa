#pragma once
// The greetings already handed to the gateway, so that each person is greeted once a day however
// often and on however many computers Natalis runs. The journal lies in the spool folder itself,
// under a hidden name the gateway passes over: every computer that writes into one folder shares
// it, and whoever can write the messages can write it.
//
// One line per greeting: date (YYYY-MM-DD), the address's LftNr, the further person's Name (empty
// for the address itself) and the number, separated by tabs. The file is replaced whole
// (written under a hidden name, made durable, renamed), and a run holds a lock on a file beside it
// from reading it until it is replaced, so that two runs in the same minute do not both greet.

#include <QString>
#include <set>
#include <tuple>

#include "birthday/geburtstage.h"

namespace talvik::natalis {

class GrussJournal {
public:
    // The journal of the spool folder `spoolOrdner`.
    static QString pfadFuer(const QString& spoolOrdner);

    // Takes the lock, waiting while another run holds it, and reads the journal (a missing one is
    // empty). Throws talvik::Error naming the file when it cannot be locked or read.
    explicit GrussJournal(QString pfad);
    ~GrussJournal();  // gives the lock back
    GrussJournal(const GrussJournal&) = delete;
    GrussJournal& operator=(const GrussJournal&) = delete;

    bool gesendet(Date tag, const Person& person) const;
    // Notes a greeting written; it reaches the file with sichern.
    void eintragen(Date tag, const Person& person, const QString& nummer);
    // Replaces the file with what it held and the new lines, dropping lines older than a month.
    // Throws talvik::Error naming the file when it cannot be written; the old file then stays.
    void sichern(Date heute);

private:
    using Schluessel = std::tuple<int, int32_t, QString>;  // days since 1970, LftNr, further person
    QString pfad_;
    int sperre_ = -1;
    QByteArray alt_;  // the file as read, one line per greeting
    QByteArray neu_;  // lines noted in this run
    std::set<Schluessel> gesendet_;
};

}  // namespace talvik::natalis
