#pragma once
// The page coder written out a second time, one bit and one byte at a time and with nothing
// shared with the real one, so the tests can check the fast coder against it and can run an
// expander from any compressor state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace talvik::testing {

struct RefCoder {
    std::array<uint16_t, 256> Left{}, Right{};
    std::array<uint8_t, 513> Up{};
    // Compressor
    unsigned BitPos = 0;
    unsigned OutByte = 0;
    size_t bitsWritten = 0;
    // Expander
    unsigned InBitPos = 7;
    unsigned InByte = 0;

    RefCoder() {
        for (unsigned i = 1; i <= 512; ++i) Up[i] = uint8_t((i - 1) / 2);
        for (unsigned i = 0; i < 256; ++i) {
            Left[i] = uint16_t(2 * i + 1);
            Right[i] = uint16_t(2 * i + 2);
        }
    }

    void splay(unsigned p) {
        unsigned a = p + 256;
        for (;;) {
            unsigned c = Up[a];
            if (c == 0) return;
            unsigned d = Up[c];
            unsigned b = Left[d];
            if (b == c) {
                b = Right[d];
                Right[d] = uint16_t(a);
            } else {
                Left[d] = uint16_t(a);
            }
            if (a == Left[c])
                Left[c] = uint16_t(b);
            else
                Right[c] = uint16_t(b);
            Up[a] = uint8_t(d);
            Up[b] = uint8_t(c);
            a = d;
            if (a == 0) return;
        }
    }

    void compress(uint8_t plain, std::vector<uint8_t>& out) {
        std::vector<int> bits;
        unsigned a = plain + 256u;
        while (a != 0) {
            unsigned parent = Up[a];
            bits.push_back(Right[parent] == a ? 1 : 0);
            a = parent;
        }
        for (size_t i = bits.size(); i-- > 0;) {
            if (bits[i]) OutByte |= 1u << BitPos;
            ++bitsWritten;
            if (BitPos == 7) {
                out.push_back(uint8_t(OutByte));
                BitPos = 0;
                OutByte = 0;
            } else {
                ++BitPos;
            }
        }
        splay(plain);
    }

    void finish(std::vector<uint8_t>& out) {
        if (BitPos != 0) out.push_back(uint8_t(OutByte));
        BitPos = 0;
        OutByte = 0;
    }

    // Decodes one value from `in` at `pos` (advanced as bytes are used); -1 when it runs out.
    int expand(const std::vector<uint8_t>& in, size_t& pos) {
        unsigned a = 0;
        while (a <= 255) {
            if (InBitPos == 7) {
                if (pos >= in.size()) return -1;
                InByte = in[pos++];
                InBitPos = 0;
            } else {
                ++InBitPos;
            }
            a = (InByte >> InBitPos) & 1 ? Right[a] : Left[a];
        }
        splay(a - 256);
        return int(a - 256);
    }

    static std::vector<uint8_t> encode(const std::vector<uint8_t>& plain) {
        RefCoder c;
        std::vector<uint8_t> out;
        for (uint8_t v : plain) c.compress(v, out);
        c.finish(out);
        return out;
    }
};

}  // namespace talvik::testing
