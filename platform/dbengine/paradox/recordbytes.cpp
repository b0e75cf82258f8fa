// Packed record bytes: a sequence of (zero count, literal count, literal bytes), both counts as
// base-128 varints. A run of zeros shorter than kMinRun stays in the literal, where it costs less
// than starting a new pair.
#include "platform/dbengine/paradox/recordbytes.h"

#include <algorithm>
#include <cstring>

namespace talvik::paradox {

namespace {
constexpr size_t kMinRun = 4;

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
}  // namespace

std::string RecordBytes::packBytes(std::string_view bytes) {
    std::string out;
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        size_t zeros = 0;
        while (i + zeros < n && bytes[i + zeros] == '\0') ++zeros;
        const size_t start = i + zeros;
        // The literal ends where a run of zeros long enough to count begins, or at the end.
        size_t end = start;
        while (end < n) {
            if (bytes[end] != '\0') {
                ++end;
                continue;
            }
            size_t run = 0;
            while (end + run < n && bytes[end + run] == '\0') ++run;
            if (run >= kMinRun || end + run == n) break;
            end += run;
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
    if (packed_) return;
    std::string p = packBytes(bytes_);
    p.shrink_to_fit();
    bytes_ = std::move(p);
    packed_ = true;
}

void RecordBytes::unpack() const {
    if (!packed_) return;
    std::string u(size_, '\0');
    unpackTo(bytes_, u.data(), size_);
    bytes_ = std::move(u);
    packed_ = false;
}

std::string_view RecordBytes::view(std::string& scratch, size_t n) const {
    n = std::min(n, static_cast<size_t>(size_));
    if (!packed_) return std::string_view(bytes_.data(), n);
    scratch.resize(n);
    unpackTo(bytes_, scratch.data(), n);
    return std::string_view(scratch.data(), n);
}

std::string RecordBytes::str() const {
    if (!packed_) return bytes_;
    std::string out(size_, '\0');
    unpackTo(bytes_, out.data(), size_);
    return out;
}

void RecordBytes::copyTo(char* out) const {
    if (packed_)
        unpackTo(bytes_, out, size_);
    else
        std::memcpy(out, bytes_.data(), size_);
}

int RecordBytes::comparePrefix(std::string_view other) const {
    // Comparisons run inside sorts and searches: the scratch is kept rather than allocated each time.
    thread_local std::string scratch;
    const std::string_view mine = view(scratch, other.size());
    const int c = std::memcmp(mine.data(), other.data(), std::min(mine.size(), other.size()));
    if (c != 0 || mine.size() == other.size()) return c;
    return mine.size() < other.size() ? -1 : 1;
}

int RecordBytes::compare(const RecordBytes& other, size_t n) const {
    thread_local std::string scratch;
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
    packed_ = false;
    size_ = static_cast<uint32_t>(n);
}

void RecordBytes::assign(size_t n, char c) {
    bytes_.assign(n, c);
    packed_ = false;
    size_ = static_cast<uint32_t>(n);
}

}  // namespace talvik::paradox
