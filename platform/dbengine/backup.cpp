#include "platform/dbengine/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/core/error.h"
#include "platform/dbengine/table.h"

namespace talvik {

namespace {

std::string stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A second name for the file's contents. A hard link costs nothing and survives the create's
// rename of the new file into place; where the file system has no links, a copy does the same.
void keep(const std::string& original, const std::string& backup) {
    if (::link(original.c_str(), backup.c_str()) == 0) return;
    std::error_code ec;
    if (!std::filesystem::copy_file(original, backup, ec))
        throw Error(Error::Kind::Io, "cannot keep " + original + " as " + backup + ": " + ec.message());
}

}  // namespace

TableBackup::TableBackup(const Table& table) {
    const std::vector<std::string> files = table.TableFiles();
    if (files.empty()) return;
    // Two creates within one second get backups of their own.
    std::string suffix = ".replaced-" + stamp();
    const std::string base = suffix;
    for (int n = 2;; ++n) {
        bool free = true;
        for (const std::string& f : files) free = free && !exists(f + suffix);
        if (free) break;
        suffix = base + "-" + std::to_string(n);
    }
    try {
        for (const std::string& f : files) {
            keep(f, f + suffix);
            originals_.push_back(f);
            backups_.push_back(f + suffix);
        }
    } catch (...) {
        discard();
        throw;
    }
}

void TableBackup::discard() noexcept {
    for (const std::string& b : backups_) ::unlink(b.c_str());
    originals_.clear();
    backups_.clear();
}

void TableBackup::restore(const std::vector<std::string>& created) noexcept {
    for (const std::string& c : created) ::unlink(c.c_str());
    for (std::size_t i = 0; i < backups_.size(); ++i) ::rename(backups_[i].c_str(), originals_[i].c_str());
    originals_.clear();
    backups_.clear();
}

}  // namespace talvik
