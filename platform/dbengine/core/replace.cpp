#include "platform/dbengine/core/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <set>

#include "platform/core/error.h"
#include "platform/core/stream.h"
#include "platform/dbengine/core/recovery.h"
#include "platform/dbengine/crashpoint.h"
#include "platform/dbengine/filenames.h"

// Files that replace a table's files only once they are complete: fresh hidden names beside the
// table, the old files kept under a second name until every rename is done.

namespace talvik {

using dbfiles::crashPoint;

namespace {

using Bytes = std::vector<uint8_t>;

// A hidden name beside dir/name that no other save, of this process or another, uses.
std::string freshName(const std::string& dir, const std::string& name, const char* suffix) {
    static std::atomic<unsigned> counter{0};
    static const unsigned long salt = std::random_device{}();
    return dir + "/." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(salt) + "-" +
           std::to_string(counter++) + suffix;
}

}  // namespace

int openTemporary(const std::string& dir, const std::string& name, std::string& path, const char* suffix) {
    const std::string target = dir + "/" + name;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        path = freshName(dir, name, suffix);
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && (errno != EEXIST || attempt >= 100))
            throw Error(Error::Kind::Io, "cannot write " + target + ": " + std::strerror(errno));
    }
    // A replaced file keeps the permissions someone gave it.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(path.c_str());
        throw Error(Error::Kind::Io, "cannot write " + target + ": " + std::strerror(err));
    }
    return fd;
}

void finishTemporary(int fd, const std::string& path, const std::string& target) {
    // The descriptor must be closed even when the flush fails, and the first failure is the one
    // worth reporting.
    int err = ::fsync(fd) != 0 ? errno : 0;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlink(path.c_str());
        throw Error(Error::Kind::Io, "cannot write " + target + ": " + std::strerror(err));
    }
    crashPoint("temporary");
}

namespace {

// Writes 'data' to a new file of its own beside dir/name, flushed, and returns its path. The name
// is fresh for every call, so writers that save the same table at once never share a file; the
// file is created with O_EXCL so that the umask applies without being changed for the process.
std::string writeTemporary(const std::string& dir, const std::string& name, const Bytes& data) {
    const std::string target = dir + "/" + name;
    std::string path;
    const int fd = openTemporary(dir, name, path);
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(path.c_str());
        throw Error(Error::Kind::Io, "cannot write " + target + ": " + std::strerror(err));
    };
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errno);
        if (n == 0) fail(EIO);
        done += static_cast<size_t>(n);
    }
    finishTemporary(fd, path, target);
    return path;
}

// A second name for dir/name, fresh like a temporary file's, under which the file survives its
// replacement until the replacement is complete. A hard link costs nothing; where the file
// system has none, a copy does.
std::string keepCopy(const std::string& dir, const std::string& name) {
    const std::string target = dir + "/" + name;
    for (int attempt = 0;; ++attempt) {
        std::string path = freshName(dir, name, ".old");
        if (::link(target.c_str(), path.c_str()) == 0) {
            crashPoint("link");
            return path;
        }
        int err = errno;
        if (err == EEXIST && attempt < 100) continue;
        if (err == EPERM || err == EXDEV || err == EMLINK || err == ENOSYS || err == EOPNOTSUPP)
            return writeTemporary(dir, name, talvik::readWholeFile(target));
        throw Error(Error::Kind::Io, "cannot keep the previous " + target + ": " + std::strerror(err));
    }
}

}  // namespace

void replaceFiles(const std::string& dir, const FileList& files,
                  const std::vector<std::string>& oldCompanions) {
    std::vector<PreparedFile> prepared;
    try {
        for (const auto& [name, bytes] : files) prepared.push_back({name, writeTemporary(dir, name, bytes)});
    } catch (...) {
        for (const PreparedFile& p : prepared) ::unlink(p.temporary.c_str());
        throw;
    }
    replacePrepared(dir, prepared, oldCompanions);
}

void replacePrepared(const std::string& dir, const std::vector<PreparedFile>& files,
                     const std::vector<std::string>& oldCompanions) {
    // Everything is built; now replace the files, each one complete before it takes the name.
    // The old files stay reachable under names of their own until every rename has gone
    // through, so that a failure midway puts the whole old table back instead of leaving a mix
    // of old and new files (say a protected .MB beside an unprotected .DB).
    const size_t n = files.size();
    std::vector<std::string> temps, backups(n);
    for (const PreparedFile& f : files) temps.push_back(f.temporary);
    std::vector<bool> moved(n, false);
    auto target = [&](size_t k) { return dir + "/" + files[k].name; };
    // Undoes what was done; returns what could not be undone, for the error text. The old files
    // go back first: should the program end midway, the next open finds every file old, or new
    // with its old one beside it, and takes the save back.
    auto undo = [&]() -> std::string {
        std::string left;
        for (size_t k = 0; k < n; ++k) {
            if (!moved[k]) continue;
            if (backups[k].empty()) {
                ::unlink(target(k).c_str());
            } else if (::rename(backups[k].c_str(), target(k).c_str()) != 0) {
                left += "; the previous " + files[k].name + " is kept as " + backups[k];
            }
        }
        for (size_t k = 0; k < n; ++k) {
            if (moved[k]) continue;
            if (k < temps.size()) ::unlink(temps[k].c_str());
            if (!backups[k].empty()) ::unlink(backups[k].c_str());
        }
        return left;
    };
    // Renamed in this order: the main file goes last so that it never appears next to
    // companions of an older state.
    auto order = [&](size_t i) { return (i + 1) % n; };
    std::string manifest;
    try {
        for (size_t k = 0; k < n; ++k) {
            struct stat st {};
            if (::lstat(target(k).c_str(), &st) == 0) backups[k] = keepCopy(dir, files[k].name);
        }
        // From here on a crash leaves a save that the next open finishes: every new file is
        // complete, and the manifest says which they are.
        if (n > 0) {
            std::vector<SaveStep> steps;
            for (size_t i = 0; i < n; ++i)
                steps.push_back({target(order(i)), temps[order(i)], backups[order(i)]});
            std::vector<std::string> drops;
            for (const std::string& c : oldCompanions)
                if (std::none_of(files.begin(), files.end(),
                                 [&](const PreparedFile& f) { return f.name == c; }))
                    drops.push_back(dir + "/" + c);
            manifest = writeSaveManifest(dir, files[0].name, steps, drops);
        }
    } catch (...) {
        undo();
        throw;
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t k = order(i);
        crashPoint("rename");
        if (::rename(temps[k].c_str(), target(k).c_str()) != 0) {
            int err = errno;
            std::string left = undo();
            ::unlink(manifest.c_str());
            throw Error(Error::Kind::Io, "cannot replace " + target(k) + ": " + std::strerror(err) + left);
        }
        moved[k] = true;
        crashPoint("rename");
    }
    dbfiles::syncDirectory(dir);
    if (n > 0) dropJournals(dir, files[0].name);
    std::set<std::string> written;
    for (size_t k = 0; k < n; ++k) written.insert(files[k].name);
    for (const std::string& c : oldCompanions)
        if (!written.count(c)) {
            ::unlink((dir + "/" + c).c_str());
            crashPoint("unlink");
        }
    for (size_t k = 0; k < n; ++k)
        if (!backups[k].empty()) {
            ::unlink(backups[k].c_str());
            crashPoint("unlink");
        }
    if (!manifest.empty()) ::unlink(manifest.c_str());
}

}  // namespace talvik
