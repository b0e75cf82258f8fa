#include "reportstore/qrcompress.h"

#include <algorithm>

#include "platform/core/error.h"

namespace talvik {

namespace {
constexpr size_t kBufferSize = 64 * 1024;
}

TQRCompress::TQRCompress(TStream* aStream, bool CompressData) : Stream(aStream), CompressFlag(CompressData) {
    // Node i's children are 2i + 1 and 2i + 2: byte values 0..254 start with 8-bit codes, 255
    // with a 9-bit one, and node 512 (value 256) is never coded.
    Up[0] = 0;
    for (unsigned i = 1; i <= 512; ++i) Up[i] = uint8_t((i - 1) / 2);
    for (unsigned i = 0; i < 256; ++i) {
        Child[i][0] = uint16_t(2 * i + 1);
        Child[i][1] = uint16_t(2 * i + 2);
    }
    if (CompressFlag) out_.reserve(kBufferSize + 64);
}

TQRCompress::~TQRCompress() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; callers that need to know call Close() themselves.
    }
}

// Moves the leaf of `plain` two levels towards the root at a time: the leaf takes its parent's
// sibling's place under the grandparent, and that sibling takes the leaf's old place.
inline void TQRCompress::Splay(unsigned plain) {
    unsigned a = plain + 256;
    for (;;) {
        unsigned c = Up[a];
        if (c == 0) return;
        unsigned d = Up[c];
        unsigned side = Child[d][0] == c ? 1 : 0;  // the side of c's sibling
        unsigned b = Child[d][side];
        Child[d][side] = uint16_t(a);
        Child[c][Child[c][0] == a ? 0 : 1] = uint16_t(b);
        Up[a] = uint8_t(d);
        Up[b] = uint8_t(c);
        a = d;
        if (a == 0) return;
    }
}

void TQRCompress::CompressBuffer(const uint8_t* data, size_t count) {
    uint8_t path[260];
    for (size_t k = 0; k < count; ++k) {
        unsigned plain = data[k];
        // Walking up gives the bits leaf first; shifting each one in from the right leaves the
        // root's bit lowest, which is exactly the order they go out (first bit into bit 0).
        unsigned a = plain + 256;
        unsigned depth = 0;
        uint64_t code = 0;
        do {
            unsigned p = Up[a];
            unsigned bit = Child[p][1] == a ? 1 : 0;
            code = (code << 1) | bit;
            path[depth++] = uint8_t(bit);
            a = p;
        } while (a != 0);
        if (depth <= 56) {
            OutBits |= code << BitPos;
            BitPos += depth;
        } else {
            for (unsigned i = depth; i-- > 0;) {
                OutBits |= uint64_t(path[i]) << BitPos;
                if (++BitPos == 64) {
                    for (int j = 0; j < 8; ++j) out_.push_back(uint8_t(OutBits >> (8 * j)));
                    OutBits = 0;
                    BitPos = 0;
                }
            }
        }
        while (BitPos >= 8) {
            out_.push_back(uint8_t(OutBits));
            OutBits >>= 8;
            BitPos -= 8;
        }
        if (out_.size() >= kBufferSize) FlushOut();
        Splay(plain);
    }
}

void TQRCompress::FlushOut() {
    if (out_.empty()) return;
    Stream->WriteBuffer(out_.data(), int64_t(out_.size()));
    out_.clear();
}

bool TQRCompress::Refill() {
    int64_t want = int64_t(kBufferSize);
    if (readLimit_ >= 0) want = std::min<int64_t>(want, readLimit_ - Stream->Position());
    if (want <= 0) return false;
    in_.resize(size_t(want));
    int64_t got = Stream->Read(in_.data(), want);
    in_.resize(size_t(std::max<int64_t>(got, 0)));
    inPos_ = 0;
    return !in_.empty();
}

void TQRCompress::ExpandBuffer(uint8_t* out, size_t count) {
    for (size_t k = 0; k < count; ++k) {
        unsigned a = 0;
        do {
            if (InLeft == 0) {
                if (inPos_ == in_.size() && !Refill())
                    throw Error(Error::Kind::Corrupt, "coded data ends before the page does");
                InBits = in_[inPos_++];
                InLeft = 8;
            }
            a = Child[a][InBits & 1];
            InBits >>= 1;
            --InLeft;
        } while (a <= 255);
        if (a == 512) throw Error(Error::Kind::Corrupt, "coded data holds a code no compressor writes");
        Splay(a - 256);
        out[k] = uint8_t(a - 256);
    }
}

void TQRCompress::Close() {
    if (closed_) return;
    closed_ = true;
    if (CompressFlag) {
        if (BitPos > 0) out_.push_back(uint8_t(OutBits));
        OutBits = 0;
        BitPos = 0;
        FlushOut();
    } else if (inPos_ < in_.size()) {
        Stream->Seek(-int64_t(in_.size() - inPos_), SeekOrigin::Current);
        in_.clear();
        inPos_ = 0;
    }
}

}  // namespace talvik
