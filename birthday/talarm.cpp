/*
 * Show converts Nummer with the stored country code and, only when that succeeds, writes Meldung
 * to the spool folder; otherwise it returns an empty path.
 */
#include "birthday/talarm.h"

#include "birthday/smsspool.h"

namespace talvik::natalis {

TAlarm::TAlarm(QString spoolOrdner, QString landesvorwahl)
    : spoolOrdner_(std::move(spoolOrdner)), landesvorwahl_(std::move(landesvorwahl)) {}

QString TAlarm::Show() {
    const auto nummer = internationaleNummer(Nummer, landesvorwahl_);
    if (!nummer) return {};
    return inSpoolLegen(spoolOrdner_, *nummer, Meldung);
}

}  // namespace talvik::natalis
