#pragma once
// The file formats we read (report files, metafiles, bitmaps) are little-endian, as every machine
// we build for is; a copy through memcpy reads a value at any alignment.

#include <cstdint>
#include <cstring>

namespace talvik {

template <typename T>
T readLE(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace talvik
