#pragma once
// Seekable byte streams, the shape the report store and the metafile loader share: Read and Write
// move up to Count bytes and say how many moved; ReadBuffer and WriteBuffer move all of them or
// throw. Positions and sizes are byte offsets from the start.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace talvik {

enum class SeekOrigin { Beginning = 0, Current = 1, End = 2 };

class TStream {
public:
    virtual ~TStream() = default;

    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Returns the new position. Seeking before the start throws; seeking past the end is allowed.
    virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;

    int64_t Position() { return Seek(0, SeekOrigin::Current); }
    void SetPosition(int64_t position) { Seek(position, SeekOrigin::Beginning); }
    // Size without moving: the position is restored.
    int64_t Size();

    // Throws "Stream-Lesefehler" when fewer than count bytes can be read.
    void ReadBuffer(void* buffer, int64_t count);
    // Throws "Stream-Schreibfehler" when fewer than count bytes can be written.
    void WriteBuffer(const void* buffer, int64_t count);

    template <typename T>
    T ReadValue() {
        T value;
        ReadBuffer(&value, sizeof value);
        return value;
    }
    template <typename T>
    void WriteValue(T value) {
        WriteBuffer(&value, sizeof value);
    }
};

// Grows as written; the whole content is one contiguous buffer.
class TMemoryStream : public TStream {
public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;

    const std::vector<uint8_t>& Memory() const { return data_; }
    void SetSize(int64_t size);
    void Clear();

private:
    void Reserve(size_t capacity);

    std::vector<uint8_t> data_;
    int64_t pos_ = 0;
};

// A file opened through POSIX calls. The descriptor is closed on destruction.
class TFileStream : public TStream {
public:
    enum class Mode {
        OpenRead,       // existing file, read only, others may read and write it
        OpenReadWrite,  // existing file
        Create,         // created or emptied, read and write, mode 0644 less the umask
    };
    TFileStream(const std::string& path, Mode mode);
    // Takes over an open descriptor (for example from mkstemp).
    TFileStream(int fd, std::string path);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;

    // Pushes written data to the disk; throws on failure.
    void Flush();

private:
    int fd_ = -1;
    std::string path_;
};

// Writes a file through `write` so that it is either wholly replaced or left as it was: the data
// goes to a new file beside it, is flushed, and only then renamed over the old one. An existing
// file keeps its permission bits; a new one gets 0644 less the umask.
void replaceFile(const std::string& path, const std::function<void(TStream&)>& write);

// Reads a whole file; throws Error(Io or NotFound) naming the file.
std::vector<uint8_t> readWholeFile(const std::string& path);

}  // namespace talvik
