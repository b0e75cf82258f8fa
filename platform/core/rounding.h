#pragma once
// Page geometry is rounded the way the report pack measures pages: to the nearest integer, halves
// to the even neighbour. Values beyond int saturate, so a damaged size cannot wrap around.

#include <cmath>
#include <limits>

namespace talvik {

inline int roundHalfEven(long double value) {
    // nearbyint follows the current rounding mode; the default is to nearest, halves to even.
    const long double r = std::nearbyint(value);
    if (!(r > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (!(r < std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

}  // namespace talvik
