#pragma once
// TQRStream holds the bytes of one whole report: the file header and every page record. It keeps
// them in memory until they grow past a memory limit, then moves them once and for all to a
// temporary file (mkstemp in $TMPDIR or /tmp, prefix "QRP", mode 0600) that is deleted when the
// stream is destroyed.
//
// Thread safety: every Read, Write, Seek and SaveToStream is atomic. LockStream/UnlockStream take
// the same re-entrant lock, so one thread can make a sequence of calls atomic. The page list takes
// its own lock before this one, never after.
//
// Offsets are 32-bit in the report file, so a stream refuses to grow past 2 GiB - 1.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/stream.h"

namespace talvik {

class TQRStream : public TStream {
public:
    static constexpr int64_t kMaxSize = INT32_MAX;

    explicit TQRStream(int32_t pMemoryLimit);
    // Copies the whole file into memory and closes it; position 0, memory limit = file size + 1000.
    // Throws Error(NotFound/Io) naming the file, or Error(Unsupported) for a file of 2 GiB or more.
    static std::unique_ptr<TQRStream> CreateFromFile(const std::string& Filename);
    ~TQRStream() override;
    TQRStream(const TQRStream&) = delete;
    TQRStream& operator=(const TQRStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    // A write that takes the content over the memory limit moves it to the temporary file. If that
    // fails, the error propagates, the data just written stays in memory and the next write that
    // grows the content tries again.
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;

    void LockStream() { FLock.lock(); }
    void UnlockStream() { FLock.unlock(); }

    // Copies the whole content to AStream in pieces of 10,240 bytes; the position ends at the end.
    void SaveToStream(TStream& AStream);
    // Cuts the content to size bytes (used to take back a page whose append failed).
    void Truncate(int64_t size);

    bool InMemory() const { return !FileStream; }
    int32_t MemoryLimit() const { return FMemoryLimit; }
    // The temporary file, empty while the stream is in memory.
    std::string FileName() const;

private:
    void MoveToFile();
    // Where the content is: the memory stream until it moves, then the temporary file.
    TStream& Backing();

    mutable std::recursive_mutex FLock;
    std::unique_ptr<TMemoryStream> MemoryStream;
    std::string FFilename;
    std::unique_ptr<TFileStream> FileStream;
    int32_t FMemoryLimit;
};

// Holds a stream's lock for a scope.
class StreamLock {
public:
    explicit StreamLock(TQRStream& stream) : stream_(stream) { stream_.LockStream(); }
    ~StreamLock() { stream_.UnlockStream(); }
    StreamLock(const StreamLock&) = delete;
    StreamLock& operator=(const StreamLock&) = delete;

private:
    TQRStream& stream_;
};

}  // namespace talvik
