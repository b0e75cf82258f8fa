#pragma once
// The production index (.MDX) as dBase tables carry it here: one tag on a character field, the
// table's primary key.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace talvik::dbase {

// The index file of base's table with one tag tagName over expression, keyed by keys (key text,
// record number) in key order, each key keyLength bytes.
std::vector<uint8_t> buildMdx(const std::string& base, const std::string& tagName,
                              const std::string& expression, int keyLength,
                              const std::vector<std::pair<std::string, uint32_t>>& keys);

// Name of the first tag and its expression, when the file is an index we can read.
bool readMdxTag(const std::vector<uint8_t>& f, std::string& name, std::string& expression);

}  // namespace talvik::dbase
