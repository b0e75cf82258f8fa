#include "reportstore/qrpagelist.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/littleendian.h"
#include "reportstore/qrcompress.h"

namespace talvik {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// The smallest record: page number, forward link, back link and no body.
constexpr int64_t kMinRecord = 12;

int32_t readInt32At(TStream& s, int64_t offset) {
    s.SetPosition(offset);
    return s.ReadValue<int32_t>();
}

[[noreturn]] void notAReport(const std::string& file, const std::string& why) {
    throw Error(Error::Kind::Corrupt, "not a report file: " + file + ": " + why);
}

// Restores a stream position when the scope ends, also when an error passes.
class KeepPosition {
public:
    explicit KeepPosition(TStream& s) : s_(s), pos_(s.Position()) {}
    ~KeepPosition() {
        try {
            s_.SetPosition(pos_);
        } catch (...) {
        }
    }
    KeepPosition(const KeepPosition&) = delete;
    KeepPosition& operator=(const KeepPosition&) = delete;

private:
    TStream& s_;
    int64_t pos_;
};

// The first page's metafile signature "EMF" (the last three bytes of " EMF") stands 49 bytes
// behind the header: 8 bytes of record fields, then offset 41 of the metafile. A hit only counts
// if the record it implies starts like a first page (page number 1, EMR_HEADER): the coded bytes
// of a compressed report can hold "EMF" by chance, and taking that for a signature would misread
// a sound file.
bool firstPageSignatureAt(TStream& s, int64_t size, int64_t at) {
    int64_t header = at - 49;
    if (header < 0 || at + 3 > size) return false;
    char sig[3];
    s.SetPosition(at);
    s.ReadBuffer(sig, 3);
    if (std::memcmp(sig, "EMF", 3) != 0) return false;
    return readInt32At(s, header) == 1 && readInt32At(s, header + 8) == 1;
}

int32_t probeHeaderSize(TStream& s) {
    KeepPosition keep(s);
    int64_t size = s.Size();
    // Where the known header sizes put the signature, most likely first.
    static constexpr struct {
        int64_t at;
        int32_t header;
    } kKnown[] = {{173, 124}, {169, 120}, {145, 96}, {177, 128}};
    for (const auto& k : kKnown)
        if (firstPageSignatureAt(s, size, k.at)) return k.header;
    int64_t last = std::min<int64_t>(1001, size - 4);
    if (last >= 0) {
        std::vector<char> head(size_t(last + 3));
        s.SetPosition(0);
        s.ReadBuffer(head.data(), int64_t(head.size()));
        for (int64_t p = 49; p <= last; ++p)
            if (std::memcmp(head.data() + p, "EMF", 3) == 0 && firstPageSignatureAt(s, size, p))
                return int32_t(p - 49);
    }
    return TQRPageList::kHeaderSize;  // every compressed report: its metafile bytes are coded
}

[[noreturn]] void damagedPage(const std::string& file, int32_t page, const std::string& detail) {
    std::string where = file.empty() ? "" : file + ": ";
    throw Error(Error::Kind::Corrupt,
                "damaged report file: " + where + "page " + std::to_string(page) + ": " + detail);
}

}  // namespace

double currentLocalDateTime() {
    using namespace std::chrono;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    sys_days day = year{local.tm_year + 1900} / month{unsigned(local.tm_mon + 1)} / unsigned(local.tm_mday);
    sys_days epoch = year{1899} / December / 30;
    double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
    return double((day - epoch).count()) + seconds / 86400.0;
}

void TQRPageList::Damaged(int32_t page, const std::string& detail) const {
    damagedPage(FFileName, page, detail);
}

int64_t TQRPageList::ForwardLink(int32_t page, int64_t start, int64_t size) const {
    TQRStream& s = *FStream;
    int64_t next = readInt32At(s, start + 4);
    if (next > size)
        Damaged(page, "forward link " + std::to_string(next) + " points past the end of the data (" +
                          std::to_string(size) + " bytes)");
    if (next < start + kMinRecord)
        Damaged(page, "forward link " + std::to_string(next) + " does not point past its own record at " +
                          std::to_string(start));
    if (readInt32At(s, next - 4) != start)
        Damaged(page, "back link does not match the record start " + std::to_string(start));
    return next;
}

void TQRPageList::SetStream(std::unique_ptr<TQRStream> stream) {
    Guard guard(FLock);
    FStream = std::move(stream);
}

TQRStream& TQRPageList::RequireStream() const {
    if (!FStream) throw Error(Error::Kind::Invalid, "the page list has no stream");
    return *FStream;
}

int32_t TQRPageList::HeaderSize() {
    TQRStream& s = RequireStream();
    StreamLock lock(s);
    return probeHeaderSize(s);
}

void TQRPageList::WriteHeader() {
    uint8_t header[kHeaderSize] = {};
    uint16_t w0 = 3, w2 = 50;
    int32_t count = FPageCount;
    double date = currentLocalDateTime();
    std::memcpy(header + 0, &w0, 2);
    std::memcpy(header + 2, &w2, 2);
    std::memcpy(header + 8, &count, 4);
    std::memcpy(header + 16, &date, 8);
    header[25] = FCompression ? 1 : 0;
    std::memset(header + 26, 'H', 100);
    StreamLock lock(*FStream);
    FStream->SetPosition(0);
    FStream->WriteBuffer(header, kHeaderSize);
}

void TQRPageList::Finish() {
    RequireStream();
    WriteHeader();
}

void TQRPageList::AddPage(const Metafile& aMetafile) {
    Guard guard(FLock);
    TQRStream& s = RequireStream();
    if (aMetafile.empty()) throw Error(Error::Kind::Invalid, "cannot add an empty page");
    const std::vector<uint8_t>& bytes = aMetafile.bytes();
    if (bytes.size() > size_t(TQRStream::kMaxSize))
        throw Error(Error::Kind::Unsupported, "page too large for a report file");
    StreamLock lock(s);
    int64_t sizeBefore = s.Size();
    int32_t page = FPageCount + 1;
    try {
        FPageCount = page;
        if (page == 1) WriteHeader();
        int64_t start = s.Seek(0, SeekOrigin::End);
        s.WriteValue<int32_t>(page);
        int64_t slot = s.Position();
        s.WriteValue<int32_t>(int32_t(slot));
        if (FCompression) {
            s.WriteValue<int32_t>(int32_t(bytes.size()));
            TQRCompress compressor(&s, true);
            compressor.CompressBuffer(bytes.data(), bytes.size());
            compressor.Close();
        } else {
            aMetafile.saveToStream(s);
        }
        s.WriteValue<int32_t>(int32_t(start));
        int64_t end = s.Position();
        s.SetPosition(slot);
        s.WriteValue<int32_t>(int32_t(end));
        s.SetPosition(end);
    } catch (...) {
        // Take the page back, so the report stays readable up to the page before.
        FPageCount = page - 1;
        try {
            s.Truncate(sizeBefore);
            s.SetPosition(sizeBefore);
        } catch (...) {
        }
        throw;
    }
}

// Moves the position to the start of page n's record, walking the chain from the current
// position (a record start, or the end of the stream). Every step checks that the link leads to
// a record whose own links agree and whose page number is the next one in the walk's direction,
// so damaged data ends the walk with an error instead of a loop or a read past the data.
void TQRPageList::WalkTo(int32_t n) {
    TQRStream& s = *FStream;
    if (n == 1) {
        s.SetPosition(probeHeaderSize(s));
        return;
    }
    int64_t size = s.Size();
    int64_t pos = s.Position();
    if (pos == size) {
        if (size < kMinRecord) Damaged(n, "the report holds no page record");
        int64_t last = readInt32At(s, size - 4);
        if (last < 0 || last > size - kMinRecord || readInt32At(s, last + 4) != size)
            Damaged(n, "the last back link " + std::to_string(last) + " does not lead to a record");
        pos = last;
    }
    if (pos < 0 || pos + 8 > size) Damaged(n, "no page record at offset " + std::to_string(pos));
    int64_t m = readInt32At(s, pos);
    int64_t steps = 0;
    while (m != n) {
        if (++steps > FPageCount) Damaged(n, "the record chain is longer than the page count");
        int64_t next;
        int64_t expected;
        if (n > m) {
            next = ForwardLink(int32_t(m), pos, size);
            if (next == size) Damaged(n, "the records end at page " + std::to_string(m));
            if (next + 8 > size) Damaged(int32_t(m + 1), "record cut short");
            expected = m + 1;
        } else {
            if (pos < kMinRecord) Damaged(n, "the records begin at page " + std::to_string(m));
            next = readInt32At(s, pos - 4);
            if (next < 0 || next > pos - kMinRecord || readInt32At(s, next + 4) != pos)
                Damaged(int32_t(m),
                        "back link " + std::to_string(next) + " does not lead to the record before");
            expected = m - 1;
        }
        int64_t found = readInt32At(s, next);
        if (found != expected)
            Damaged(int32_t(expected), "record at offset " + std::to_string(next) + " holds page number " +
                                           std::to_string(found));
        pos = next;
        m = found;
    }
    s.SetPosition(pos);
}

std::unique_ptr<Metafile> TQRPageList::GetPage(int32_t PageNumber) {
    std::optional<TQRPageRecord> record = ReadPageRecord(PageNumber);
    if (!record) return nullptr;
    return DecodePage(std::move(*record));
}

std::optional<TQRPageRecord> TQRPageList::ReadPageRecord(int32_t PageNumber) {
    if (PageNumber > FPageCount || PageNumber < 1) return std::nullopt;
    Guard guard(FLock);
    // Asked again under the lock: an append that failed while we waited has taken its page back.
    if (PageNumber > FPageCount || !FStream) return std::nullopt;
    TQRStream& s = *FStream;
    StreamLock lock(s);
    int64_t start = -1;
    try {
        WalkTo(PageNumber);
        start = s.Position();
        int64_t size = s.Size();
        if (start + 8 > size) Damaged(PageNumber, "record cut short");
        if (s.ReadValue<int32_t>() != PageNumber) Damaged(PageNumber, "the record holds another page number");
        int64_t next = ForwardLink(PageNumber, start, size);
        int64_t bodyStart = start + 8;
        int64_t bodyEnd = next - 4;

        TQRPageRecord record;
        record.page = PageNumber;
        record.compressed = FCompression;
        record.fileName = FFileName;
        if (FCompression) {
            int64_t coded = bodyEnd - bodyStart - 4;
            if (coded < 1) Damaged(PageNumber, "compressed page record too short");
            s.SetPosition(bodyStart);
            record.length = s.ReadValue<int32_t>();
            // No code is shorter than one bit.
            if (record.length <= 0 || record.length > 8 * coded)
                Damaged(PageNumber, "page length " + std::to_string(record.length) + " does not fit " +
                                        std::to_string(coded) + " coded bytes");
            bodyStart += 4;
        }
        record.body.resize(size_t(bodyEnd - bodyStart));
        s.SetPosition(bodyStart);
        s.ReadBuffer(record.body.data(), int64_t(record.body.size()));
        s.SetPosition(next);  // past the back link: the next record, or the end of the stream
        return record;
    } catch (...) {
        // Leave the position where the next walk can start: this record if the walk found it,
        // else the end of the stream.
        try {
            s.SetPosition(start >= 0 ? start : s.Size());
        } catch (...) {
        }
        throw;
    }
}

std::unique_ptr<Metafile> TQRPageList::DecodePage(TQRPageRecord&& record) {
    const int32_t n = record.page;
    auto damaged = [&](const std::string& detail) { damagedPage(record.fileName, n, detail); };
    // A fault in the data of the page's body is damage to the page.
    auto asDamage = [&](auto&& read) {
        try {
            read();
        } catch (const Error& e) {
            if (e.kind() != Error::Kind::Corrupt) throw;
            damaged(e.what());
        }
    };
    auto page = std::make_unique<Metafile>();
    if (record.compressed) {
        TMemoryStream coded;
        coded.WriteBuffer(record.body.data(), int64_t(record.body.size()));
        coded.SetPosition(0);
        std::vector<uint8_t> buffer(static_cast<size_t>(record.length));
        asDamage([&] {
            TQRCompress expander(&coded, false);
            expander.ExpandBuffer(buffer.data(), buffer.size());
            expander.Close();
        });
        if (coded.Position() != int64_t(record.body.size())) damaged("coded data does not fill its record");
        asDamage([&] { page->loadFromBytes(std::move(buffer)); });
    } else {
        // The metafile's own length must fit its record's body: checked on the header before
        // the loader allocates for it. A body longer than the metafile holds bytes that some
        // writers leave behind it, and the loader drops them when the metafile ends there.
        const int64_t bodyLength = int64_t(record.body.size());
        int64_t length = 0;
        asDamage([&] {
            if (record.body.size() < EmfHeader::kMinSize) throwInvalidMetafile();
            length = EmfHeader::parse(record.body.data(), EmfHeader::kMinSize).nBytes;
        });
        if (length > bodyLength)
            damaged("metafile of " + std::to_string(length) + " bytes does not fit its record of " +
                    std::to_string(bodyLength) + " bytes");
        asDamage([&] { page->loadFromBytes(std::move(record.body)); });
    }
    return page;
}

int32_t TQRPageList::ReadHeader(TQRStream& s, bool& compression) {
    s.SetPosition(0);
    int32_t header = probeHeaderSize(s);
    if (header != 128 && header != 124 && header != 120)
        throw Error(Error::Kind::Corrupt, "header size " + std::to_string(header) + " gives no page count");
    uint8_t record[kHeaderSize] = {};
    s.SetPosition(0);
    s.ReadBuffer(record, header);
    if (header == 124) {
        // Earlier producers packed the same fields closer together; move them to their places.
        std::memmove(record + 26, record + 22, 101);
        record[25] = record[21];
        record[24] = record[20];
        std::memmove(record + 16, record + 12, 8);
    }
    // The 120-byte header keeps the count in the bytes at 5 to 8.
    int32_t count = readLE<int32_t>(header == 120 ? record + 5 : record + 8);
    compression = record[25] == 1;
    s.SetPosition(header);
    return count;
}

void TQRPageList::LoadFromFile(const std::string& Filename) {
    std::unique_ptr<TQRStream> stream = TQRStream::CreateFromFile(Filename);
    bool compression = false;
    int32_t count = 0;
    try {
        count = ReadHeader(*stream, compression);
    } catch (const Error& e) {
        notAReport(Filename, e.what());
    }
    if (count < 0) notAReport(Filename, "negative page count " + std::to_string(count));

    Guard guard(FLock);
    std::unique_ptr<TQRStream> oldStream = std::move(FStream);
    int32_t oldCount = FPageCount;
    bool oldCompression = FCompression;
    std::string oldName = FFileName;
    FStream = std::move(stream);
    FPageCount = count;
    FCompression = compression;
    FFileName = Filename;
    try {
        // Walking to the last page once checks the whole chain and leaves the position at the end.
        if (count > 0) GetPage(count);
    } catch (...) {
        FStream = std::move(oldStream);
        FPageCount = oldCount;
        FCompression = oldCompression;
        FFileName = oldName;
        throw;
    }
}

void TQRPageList::SaveToFile(const std::string& Filename) {
    TQRStream& s = RequireStream();
    // A failed save (disk full, say) must not cost the report file that was there before.
    replaceFile(Filename, [&s](TStream& file) { s.SaveToStream(file); });
}

void TQRPageList::AddOutline(int, const std::string&, int, const RectL&) {}

}  // namespace talvik
