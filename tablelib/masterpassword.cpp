/*
 * Reads the master password from the suite's settings and checks a candidate's Windows-1252 length
 * against what a Paradox table holds.
 */
#include "tablelib/masterpassword.h"

#include "platform/settings/amplex.h"
#include "tablelib/text.h"

namespace talvik::tabsmith {

namespace {

// Longest master password a Paradox table holds.
constexpr std::size_t kMaxPasswordLength = 31;

}  // namespace

std::u16string masterPassword() {
    return amplex::masterPassword().toStdU16String();
}

bool usablePassword(const char16_t* password) {
    const std::optional<std::size_t> length = windows1252Length(password);
    // Empty fails as well; for example, 31 characters pass and 32 fail.
    return length && *length > 0 && *length <= kMaxPasswordLength;
}

}  // namespace talvik::tabsmith
