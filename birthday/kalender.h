#pragma once
// The coming birthdays as an iCalendar file (RFC 5545), for the office's calendar programs: one
// all-day event per anniversary in the window, "Name, Vorname: N. Geburtstag", UTF-8, CRLF lines
// folded at 75 octets. Each event is one anniversary with its age, so none repeats (a yearly rule
// would carry the age into the following years); its UID names the person and the year, so the
// same birthday keeps its UID in every feed written before it.

#include <QByteArray>
#include <QDateTime>
#include <vector>

#include "birthday/geburtstage.h"

namespace talvik::natalis {

// `erstellt` is the feed's time stamp (DTSTAMP of every event).
QByteArray kalender(const std::vector<Geburtstag>& geburtstage, const QDateTime& erstellt);

}  // namespace talvik::natalis
