#include "birthday/kalender.h"

namespace talvik::natalis {

namespace {

QByteArray datumsWert(Date d) {
    return QByteArray::number(int(d.year())).rightJustified(4, '0') +
           QByteArray::number(unsigned(d.month())).rightJustified(2, '0') +
           QByteArray::number(unsigned(d.day())).rightJustified(2, '0');
}

// A TEXT value: backslash, semicolon, comma and line breaks escaped.
QByteArray text(const QString& s) {
    QByteArray out;
    for (const char c : s.toUtf8()) {
        if (c == '\\' || c == ';' || c == ',') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c != '\r') {
            out += c;
        }
    }
    return out;
}

// One content line, folded so that no line is longer than 75 octets and no UTF-8 character is cut.
void zeile(QByteArray& out, const QByteArray& inhalt) {
    qsizetype laenge = 0;
    for (qsizetype i = 0; i < inhalt.size();) {
        qsizetype n = 1;
        while (i + n < inhalt.size() && (uchar(inhalt[i + n]) & 0xC0) == 0x80) ++n;
        if (laenge + n > 75) {
            out += "\r\n ";
            laenge = 1;
        }
        out += inhalt.mid(i, n);
        laenge += n;
        i += n;
    }
    out += "\r\n";
}

// Letters, digits and ._~ stay; everything else of a name is written as %XX of its UTF-8 bytes, so
// that the UID is plain ASCII and two names never share one.
QByteArray uidTeil(const QString& s) {
    return s.toUtf8().toPercentEncoding({}, "-");
}

}  // namespace

QByteArray kalender(const std::vector<Geburtstag>& geburtstage, const QDateTime& erstellt) {
    QByteArray out;
    const QByteArray stempel = erstellt.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
    zeile(out, "BEGIN:VCALENDAR");
    zeile(out, "VERSION:2.0");
    zeile(out, "PRODID:-//Talvik//Natalis//DE");
    zeile(out, "CALSCALE:GREGORIAN");
    zeile(out, "METHOD:PUBLISH");
    zeile(out, "X-WR-CALNAME:Geburtstage");
    for (const Geburtstag& g : geburtstage) {
        const Date tag = g.jahrestag.datum;
        const Date folgetag{std::chrono::sys_days(tag) + std::chrono::days(1)};
        QByteArray uid = "natalis-" + QByteArray::number(g.person.lftNr);
        if (!g.person.weitere.isEmpty()) uid += "-" + uidTeil(g.person.weitere);
        uid += "-" + QByteArray::number(int(tag.year())) + "@talvik";
        zeile(out, "BEGIN:VEVENT");
        zeile(out, "UID:" + uid);
        zeile(out, "DTSTAMP:" + stempel);
        zeile(out, "DTSTART;VALUE=DATE:" + datumsWert(tag));
        zeile(out, "DTEND;VALUE=DATE:" + datumsWert(folgetag));
        zeile(out, "SUMMARY:" + text(g.name + QStringLiteral(": %1. Geburtstag").arg(g.jahrestag.alter)));
        zeile(out, "CATEGORIES:Geburtstag");
        zeile(out, "TRANSP:TRANSPARENT");
        zeile(out, "END:VEVENT");
    }
    zeile(out, "END:VCALENDAR");
    return out;
}

}  // namespace talvik::natalis
