#include "tablelib/masterpassword.h"

#include "platform/settings/amplex.h"

namespace talvik::tabsmith {

std::u16string masterPassword() {
    const SettingsStore store(QString::fromLatin1(amplex::kOrganization),
                              QString::fromLatin1(amplex::kApplication));
    const QString password = store.value(amplex::kTabellenPasswort);
    return std::u16string(reinterpret_cast<const char16_t*>(password.utf16()),
                          static_cast<std::size_t>(password.size()));
}

}  // namespace talvik::tabsmith
