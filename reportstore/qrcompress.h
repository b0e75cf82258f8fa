#pragma once
// TQRCompress, the page coder: an adaptive splay-tree prefix code over byte values. A compressor
// writes the code of each byte onto a stream, bits packed least significant first; an expander
// reads them back. Each page gets a fresh coder, so every page decodes on its own. The coded
// bytes are a file format that other producers write, so the tree, the splay step and the bit
// order must not change.
//
// For speed the coder goes through a buffer of its own: a compressor collects whole bytes and
// writes them in large pieces, an expander reads ahead. Close() settles the stream: a compressor
// writes what it holds plus its last, partly filled byte; an expander moves the stream position
// back over what it read ahead, so the position is right behind the last byte it used. Call
// Close() before touching the stream again; the destructor closes too, but cannot report errors.
//
// Not thread-safe: one coder is used by one thread, while its caller holds the page list's lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/stream.h"

namespace talvik {

class TQRCompress {
public:
    // CompressData true makes a compressor, false an expander; Stream is not owned.
    TQRCompress(TStream* aStream, bool CompressData);
    ~TQRCompress();
    TQRCompress(const TQRCompress&) = delete;
    TQRCompress& operator=(const TQRCompress&) = delete;

    void Compress(uint8_t Plain) { CompressBuffer(&Plain, 1); }
    void CompressBuffer(const uint8_t* data, size_t count);

    // Throws Error(Corrupt) when the data ends (at the end of the stream or at the read limit)
    // before the value is complete, or when it decodes to the value 256, which no compressor
    // writes.
    void Expand(uint8_t& Expanded) { ExpandBuffer(&Expanded, 1); }
    void ExpandBuffer(uint8_t* out, size_t count);

    // An expander reads no byte at or after this stream offset; by default it may read to the end.
    void SetReadLimit(int64_t endOffset) { readLimit_ = endOffset; }

    void Close();

private:
    template <bool KeepUp, typename Node, typename Side>
    void SplayPath(unsigned depth, Node node, Side side);
    void FlushOut();
    bool Refill();
    unsigned WalkSlowly(uint64_t& bits, unsigned& left, uint16_t* path, uint8_t* sides);

    // Link[2i] and Link[2i + 1] lead to the left and right child of inner node i (Left and Right),
    // each as four times the child's number: the byte offset of the child's own links.
    std::array<uint16_t, 512> Link;
    std::array<uint8_t, 513> Up;  // parent of each node; 1..512 used
    TStream* Stream;
    bool CompressFlag;
    bool closed_ = false;

    // Compressor: bits not yet written (BitPos of them, the rest 0) and whole bytes held back.
    uint64_t OutBits = 0;
    unsigned BitPos = 0;
    std::vector<uint8_t> out_;
    size_t outLen_ = 0;

    // Expander: the bits read but not yet used (InLeft of them, first bit lowest), and the bytes
    // read ahead.
    uint64_t InBits = 0;
    unsigned InLeft = 0;
    std::vector<uint8_t> in_;
    size_t inPos_ = 0;
    int64_t readLimit_ = -1;
};

}  // namespace talvik
