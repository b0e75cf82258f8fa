#include "reportstore/qrcompress.h"

#include <algorithm>
#include <cstring>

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
        Link[2 * i] = uint16_t(4 * (2 * i + 1));
        Link[2 * i + 1] = uint16_t(4 * (2 * i + 2));
    }
    // Room for one code of up to 256 bits beyond the flush mark, written eight bytes at a time.
    if (CompressFlag) out_.resize(kBufferSize + 64);
}

TQRCompress::~TQRCompress() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; callers that need to know call Close() themselves.
    }
}

// The splay step for the leaf at the bottom of a path just walked: the leaf moves two levels
// towards the root at a time, taking its parent's sibling's place under the grandparent, while
// that sibling takes the leaf's old place. The step only ever touches the nodes of the walked
// path, whose parents and sides it has not changed yet when it reaches them, so it works from
// the recorded path instead of chasing parent links one load after another.
//
// node(i) is the i-th node from the bottom (node(0) the leaf, node(depth) the root 0) and side(i)
// is 1 when node(i) is the right child of node(i + 1).
template <bool KeepUp, typename Node, typename Side>
inline void TQRCompress::SplayPath(unsigned depth, Node node, Side side) {
    unsigned a = node(0);
    unsigned sideA = side(0);
    for (unsigned i = 1; i < depth; i += 2) {
        unsigned c = node(i);
        unsigned d = node(i + 1);
        unsigned sibling = side(i) ^ 1;
        unsigned b = Link[2 * d + sibling] >> 2;
        Link[2 * d + sibling] = uint16_t(a << 2);
        Link[2 * c + sideA] = uint16_t(b << 2);
        if constexpr (KeepUp) {
            Up[a] = uint8_t(d);
            Up[b] = uint8_t(c);
        }
        if (i + 1 == depth) return;
        a = d;
        sideA = side(i + 1);
    }
}

void TQRCompress::CompressBuffer(const uint8_t* data, size_t count) {
    uint16_t nodes[260];
    uint8_t sides[260];
    for (size_t k = 0; k < count; ++k) {
        // Walking up gives the bits leaf first; shifting each one in from the right leaves the
        // root's bit lowest, which is exactly the order they go out (first bit into bit 0).
        unsigned a = data[k] + 256u;
        unsigned depth = 0;
        uint64_t code = 0;
        do {
            unsigned p = Up[a];
            unsigned bit = Link[2 * p + 1] == a << 2 ? 1 : 0;
            code = (code << 1) | bit;
            nodes[depth] = uint16_t(a);
            sides[depth] = uint8_t(bit);
            ++depth;
            a = p;
        } while (a != 0);
        nodes[depth] = 0;
        if (depth <= 56) {
            OutBits |= code << BitPos;
            BitPos += depth;
        } else {
            for (unsigned i = depth; i-- > 0;) {
                OutBits |= uint64_t(sides[i]) << BitPos;
                if (++BitPos == 64) {
                    std::memcpy(out_.data() + outLen_, &OutBits, 8);
                    outLen_ += 8;
                    OutBits = 0;
                    BitPos = 0;
                }
            }
        }
        // Store all eight bytes of the bit buffer and keep the whole ones: no loop, no branch.
        // BitPos is at most 63 here, so the shift stays below 64.
        std::memcpy(out_.data() + outLen_, &OutBits, 8);
        outLen_ += BitPos >> 3;
        OutBits >>= BitPos & ~7u;
        BitPos &= 7;
        if (outLen_ >= kBufferSize) FlushOut();
        SplayPath<true>(
            depth, [&](unsigned i) { return nodes[i]; }, [&](unsigned i) { return sides[i]; });
    }
}

void TQRCompress::FlushOut() {
    if (outLen_ == 0) return;
    Stream->WriteBuffer(out_.data(), int64_t(outLen_));
    outLen_ = 0;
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

// Takes the next bytes into the empty bit buffer: a whole word while the read-ahead holds one,
// else the single byte left (and a refill of the read-ahead when it is used up).
void TQRCompress::LoadBits() {
    if (in_.size() - inPos_ >= 8) {
        std::memcpy(&InBits, in_.data() + inPos_, 8);
        inPos_ += 8;
        InLeft = 64;
        return;
    }
    if (inPos_ == in_.size() && !Refill())
        throw Error(Error::Kind::Corrupt, "coded data ends before the page does");
    InBits = in_[inPos_++];
    InLeft = 8;
}

void TQRCompress::ExpandBuffer(uint8_t* out, size_t count) {
    // The path from the root down, recorded for the splay step: nodes[j] at depth j, and
    // sides[j] the turn taken below it. The bit buffer lives in locals so the walk keeps it in
    // registers.
    uint16_t nodes[260];
    uint8_t sides[260];
    uint64_t bits = InBits;
    unsigned left = InLeft;
    const auto* links = reinterpret_cast<const uint8_t*>(Link.data());
    for (size_t k = 0; k < count; ++k) {
        // off is the byte offset of the current node's links: the next one is a single load
        // whose address adds the turn, known ahead from the bit buffer, to the offset.
        unsigned off = 0;
        unsigned depth = 0;
        do {
            if (left == 0) {
                InLeft = 0;  // the buffer is used up, also if no more bits come
                LoadBits();
                bits = InBits;
                left = InLeft;
            }
            unsigned bit = unsigned(bits & 1);
            bits >>= 1;
            --left;
            nodes[depth] = uint16_t(off >> 2);
            sides[depth] = uint8_t(bit);
            ++depth;
            const uint8_t* turn = links + 2 * bit;
            uint16_t next;
            std::memcpy(&next, turn + off, 2);
            off = next;
        } while (off < 4 * 256);
        const unsigned a = off >> 2;
        if (a == 512) {
            InBits = bits;
            InLeft = left;
            throw Error(Error::Kind::Corrupt, "coded data holds a code no compressor writes");
        }
        nodes[depth] = uint16_t(a);
        // Only the compressor walks the parent links, so the expander leaves them alone.
        SplayPath<false>(
            depth, [&](unsigned i) { return nodes[depth - i]; },
            [&](unsigned i) { return sides[depth - 1 - i]; });
        out[k] = uint8_t(a - 256);
    }
    InBits = bits;
    InLeft = left;
}

void TQRCompress::Close() {
    if (closed_) return;
    closed_ = true;
    if (CompressFlag) {
        if (BitPos > 0) out_[outLen_++] = uint8_t(OutBits);
        OutBits = 0;
        BitPos = 0;
        FlushOut();
    } else if (size_t unused = in_.size() - inPos_ + InLeft / 8; unused > 0) {
        // Whole bytes still in the bit buffer were read ahead too; a partly used byte is used.
        Stream->Seek(-int64_t(unused), SeekOrigin::Current);
        InLeft = 0;
        in_.clear();
        inPos_ = 0;
    }
}

}  // namespace talvik
