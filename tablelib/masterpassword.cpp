#include "tablelib/masterpassword.h"

#include "platform/settings/amplex.h"

namespace talvik::tabsmith {

std::u16string masterPassword() {
    return amplex::masterPassword().toStdU16String();
}

}  // namespace talvik::tabsmith
