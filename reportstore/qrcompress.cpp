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
// node(i) is the i-th node from the bottom (node(0) the leaf, node(depth) the root) and side(i)
// is 1 when node(i) is the right child of node(i + 1).
template <bool KeepUp, typename Node, typename Side>
inline void TQRCompress::SplayPath(unsigned depth, Node node, Side side) {
    // Nodes are handled as the byte offsets of their links, as the links hold them: the link on
    // side s of the node at offset o is Link[o / 2 + s].
    unsigned a = node(0);
    unsigned sideA = side(0);
    for (unsigned i = 1; i < depth; i += 2) {
        const unsigned c = node(i);
        const unsigned d = node(i + 1);
        uint16_t& toSibling = Link[(d >> 1) + (side(i) ^ 1)];
        const unsigned b = toSibling;
        toSibling = uint16_t(a);
        Link[(c >> 1) + sideA] = uint16_t(b);
        if constexpr (KeepUp) {
            Up[a >> 2] = uint8_t(d >> 2);
            Up[b >> 2] = uint8_t(c >> 2);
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
            depth, [&](unsigned i) { return 4u * nodes[i]; }, [&](unsigned i) { return sides[i]; });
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

// Walks the tree from the root one bit at a time, taking more bytes whenever the bits run out:
// the way for a code longer than the bits at hand, met at the end of the read-ahead and for the
// rare codes of more than 56 bits. Fills path and sides as ExpandBuffer describes them.
unsigned TQRCompress::WalkSlowly(uint64_t& bits, unsigned& left, uint16_t* path, uint8_t* sides) {
    const auto* links = reinterpret_cast<const uint8_t*>(Link.data());
    unsigned off = 0;
    unsigned depth = 0;
    do {
        if (left == 0) {
            if (inPos_ == in_.size() && !Refill()) {
                InBits = bits;
                InLeft = left;
                throw Error(Error::Kind::Corrupt, "coded data ends before the page does");
            }
            bits = in_[inPos_++];
            left = 8;
        }
        const unsigned bit = unsigned(bits & 1);
        bits >>= 1;
        --left;
        path[depth] = uint16_t(off);
        sides[depth] = uint8_t(bit);
        ++depth;
        uint16_t next;
        std::memcpy(&next, links + off + 2 * bit, 2);
        off = next;
    } while (off < 4 * 256);
    path[depth] = uint16_t(off);
    return depth;
}

void TQRCompress::ExpandBuffer(uint8_t* out, size_t count) {
    // path[j] is the byte offset of the links of the node at depth j of the code just read
    // (path[0] the root, path[depth] the leaf); the turn taken below it is bit j of the bits the
    // code was read from. The bit buffer lives in locals so the walk keeps it in registers.
    uint16_t path[260];
    uint8_t sides[260];
    // The read-ahead too is held in locals: every byte written to out could alias the members.
    uint64_t bits = InBits;
    unsigned left = InLeft;
    const uint8_t* in = in_.data() + inPos_;
    const uint8_t* end = in_.data() + in_.size();
    const auto* links = reinterpret_cast<const uint8_t*>(Link.data());
    for (size_t k = 0; k < count; ++k) {
        // Top the bit buffer up to 56 bits or more: one unaligned word, of which the whole bytes
        // that fit are taken, while the read-ahead holds a word; else byte by byte.
        if (end - in >= 8) {
            uint64_t word;
            std::memcpy(&word, in, 8);
            bits |= word << left;
            in += (63 - left) >> 3;
            left |= 56;
        } else {
            while (left <= 56 && in < end) {
                bits |= uint64_t(*in++) << left;
                left += 8;
            }
        }
        // The walk trusts the bits at hand and checks once, at the leaf, that it used no more than
        // it had. Beyond them it reads bits that mean nothing, but every walk ends at a leaf
        // within 256 turns, so it is bounded whatever the data.
        const uint64_t turns = bits;
        unsigned off = 0;
        unsigned depth = 0;
        do {
            path[depth] = uint16_t(off);
            uint16_t next;
            std::memcpy(&next, links + off + 2 * unsigned((turns >> (depth & 63)) & 1), 2);
            off = next;
            ++depth;
        } while (off < 4 * 256);
        const bool slow = depth > left;
        if (!slow) {
            bits >>= depth;
            left -= depth;
            path[depth] = uint16_t(off);
        } else {
            inPos_ = size_t(in - in_.data());
            depth = WalkSlowly(bits, left, path, sides);
            off = path[depth];
            in = in_.data() + inPos_;
            end = in_.data() + in_.size();
        }
        if (off == 4 * 512) {
            InBits = bits;
            InLeft = left;
            inPos_ = size_t(in - in_.data());
            throw Error(Error::Kind::Corrupt, "coded data holds a code no compressor writes");
        }
        // Only the compressor walks the parent links, so the expander leaves them alone.
        const auto node = [&](unsigned i) { return unsigned(path[depth - i]); };
        if (!slow)
            SplayPath<false>(depth, node, [&](unsigned i) { return unsigned(turns >> (depth - 1 - i)) & 1; });
        else
            SplayPath<false>(depth, node, [&](unsigned i) { return unsigned(sides[depth - 1 - i]); });
        out[k] = uint8_t((off >> 2) - 256);
    }
    InBits = bits;
    InLeft = left;
    inPos_ = size_t(in - in_.data());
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
