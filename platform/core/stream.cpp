/*
 * Implements byte streams over memory and over POSIX file descriptors, plus two file helpers.
 * TStream supplies Size, ReadBuffer and WriteBuffer on top of each subclass's Read, Write and
 * Seek, and the Buffer forms turn a short transfer into an Error. TMemoryStream keeps its bytes in
 * a vector that grows by doubling and is advised into huge pages. TFileStream owns a descriptor
 * and retries interrupted calls. replaceFile writes through a TFileStream into a temporary file
 * beside the target and renames it over the target only after the data are written and synced;
 * readWholeFile reads a file in one call.
 */
#include "platform/core/stream.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/core/error.h"

namespace talvik {

namespace {

// ENOENT becomes NotFound and any other errno becomes Io. The message carries the action, the path
// and the system's own text.
[[noreturn]] void throwFileError(const std::string& what, const std::string& path, int err) {
    Error::Kind kind = err == ENOENT ? Error::Kind::NotFound : Error::Kind::Io;
    throw Error(kind, what + " " + path + ": " + std::strerror(err));
}

// A target past the end is allowed; only a negative one throws. Seek(-10, End) on 4 bytes gives -6
// and fails.
int64_t resolveSeek(int64_t offset, SeekOrigin origin, int64_t current, int64_t size) {
    int64_t base = origin == SeekOrigin::Beginning ? 0 : origin == SeekOrigin::Current ? current : size;
    int64_t target = base + offset;
    if (target < 0) throw Error(Error::Kind::Invalid, "Ungültige Stream-Position");
    return target;
}

// Asks the kernel to back the 2 MiB-aligned part of a large buffer with huge pages before it is
// first touched: filling a report of tens of megabytes then takes one page fault per 2 MiB instead
// of one per 4 KiB, which on virtual machines is most of the time a report takes to load. Only
// advice: where the kernel does not follow it, nothing changes.
void adviseHugePages(void* buffer, size_t size) {
    if (buffer == nullptr) return;
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    // Rounds the start up and the end down to 2 MiB. A buffer at 0x1F0000 of 8 MiB gives 0x200000
    // to 0x800000, so 6 MiB are advised; a buffer under 2 MiB usually yields no range at all.
    const auto start = (reinterpret_cast<uintptr_t>(buffer) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<uintptr_t>(buffer) + size) & ~(kHuge - 1);
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace

int64_t TStream::Size() {
    int64_t position = Position();
    // Finds the size by seeking to the end, then restores the old position, so it works only on a
    // seekable stream.
    int64_t size = Seek(0, SeekOrigin::End);
    SetPosition(position);
    return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
    // A short read means the data ended before the format said, hence Corrupt. A zero count never
    // calls Read.
    if (count != 0 && Read(buffer, count) != count) throw Error(Error::Kind::Corrupt, "Stream-Lesefehler");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw Error(Error::Kind::Io, "Stream-Schreibfehler");
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    // pos_ may lie past the end after a Seek; then nothing is available and 0 is returned.
    int64_t available = std::max<int64_t>(0, static_cast<int64_t>(data_.size()) - pos_);
    int64_t n = std::clamp<int64_t>(count, 0, available);
    if (n > 0) std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // Writing after a Seek beyond the end grows the vector, and resize zero-fills the gap.
    size_t end = static_cast<size_t>(pos_ + count);
    if (end > data_.size()) {
        // Amortised doubling: a page store appends many small records.
        if (end > data_.capacity()) Reserve(std::max(end, data_.capacity() * 2));
        data_.resize(end);
    }
    std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
    pos_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
    pos_ = resolveSeek(offset, origin, pos_, static_cast<int64_t>(data_.size()));
    return pos_;
}

void TMemoryStream::SetSize(int64_t size) {
    // A negative size becomes 0, and the position is pulled back inside the shortened data.
    const auto n = static_cast<size_t>(std::max<int64_t>(0, size));
    Reserve(n);
    data_.resize(n);
    pos_ = std::min<int64_t>(pos_, static_cast<int64_t>(data_.size()));
}

// Grows the buffer to hold at least capacity bytes before they are written, so that the new
// memory can be advised while no page of it is touched yet (the content moves into it whole).
void TMemoryStream::Reserve(size_t capacity) {
    if (capacity <= data_.capacity()) return;
    std::vector<uint8_t> grown;
    grown.reserve(capacity);
    // The advice is given on the fresh, untouched allocation; only then does assign copy the old
    // bytes in.
    adviseHugePages(grown.data(), grown.capacity());
    grown.assign(data_.begin(), data_.end());
    data_ = std::move(grown);
}

void TMemoryStream::Clear() {
    data_.clear();
    pos_ = 0;
}

TFileStream::TFileStream(const std::string& path, Mode mode) : path_(path) {
    int flags = O_CLOEXEC;
    switch (mode) {
        case Mode::OpenRead:
            flags |= O_RDONLY;
            break;
        case Mode::OpenReadWrite:
            flags |= O_RDWR;
            break;
        case Mode::Create:
            flags |= O_RDWR | O_CREAT | O_TRUNC;
            break;
    }
    // The mode 0644 takes effect only when O_CREAT creates a file, and the process umask still
    // applies.
    fd_ = ::open(path.c_str(), flags, 0644);
    if (fd_ < 0)
        throwFileError(
            mode == Mode::Create ? "Datei kann nicht erstellt werden:" : "Datei kann nicht geöffnet werden:",
            path, errno);
    struct stat st {};
    // Opening a directory read-only succeeds, so fstat catches that case, and the descriptor is
    // closed before EISDIR is thrown.
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throwFileError("Datei kann nicht geöffnet werden:", path, EISDIR);
    }
}

// Takes ownership of an already open descriptor; the destructor closes it.
TFileStream::TFileStream(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    int64_t done = 0;
    auto* out = static_cast<char*>(buffer);
    // Loops over partial reads and retries on EINTR. End of file stops the loop early, and the
    // shorter count is returned.
    while (done < count) {
        ssize_t n = ::read(fd_, out + done, static_cast<size_t>(count - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throwFileError("Lesefehler in", path_, errno);
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    int64_t done = 0;
    const auto* in = static_cast<const char*>(buffer);
    // Loops over partial writes, so a successful return always equals count.
    while (done < count) {
        ssize_t n = ::write(fd_, in + done, static_cast<size_t>(count - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throwFileError("Schreibfehler in", path_, errno);
        }
        done += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
    int whence = origin == SeekOrigin::Beginning ? SEEK_SET
                 : origin == SeekOrigin::Current ? SEEK_CUR
                                                 : SEEK_END;
    off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (r < 0) {
        // EINVAL, for instance a target before the start, is reported as Invalid, like the memory
        // stream's check.
        if (errno == EINVAL) throw Error(Error::Kind::Invalid, "Ungültige Stream-Position");
        throwFileError("Positionierfehler in", path_, errno);
    }
    return r;
}

void TFileStream::Flush() {
    // Nothing is buffered in this class, so Flush is fsync: the data reach the disk before it
    // returns.
    if (::fsync(fd_) != 0) throwFileError("Schreibfehler in", path_, errno);
}

void replaceFile(const std::string& path, const std::function<void(TStream&)>& write) {
    struct stat old {};
    mode_t mode;
    // An existing file keeps its permission bits. A new one gets 0644 less the umask, which umask
    // reports only by being set, hence the second call that restores it.
    if (::stat(path.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) throwFileError("Datei kann nicht erstellt werden:", path, EISDIR);
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0644 & ~mask;
    }
    std::string temp = path + ".XXXXXX";
    // The temporary name sits in the target's folder, so the rename below stays within one file
    // system.
    int fd = ::mkstemp(temp.data());
    if (fd < 0) throwFileError("Datei kann nicht erstellt werden:", path, errno);
    // Any failure from here to the sync removes the temporary file and rethrows, leaving the
    // target untouched.
    try {
        TFileStream file(fd, temp);
        write(file);
        // mkstemp creates the file with owner-only rights, so the chosen mode is applied before
        // the data are synced.
        if (::fchmod(fd, mode) != 0) throwFileError("Datei kann nicht erstellt werden:", path, errno);
        file.Flush();
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    // file's scope has ended and its descriptor is closed; rename then puts the complete file in
    // place of the old one.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        throwFileError("Datei kann nicht erstellt werden:", path, err);
    }
}

std::vector<uint8_t> readWholeFile(const std::string& path) {
    TFileStream file(path, TFileStream::Mode::OpenRead);
    int64_t size = file.Size();
    // If the file shrinks between Size and the read, ReadBuffer throws Corrupt.
    std::vector<uint8_t> data(static_cast<size_t>(size));
    file.ReadBuffer(data.data(), size);
    return data;
}

}  // namespace talvik
