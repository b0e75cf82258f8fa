/*
 * Stores a report in a memory stream until a write makes it larger than FMemoryLimit. Then
 * MoveToFile copies all bytes to a new temporary file, and every later call goes to that file.
 * Backing picks whichever of the two exists, so Read, Seek and Truncate need no other branching.
 * Each public call holds the recursive FLock, which lets SaveToStream call SetPosition and Read
 * under the lock it already holds.
 */
#include "reportstore/qrstream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/error.h"

namespace talvik {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// An unset or empty TMPDIR falls back to /tmp. Trailing slashes are dropped but one character is
// always kept, so "/var/tmp//" becomes "/var/tmp" and "/" stays "/".
std::string tempFolder() {
    const char* dir = std::getenv("TMPDIR");
    std::string folder = dir && *dir ? dir : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

TQRStream::TQRStream(int32_t pMemoryLimit)
    : MemoryStream(std::make_unique<TMemoryStream>()), FMemoryLimit(pMemoryLimit) {}

std::unique_ptr<TQRStream> TQRStream::CreateFromFile(const std::string& Filename) {
    TFileStream file(Filename, TFileStream::Mode::OpenRead);
    int64_t size = file.Size();
    // The 1000 bytes of headroom keep the memory limit of size + 1000 within int32, and let a
    // loaded report take 1000 more bytes before it moves to a file.
    if (size > kMaxSize - 1000)
        throw Error(Error::Kind::Unsupported, "report file too large (2 GiB or more): " + Filename);
    auto stream = std::make_unique<TQRStream>(int32_t(size + 1000));
    // Sized once up front, then filled in large pieces: a 100 MB report loads at file-read speed.
    TMemoryStream& memory = *stream->MemoryStream;
    memory.SetSize(size);
    memory.SetPosition(0);
    // Chunks are at most 1 MiB; an empty file gives an empty chunk and the loop never runs.
    std::vector<uint8_t> chunk(std::min<int64_t>(size, 1 << 20));
    int64_t done = 0;
    while (done < size) {
        int64_t n = file.Read(chunk.data(), std::min<int64_t>(int64_t(chunk.size()), size - done));
        if (n <= 0) throw Error(Error::Kind::Corrupt, "Stream-Lesefehler");  // the file shrank under us
        memory.WriteBuffer(chunk.data(), n);
        done += n;
    }
    memory.SetPosition(0);
    return stream;
}

TQRStream::~TQRStream() {
    Guard guard(FLock);
    // The file is closed before it is unlinked.
    FileStream.reset();
    MemoryStream.reset();
    if (!FFilename.empty()) ::unlink(FFilename.c_str());
}

TStream& TQRStream::Backing() {
    return FileStream ? static_cast<TStream&>(*FileStream) : *MemoryStream;
}

int64_t TQRStream::Read(void* buffer, int64_t count) {
    Guard guard(FLock);
    return Backing().Read(buffer, count);
}

int64_t TQRStream::Write(const void* buffer, int64_t count) {
    Guard guard(FLock);
    // The check uses the position, not the size, so an overwrite inside the content passes while a
    // write reaching past kMaxSize, e.g. 20 bytes at 10 below it, is refused.
    if (count > 0 && Backing().Position() + count > kMaxSize)
        throw Error(Error::Kind::Unsupported, "report too large: a report stream holds less than 2 GiB");
    if (FileStream) return FileStream->Write(buffer, count);
    int64_t written = MemoryStream->Write(buffer, count);
    // The check comes after the write, so the new bytes move too; a size exactly equal to the
    // limit stays in memory.
    if (MemoryStream->Size() > int64_t(FMemoryLimit)) MoveToFile();
    return written;
}

void TQRStream::MoveToFile() {
    std::string path = tempFolder() + "/QRPXXXXXX";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    // mkostemp replaces the six X's in place, so the name needs a writable, null-terminated
    // buffer.
    int fd = ::mkostemp(name.data(), O_CLOEXEC);  // 0600, ours alone
    if (fd < 0)
        throw Error(Error::Kind::Io,
                    "Temporäre Datei kann nicht erstellt werden: " + path + ": " + std::strerror(errno));
    std::string filename(name.data());
    auto file = std::make_unique<TFileStream>(fd, filename);
    // MoveToFile runs under the lock held by Write. FileStream and FFilename are set only after
    // the copy succeeds, so after a failure the stream is still fully in memory and no temporary
    // file is left.
    try {
        const std::vector<uint8_t>& bytes = MemoryStream->Memory();
        file->WriteBuffer(bytes.data(), int64_t(bytes.size()));
    } catch (...) {
        file.reset();
        ::unlink(filename.c_str());
        throw;
    }
    FileStream = std::move(file);
    FFilename = filename;
    MemoryStream.reset();
}

int64_t TQRStream::Seek(int64_t offset, SeekOrigin origin) {
    Guard guard(FLock);
    return Backing().Seek(offset, origin);
}

void TQRStream::SaveToStream(TStream& AStream) {
    Guard guard(FLock);
    // SetPosition and Read re-enter FLock, which the recursive mutex allows.
    SetPosition(0);
    std::vector<uint8_t> buffer(10240);
    for (;;) {
        int64_t n = Read(buffer.data(), int64_t(buffer.size()));
        if (n <= 0) break;
        AStream.WriteBuffer(buffer.data(), n);
    }
}

void TQRStream::Truncate(int64_t size) {
    Guard guard(FLock);
    if (!FileStream) {
        MemoryStream->SetSize(size);
        return;
    }
    // The file is cut by its path, not through FileStream.
    if (::truncate(FFilename.c_str(), size) != 0)
        throw Error(Error::Kind::Io, "Schreibfehler in " + FFilename + ": " + std::strerror(errno));
}

std::string TQRStream::FileName() const {
    Guard guard(FLock);
    return FFilename;
}

}  // namespace talvik
