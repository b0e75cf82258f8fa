#pragma once
// Replacing a table's files safely: every new file is written and flushed under a hidden name
// first and renamed over the old one only when all are complete (recovery.h finishes or takes
// back a replacement that a crash cut short).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace talvik {

// Files by name in a directory, with their whole content.
using FileList = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Writes each file under a temporary name, flushes it, then renames them over the old ones (the
// first file last); removes those of 'oldCompanions' that were not written. When a rename fails,
// the files already replaced get their old content back and new ones are removed again.
void replaceFiles(const std::string& dir, const FileList& files,
                  const std::vector<std::string>& oldCompanions);

// A file written completely under a temporary name, waiting to take its name.
struct PreparedFile {
    std::string name;       // the name it is to have in the directory
    std::string temporary;  // its path now
};
// The second half of replaceFiles, for files written elsewhere (streamed, say): renames them the
// same way and takes their temporary files away again when that fails.
void replacePrepared(const std::string& dir, const std::vector<PreparedFile>& files,
                     const std::vector<std::string>& oldCompanions);

// A new empty file beside dir/name under a hidden name that no other writer uses
// (.NAME.PID-SALT-N plus 'suffix'), with the permissions of the file it will replace; returns its
// descriptor and sets 'path'.
int openTemporary(const std::string& dir, const std::string& name, std::string& path,
                  const char* suffix = ".tmp");
// Flushes and closes a file from openTemporary; removes it and throws when that fails.
void finishTemporary(int fd, const std::string& path, const std::string& target);

}  // namespace talvik
