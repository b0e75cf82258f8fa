#pragma once

#include <string>

namespace talvik::tabsmith {

// The suite's master password for protected tables, from the suite's settings (its default when
// unset). Read afresh on every call, as the exports keep nothing between calls.
std::u16string masterPassword();

}  // namespace talvik::tabsmith
