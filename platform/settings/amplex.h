#pragma once
// The settings of the suite's key Talvik/AMPLEX, declared once with their defaults.

#include "platform/settings/settings.h"

namespace talvik::amplex {

inline constexpr const char* kOrganization = "Talvik";
inline constexpr const char* kApplication = "AMPLEX";

// The master password that protects the suite's tables. Its default is the password the suite's
// tables have always carried; a site may set its own. Never log or show it.
inline const Setting<QString> kTabellenPasswort{"TABELLENPASSWORT", QStringLiteral("QuintMarlow")};

}  // namespace talvik::amplex
