#pragma once
// The settings of the suite's key Talvik/AMPLEX, declared once with their defaults.

#include "platform/settings/settings.h"

namespace talvik::amplex {

inline constexpr const char* kOrganization = "Talvik";
inline constexpr const char* kApplication = "AMPLEX";

// The master password that protects the suite's tables. Its default is the password the suite's
// tables have always carried; a site may set its own. Never log or show it.
inline constexpr Setting<const char*> kTabellenPasswort{"TABELLENPASSWORT", "QuintMarlow"};
// kTabellenPasswort as the key holds it now: read afresh on every call, so that a changed setting
// counts at once.
QString masterPassword();
// The password the first employee of a new employee table starts with (its default is the one
// the suite has always given); a site may set its own. Never log or show it.
inline constexpr Setting<const char*> kMitarbeiterPasswort{"MITARBEITERPASSWORT", "PRUX"};

// The birthday monitor's values.
// Data directory, ending in a path separator; empty means the program's own "daten" folder.
inline constexpr Setting<const char*> kDaten{"DATEN", ""};
// Length of the birthday window in days, today included.
inline constexpr Setting<int> kGebtage{"GEBTAGE", 7};
// Seconds the list stays on screen.
inline constexpr Setting<int> kDauer{"DAUER", 15};
// Text of the SMS greeting.
inline constexpr Setting<const char*> kSmsText{"SMSTEXT", "Herzlichen Glückwunsch zu Ihrem Jahrestage"};
// Outgoing spool folder of the SMS gateway (SMS Server Tools 3) that greetings are handed to.
inline constexpr Setting<const char*> kSmsSpool{"SMSSPOOL", "/var/spool/sms/outgoing"};
// Country code put in front of national numbers (a leading single 0 dropped).
inline constexpr Setting<const char*> kSmsLand{"SMSLAND", "49"};

}  // namespace talvik::amplex
