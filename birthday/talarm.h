#pragma once
// The alarm box that carries one greeting: the greeting pass fills it in and calls Show, which
// hands the greeting to the SMS gateway's spool folder before it returns, since the box is
// destroyed right after. It shows nothing itself; the caller tells the user what was sent.

#include <QString>

namespace talvik::natalis {

class TAlarm {
public:
    // Where Show delivers: the gateway's outgoing folder and the country code of national numbers.
    TAlarm(QString spoolOrdner, QString landesvorwahl);

    QString Caption;  // "Geburtstag"
    QString Meldung;  // the message text: the greeting
    QString Text1;    // two further text controls, left empty by the greeting pass
    QString Text2;
    QString Nummer;  // the recipient number as the tables hold it
    QString Zweit;   // a second string, left empty by the greeting pass

    // Writes the greeting into the spool folder and returns the new file's path, or an empty string
    // when Nummer cannot be made an international number (nothing is written then). Throws
    // talvik::Error when the folder is missing or cannot be written.
    QString Show();

private:
    QString spoolOrdner_;
    QString landesvorwahl_;
};

}  // namespace talvik::natalis
