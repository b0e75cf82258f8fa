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

std::vector<Zustellung> grussPass(GebDatenbank& daten, Date heute, const Einstellungen& einstellungen) {
    std::vector<Zustellung> out;
    std::vector<Gruss> heutige =
        daten.durchlauf([&](Table& adressen, Table& weitere) { return gruesse(adressen, weitere, heute); });
    for (Gruss& g : heutige) {
        TAlarm Alarm(einstellungen.smsSpool, einstellungen.smsLand);
        Alarm.Nummer = g.nummer;
        Alarm.Caption = QStringLiteral("Geburtstag");
        Alarm.Meldung = einstellungen.smsText;
        // The two further texts and the second string stay empty, as a new box has them.
        QString datei = Alarm.Show();
        out.push_back({std::move(g), std::move(datei)});
    }
    return out;
}

QString abgewiesenMeldung(const Zustellung& z) {
    return QStringLiteral("keine SMS an %1: „%2“ ist keine gültige Mobilnummer")
        .arg(z.gruss.person, z.gruss.nummer);
}

}  // namespace talvik::natalis
