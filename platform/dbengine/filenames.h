#pragma once
// Small file helpers the Paradox and dBase drivers and the table component share. Table files are
// found without regard to case, so names are compared in upper case (ASCII, as the drivers write
// them).

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace talvik::dbfiles {

std::string upperAscii(std::string s);
// "Adressen.DB" gives "Adressen"; a name without a dot is its own base.
std::string baseName(const std::string& fileName);
// "Adressen.DB" gives "DB"; a dot in a folder name does not count.
std::string extensionOf(const std::string& name);

// A path split at its last '/': the folder ("." when there is none) and the file name.
struct PathParts {
    std::string dir, name;
};
PathParts splitPath(const std::string& path);

// The file in 'dir' named 'name': the exact name first, then the first match without regard to
// case; empty when there is none.
std::string findFile(const std::string& dir, const std::string& name);

// Reads a file, or only its first `limit` bytes; false when it cannot be opened.
bool readFile(const std::string& path, std::vector<uint8_t>& out, size_t limit = SIZE_MAX);

// Reads n bytes at 'at'; false when the file ends before them or cannot be read.
bool readAt(int fd, uint8_t* out, size_t n, off_t at);

// Writes all 'size' bytes at 'offset' of 'fd', retrying interrupted and short writes; throws an
// Io error that names 'path'. Each write is a crash point.
void writeAt(int fd, const uint8_t* data, size_t size, off_t offset, const std::string& path);

// Makes the folder's entries durable: the renames and removals just done in it.
void syncDirectory(const std::string& dir);

// The files in `dir` whose base name matches `tableFileName`'s (without regard to case) and whose
// upper-case extension `isCompanion` accepts, sorted by name.
std::vector<std::string> filesOfTable(const std::string& dir, const std::string& tableFileName,
                                      const std::function<bool(const std::string&)>& isCompanion);

[[noreturn]] void corrupt(const std::string& display, const std::string& what);

}  // namespace talvik::dbfiles
