/*
 * Finds, reads and writes table files with POSIX calls. Names are matched without regard to case
 * by comparing ASCII upper-case copies. The read and write loops retry on EINTR and on short
 * transfers. Write failures and damaged tables are thrown as Error, and each finished write passes
 * a crash point.
 */
#include "platform/dbengine/filenames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/core/error.h"
#include "platform/dbengine/crashpoint.h"

namespace talvik::dbfiles {

// Only 'a' to 'z' change; every other byte, including non-ASCII bytes, is kept as it is.
std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

std::string baseName(const std::string& fileName) {
    // Only the last dot splits, so "a.b.DB" gives "a.b" and ".DB" gives an empty base.
    size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

std::string extensionOf(const std::string& name) {
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    // "dir.x/file" has its dot before the slash, so it has no extension; a trailing dot also gives
    // an empty one.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return name.substr(dot + 1);
}

PathParts splitPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    // "/x" gives "/" and "x", while "a/" gives "a" and an empty name.
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool readFile(const std::string& path, std::vector<uint8_t>& out, size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    // Reading stops at the size fstat reported or at limit, whichever is less.
    out.resize(std::min(static_cast<size_t>(st.st_size), limit));
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // End of file or any error other than EINTR ends the loop; resize(done) then keeps only
        // what was read, and the result is still true.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(done);
    return true;
}

bool readAt(int fd, uint8_t* out, size_t n, off_t at) {
    size_t got = 0;
    while (got < n) {
        // pread takes an explicit offset, so the descriptor's file position never moves.
        ssize_t r = ::pread(fd, out + got, n - got, at + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// Failures to open or sync are ignored.
void syncDirectory(const std::string& dir) {
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

std::vector<std::string> filesOfTable(const std::string& dir, const std::string& tableFileName,
                                      const std::function<bool(const std::string&)>& isCompanion) {
    std::vector<std::string> out;
    // Both sides are upper-cased, so "ADRESSEN.px" matches "Adressen.DB", and isCompanion gets
    // "PX".
    const std::string base = upperAscii(baseName(tableFileName));
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (upperAscii(baseName(name)) == base && isCompanion(upperAscii(extensionOf(name))))
            out.push_back(name);
    }
    ::closedir(d);
    // Sorting makes the result independent of readdir order.
    std::sort(out.begin(), out.end());
    return out;
}

void writeAt(int fd, const uint8_t* data, size_t size, off_t offset, const std::string& path) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 sets no errno, so EIO is reported instead.
        if (n <= 0)
            throw Error(Error::Kind::Io, "cannot write " + path + ": " + std::strerror(n < 0 ? errno : EIO));
        done += static_cast<size_t>(n);
    }
    // The crash point is reached only after every byte has been written.
    crashPoint("pwrite");
}

void corrupt(const std::string& display, const std::string& what) {
    throw Error(Error::Kind::Corrupt, "Table " + display + " is damaged: " + what);
}

namespace {
bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string findFile(const std::string& dir, const std::string& name) {
    // The exact name is tried first and only counts when stat shows a regular file.
    if (fileExists(dir + "/" + name)) return name;
    const std::string wanted = upperAscii(name);
    std::string found;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (upperAscii(e->d_name) == wanted) {
                found = e->d_name;
                break;
            }
        }
        ::closedir(d);
    }
    return found;
}

}  // namespace talvik::dbfiles
