#pragma once
// Checks a Paradox table's files against each other: the header, the block chain, the record
// count, the primary and secondary index trees against the data, the blob references.

#include <string>
#include <vector>

namespace talvik::paradox {

// The first fault found in the table at dbPath, as one line; empty when the table is sound.
// 'passwords' open a protected table (none matching throws, like reading it); 'display' names the
// table in the text.
std::string checkTable(const std::string& dbPath, const std::vector<std::string>& passwords,
                       const std::string& display);

}  // namespace talvik::paradox
