#include "tablelib/masterpassword.h"

#include "platform/settings/amplex.h"

namespace talvik::tabsmith {

std::u16string masterPassword() {
    const QString password = amplex::masterPassword();
    return std::u16string(reinterpret_cast<const char16_t*>(password.utf16()),
                          static_cast<std::size_t>(password.size()));
}

}  // namespace talvik::tabsmith
