#pragma once
// Independent readers of Paradox tables for the tests: pxlib (C library) and paradox.js (node),
// plus a scratch directory that removes itself.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dbtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A record as text per field name; nullopt for blank.
using Row = std::map<std::string, std::optional<std::string>>;

// Reads every record with pxlib, values as text: integers in decimal, doubles with %.17g,
// alpha as stored bytes. Throws std::runtime_error when pxlib refuses the file.
std::vector<Row> readWithPxlib(const std::string& path);

// pxlib reads the primary index and attaches it to the table; throws when it refuses either step.
void checkPrimaryIndexWithPxlib(const std::string& dbPath, const std::string& pxPath);

// Reads the records with paradox.js. Returns nullopt when node or the package is not installed.
std::optional<std::vector<Row>> readWithParadoxJs(const std::string& path);

std::vector<uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Little-endian fields of a file read with readFile, bounds-checked.
uint16_t le16(const std::vector<uint8_t>& b, size_t at);
uint32_t le32(const std::vector<uint8_t>& b, size_t at);

// The text of the project error that f throws, or "" when it throws none.
std::string errorOf(const std::function<void()>& f);

}  // namespace dbtest
