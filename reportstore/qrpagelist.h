#pragma once
// TQRPageList keeps the pages of one report as enhanced metafiles inside one TQRStream, laid out
// exactly as the .qrp report file (docs/formats/report-file.md): a 128-byte header, then one
// record per page, linked forwards and backwards. A report file is the stream written out byte
// for byte.
//
// The producing side gives the list a stream, sets Compression, appends pages with AddPage and
// calls Finish. The viewing side calls LoadFromFile and fetches pages with GetPage, which walks
// the record chain from wherever the last operation left the stream.
//
// Damaged or foreign data never sends the reader past the data or into a loop: links, page
// numbers and lengths are checked on the way, and a fault throws Error(Corrupt) with the text
// "damaged report file: ..." naming the page.
//
// Thread safety: AddPage, GetPage and ReadPageRecord are atomic as a whole (FLock, then the stream's lock),
// so a producing thread may append while another fetches. SetStream takes FLock too, so a page
// being read on a worker thread keeps its stream until its record is copied out. SaveToFile,
// Finish and Clear do not take FLock; call them while no append runs.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/metafile/metafile.h"
#include "reportstore/qrstream.h"

namespace talvik {

// One page's record body as stored: the metafile's bytes, or its coded bytes and plain length.
struct TQRPageRecord {
    int32_t page = 0;
    bool compressed = false;
    int32_t length = 0;
    std::vector<uint8_t> body;
    std::string fileName;  // for error messages
};

class TQRPageList {
public:
    static constexpr int32_t kHeaderSize = 128;

    TQRPageList() = default;
    ~TQRPageList() = default;
    TQRPageList(const TQRPageList&) = delete;
    TQRPageList& operator=(const TQRPageList&) = delete;

    // Appends a page copied from aMetafile. The first page also writes a provisional header.
    // If the append fails, the page count and the stream are as they were before it.
    void AddPage(const Metafile& aMetafile);
    // Writes the 128-byte header at offset 0 (page count, compression flag, current local time);
    // the position is left at 128.
    void Finish();
    // A new metafile holding page PageNumber, or null when the number is not a page of the report
    // (greater than the page count, or below 1).
    std::unique_ptr<Metafile> GetPage(int32_t PageNumber);
    // GetPage in two steps, for fetching pages on several threads: ReadPageRecord copies the
    // page's stored bytes out under the lock (none when the number is not a page of the report);
    // DecodePage, which needs no lock, expands and loads them. Both report damage as GetPage does.
    std::optional<TQRPageRecord> ReadPageRecord(int32_t PageNumber);
    static std::unique_ptr<Metafile> DecodePage(TQRPageRecord&& record);
    // Reads the file into a new stream, reads its header and walks to its last page. A file that
    // is not a report ("not a report file: FILE ...") or whose chain is damaged ("damaged report
    // file: FILE: page N: ...") is refused; the list then keeps its earlier stream, page count
    // and compression flag.
    void LoadFromFile(const std::string& Filename);
    // Writes the whole stream to the file (created or emptied); the position ends at the end.
    void SaveToFile(const std::string& Filename);
    void Clear() { FPageCount = 0; }

    void LockList() { FLock.lock(); }
    void UnlockList() { FLock.unlock(); }

    // Outlines are not stored in report files.
    void AddOutline(int Level, const std::string& Caption, int PageNumber, const RectL& Target);

    // The size of the file header in front of the first page record, found by looking for the
    // first page's metafile signature (earlier producers wrote 124, 120 and 96-byte headers).
    // The stream position is kept.
    int32_t HeaderSize();

    bool Compression() const { return FCompression; }
    void SetCompression(bool value) { FCompression = value; }
    int32_t PageCount() const { return FPageCount; }
    // The list owns its stream; Stream() lends it. SetStream(nullptr) frees it.
    TQRStream* Stream() const { return FStream.get(); }
    void SetStream(std::unique_ptr<TQRStream> stream);

private:
    // The list's stream; Error(Invalid) when it has none.
    TQRStream& RequireStream() const;
    int32_t ReadHeader(TQRStream& stream, bool& compression);
    void WalkTo(int32_t n);
    void WriteHeader();
    // The forward link of the record at start, checked to lead past the record, within size
    // bytes, to a back link naming start; a fault is reported for page.
    int64_t ForwardLink(int32_t page, int64_t start, int64_t size) const;
    [[noreturn]] void Damaged(int32_t page, const std::string& detail) const;

    std::recursive_mutex FLock;
    bool FCompression = false;
    std::atomic<int32_t> FPageCount{0};
    std::unique_ptr<TQRStream> FStream;
    std::string FFileName;  // the file the stream came from, for error messages
};

// Days since 30 December 1899, local time, the fraction being the time of day.
double currentLocalDateTime();

}  // namespace talvik
