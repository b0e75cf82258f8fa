// Packed record bytes: a sequence of (zero count, literal count, literal bytes), both counts as
// base-128 varints. A run of zeros shorter than kMinRun stays in the literal, where it costs less
// than starting a new pair.
#include "platform/dbengine/core/recordbytes.h"

#include <algorithm>
#include <cstring>

namespace talvik {

namespace {
constexpr size_t kMinRun = 4;

// The buffer of the record read last, kept for the next one: a walk reads one record after
// another, and would otherwise allocate and free a record's worth of bytes for each.
std::string& spare() {
    thread_local std::string s;
    return s;
}

void putCount(std::string& out, size_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

size_t getCount(std::string_view in, size_t& i) {
    size_t v = 0;
    for (int shift = 0; i < in.size(); shift += 7) {
        const auto b = static_cast<uint8_t>(in[i++]);
        v |= static_cast<size_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    return v;
}
// Where the run of zeros that starts at 'i' ends; eight bytes at a time through the long ones.
size_t zeroRunEnd(const char* b, size_t i, size_t n) {
    while (i + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, b + i, 8);
        if (w != 0) break;
        i += 8;
    }
    while (i < n && b[i] == '\0') ++i;
    return i;
}
}  // namespace

std::string RecordBytes::packBytes(std::string_view bytes) {
    std::string out;
    size_t i = 0;
    const size_t n = bytes.size();
    const char* b = bytes.data();
    while (i < n) {
        const size_t start = zeroRunEnd(b, i, n);
        const size_t zeros = start - i;
        // The literal ends where a run of zeros long enough to count begins, or at the end.
        size_t end = start;
        while (end < n) {
            const void* z = std::memchr(b + end, 0, n - end);
            if (!z) {
                end = n;
                break;
            }
            end = static_cast<size_t>(static_cast<const char*>(z) - b);
            const size_t runEnd = zeroRunEnd(b, end, n);
            if (runEnd - end >= kMinRun || runEnd == n) break;
            end = runEnd;
        }
        putCount(out, zeros);
        putCount(out, end - start);
        out.append(bytes.substr(start, end - start));
        i = end;
    }
    return out;
}

void RecordBytes::unpackTo(std::string_view packed, char* out, size_t n) {
    size_t i = 0, o = 0;
    while (o < n && i < packed.size()) {
        const size_t zeros = std::min(getCount(packed, i), n - o);
        std::memset(out + o, 0, zeros);
        o += zeros;
        const size_t literal = getCount(packed, i);
        const size_t take = std::min({literal, n - o, packed.size() - i});
        std::memcpy(out + o, packed.data() + i, take);
        o += take;
        i += literal;
    }
    // Only a damaged packing ends early; what it does not cover reads as zeros.
    if (o < n) std::memset(out + o, 0, n - o);
}

void RecordBytes::pack() {
    if (packed_) {
        if (open_.capacity() > spare().capacity()) open_.swap(spare());
        std::string().swap(open_);
        return;
    }
    if (dense_) return;
    std::string p = packBytes(bytes_);
    if (p.size() > bytes_.size() / 2) {
        dense_ = true;
        return;
    }
    p.shrink_to_fit();
    bytes_ = std::move(p);
    packed_ = true;
}

char* RecordBytes::data() {
    dense_ = false;
    if (packed_) {
        std::string u = open_.size() == size_ ? std::move(open_) : str();
        std::string().swap(open_);
        bytes_ = std::move(u);
        packed_ = false;
    }
    return bytes_.data();
}

const char* RecordBytes::data() const {
    if (!packed_) return bytes_.data();
    if (open_.size() != size_) {
        if (open_.capacity() < size_ && spare().capacity() >= size_) open_.swap(spare());
        open_.resize(size_);
        unpackTo(bytes_, open_.data(), size_);
    }
    return open_.data();
}

std::string_view RecordBytes::view(std::string& scratch, size_t n) const {
    n = std::min(n, static_cast<size_t>(size_));
    if (!packed_) return std::string_view(bytes_.data(), n);
    if (open_.size() == size_ && size_ > 0) return std::string_view(open_.data(), n);
    scratch.resize(n);
    unpackTo(bytes_, scratch.data(), n);
    return std::string_view(scratch.data(), n);
}

std::string RecordBytes::str() const {
    if (!packed_) return bytes_;
    if (open_.size() == size_) return open_;
    std::string out(size_, '\0');
    unpackTo(bytes_, out.data(), size_);
    return out;
}

void RecordBytes::copyTo(char* out, size_t n) const {
    n = std::min(n, static_cast<size_t>(size_));
    if (!packed_)
        std::memcpy(out, bytes_.data(), n);
    else if (open_.size() == size_)
        std::memcpy(out, open_.data(), n);
    else
        unpackTo(bytes_, out, n);
}

int RecordBytes::comparePrefix(std::string_view other) const {
    const size_t n = std::min(other.size(), static_cast<size_t>(size_));
    int c = 0;
    if (!packed_ || open_.size() == size_) {
        c = std::memcmp(packed_ ? open_.data() : bytes_.data(), other.data(), n);
    } else {
        // Walks the packed bytes: comparisons run inside sorts and searches, mostly over keys
        // at the front of the record, so nothing is unpacked for them.
        const auto* theirs = reinterpret_cast<const uint8_t*>(other.data());
        size_t i = 0, o = 0;
        while (o < n && c == 0) {
            const size_t zeros = i < bytes_.size() ? std::min(getCount(bytes_, i), n - o) : n - o;
            for (const size_t stop = o + zeros; o < stop; ++o)
                if (theirs[o] != 0) return -1;
            if (o >= n || i >= bytes_.size()) break;
            const size_t literal = getCount(bytes_, i);
            const size_t take = std::min({literal, n - o, bytes_.size() - i});
            c = std::memcmp(bytes_.data() + i, other.data() + o, take);
            o += take;
            i += literal;
        }
    }
    if (c != 0 || size_ >= other.size()) return c;
    return -1;
}

int RecordBytes::compare(const RecordBytes& other, size_t n) const {
    if (!other.packed_ || other.open_.size() == other.size_)
        return comparePrefix(std::string_view(other.packed_ ? other.open_ : other.bytes_).substr(0, n));
    if (!packed_) return -other.compare(*this, n);
    // Both packed: one side is unpacked, on the stack for the keys that comparisons are mostly of.
    n = std::min(n, static_cast<size_t>(other.size_));
    constexpr size_t kOnStack = 256;
    if (n <= kOnStack) {
        char theirs[kOnStack];
        unpackTo(other.bytes_, theirs, n);
        return comparePrefix(std::string_view(theirs, n));
    }
    std::string scratch;
    return comparePrefix(other.view(scratch, n));
}

std::string RecordBytes::substr(size_t pos, size_t n) const {
    pos = std::min(pos, static_cast<size_t>(size_));
    n = std::min(n, size_ - pos);
    std::string scratch;
    return std::string(view(scratch, pos + n).substr(pos));
}

void RecordBytes::assign(const char* p, size_t n) {
    bytes_.assign(p, n);
    packed_ = dense_ = false;
    size_ = static_cast<uint32_t>(n);
}

void RecordBytes::assign(size_t n, char c) {
    bytes_.assign(n, c);
    packed_ = dense_ = false;
    size_ = static_cast<uint32_t>(n);
}

}  // namespace talvik
