/*
 * Opens the suite's settings store afresh on each call and reads the master password, or its
 * default.
 */
#include "platform/settings/amplex.h"

namespace talvik::amplex {

QString masterPassword() {
    const SettingsStore store(QString::fromLatin1(kOrganization), QString::fromLatin1(kApplication));
    return store.value(kTabellenPasswort);
}

}  // namespace talvik::amplex
