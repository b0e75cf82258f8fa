#pragma once
// The Paradox and dBase fuzz targets read tables of several files (.DB with .PX, .MB, .X*/.Y*;
// .DBF with .DBT, .MDX). One fuzz input holds them all, one after the other:
//   u8 name length, name, u32 little-endian data length, data
// Names are plain file names (letters, digits, '.', '_', '-'); anything else ends the list, so an
// input never writes outside its folder. tests/fuzz/pack.py makes such inputs from real tables.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace talvik::fuzz {

inline bool plainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
    return true;
}

// Writes the files of data into folder; the names of the files written, in input order.
inline std::vector<std::string> unpack(const uint8_t* data, size_t size, const std::string& folder) {
    std::vector<std::string> names;
    size_t at = 0;
    while (names.size() < 16 && at < size) {
        const size_t nameLength = data[at++];
        if (size - at < nameLength + 4) break;
        std::string name(reinterpret_cast<const char*>(data + at), nameLength);
        at += nameLength;
        uint32_t length;
        std::memcpy(&length, data + at, 4);
        at += 4;
        if (!plainName(name)) break;
        const size_t n = std::min<size_t>(length, size - at);
        std::ofstream(folder + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data + at), std::streamsize(n));
        at += n;
        names.push_back(name);
    }
    return names;
}

}  // namespace talvik::fuzz
