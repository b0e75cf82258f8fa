#pragma once

#include <string>

namespace talvik::tabsmith {

// The suite's master password for protected tables, from the suite's settings (its default when
// unset). Read afresh on every call, as the exports keep nothing between calls.
std::u16string masterPassword();

// Whether password can be a table's master password: 1 to 31 characters, all of Windows-1252.
bool usablePassword(const char16_t* password);

}  // namespace talvik::tabsmith
