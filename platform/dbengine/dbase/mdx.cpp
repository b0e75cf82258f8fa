/*
 * Builds the bytes of a production index with one tag over the given key and record-number pairs,
 * and reads that tag's name and expression back. Leaves hold the keys in the order given, and
 * inner levels are stacked on them until one root remains. Each node takes a 1024-byte block of
 * two 512-byte pages after six header pages. Each node's greatest key is taken from its last item,
 * so the keys must arrive sorted.
 */
#include "platform/dbengine/dbase/mdx.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/dbengine/core/codec.h"

namespace talvik::dbase {

using Bytes = std::vector<uint8_t>;

Bytes buildMdx(const std::string& base, const std::string& tagName, const std::string& expression,
               int keyLength, const std::vector<std::pair<std::string, uint32_t>>& keys) {
    // Key plus 4-byte pointer, rounded up to a multiple of 4: for keyLength 10, (10+4+3)/4*4 = 16,
    // so maxKeys = 1016/16 = 63.
    const int itemLength = (keyLength + 4 + 3) / 4 * 4;
    const int maxKeys = (1024 - 8) / itemLength;
    // With maxKeys 63 a leaf holds 62 keys, and an inner node holds 62 items plus its last child
    // in the closing slot.
    const size_t perNode = static_cast<size_t>(std::max(2, maxKeys - 1));  // room for the closing slot
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);

    struct Node {
        std::vector<std::pair<std::string, uint32_t>> items;  // key, pointer
        uint32_t extra = 0;                                   // inner nodes: last child
        bool leaf = true;
        std::string greatest;
    };
    std::vector<Node> nodes;
    std::vector<size_t> level;
    // With no keys the loop still makes one empty leaf, so the tree always has a root.
    for (size_t i = 0; i < keys.size() || (i == 0 && keys.empty()); i += perNode) {
        Node n;
        for (size_t k = i; k < std::min(keys.size(), i + perNode); ++k) n.items.push_back(keys[k]);
        n.greatest = n.items.empty() ? std::string() : n.items.back().first;
        nodes.push_back(std::move(n));
        level.push_back(nodes.size() - 1);
        if (keys.empty()) break;
    }
    // Node i sits at page 6 + 2i, past the header pages. For 100 keys of length 10 the leaves hold
    // 62 and 38 keys at pages 6 and 8, and the root is at page 10.
    auto pageOf = [](size_t node) { return static_cast<uint32_t>(6 + 2 * node); };
    // Each pass groups up to perNode + 1 children under one new node until one node is left.
    while (level.size() > 1) {
        std::vector<size_t> upper;
        for (size_t i = 0; i < level.size(); i += perNode + 1) {
            Node n;
            n.leaf = false;
            size_t end = std::min(level.size(), i + perNode + 1);
            for (size_t k = i; k + 1 < end; ++k)
                n.items.emplace_back(nodes[level[k]].greatest, pageOf(level[k]));
            // The last child of a group carries no key. Its page goes into the closing slot, and
            // its greatest key becomes the group's.
            n.extra = pageOf(level[end - 1]);
            n.greatest = nodes[level[end - 1]].greatest;
            nodes.push_back(std::move(n));
            upper.push_back(nodes.size() - 1);
        }
        level = std::move(upper);
    }
    // Nodes are appended level by level, so the single node left is the root and the last one
    // written.
    const uint32_t root = pageOf(level.front());
    const uint32_t pages = static_cast<uint32_t>(6 + 2 * nodes.size());

    // The file is zero-filled, so every byte not set below, and every unused item slot, reads as
    // zero.
    Bytes f(static_cast<size_t>(pages) * 512, 0);
    uint8_t* p = f.data();
    p[0] = 2;
    p[1] = static_cast<uint8_t>(tm.tm_year);
    p[2] = static_cast<uint8_t>(tm.tm_mon + 1);
    p[3] = static_cast<uint8_t>(tm.tm_mday);
    std::memcpy(p + 4, base.data(), std::min<size_t>(base.size(), 15));
    putLE16(p + 20, 2);
    putLE16(p + 22, 1024);
    p[24] = 1;
    p[25] = 0x30;
    p[26] = 0x20;
    putLE16(p + 28, 1);
    putLE32(p + 32, pages);
    p[44] = p[1];
    p[45] = p[2];
    p[46] = p[3];
    p[529] = 1;
    // The first tag entry holds page 4, where the tag header below is written.
    uint8_t* tag = p + 544;
    putLE32(tag, 4);
    std::memcpy(tag + 4, tagName.data(), std::min<size_t>(tagName.size(), 10));
    tag[15] = 0x10;
    tag[19] = 0x02;
    tag[20] = 'C';
    uint8_t* th = p + 2048;
    putLE32(th, root);
    putLE32(th + 4, pages - 4);
    // The primary index refuses a second record with its key: a distinct tag (0x20 | 0x40 beside
    // the field-key bit, 0x21 in the unique byte).
    th[8] = 0x70;
    th[9] = 'C';
    putLE16(th + 12, static_cast<uint32_t>(keyLength));
    putLE16(th + 14, static_cast<uint32_t>(maxKeys));
    putLE16(th + 18, static_cast<uint32_t>(itemLength));
    th[20] = 4;
    th[23] = 0x21;
    std::memcpy(th + 24, expression.data(), std::min<size_t>(expression.size(), 219));
    th[246] = 1;
    // A node starts with its item count, and its items start 8 bytes in.
    for (size_t i = 0; i < nodes.size(); ++i) {
        uint8_t* b = p + static_cast<size_t>(pageOf(i)) * 512;
        const Node& n = nodes[i];
        putLE32(b, static_cast<uint32_t>(n.items.size()));
        uint8_t* item = b + 8;
        for (const auto& [key, ptr] : n.items) {
            putLE32(item, ptr);
            std::memcpy(item + 4, key.data(), std::min<size_t>(key.size(), static_cast<size_t>(keyLength)));
            item += itemLength;
        }
        if (!n.leaf) putLE32(item, n.extra);
    }
    return f;
}

bool readMdxTag(const Bytes& f, std::string& name, std::string& expression) {
    // A file shorter than the header pages plus one page, or with no tag, gives false.
    if (f.size() < 2048 + 512 || f[0] < 2) return false;
    if (getLE16(f.data() + 28) < 1) return false;
    // The tag header's page comes from the first tag entry, as buildMdx writes it.
    uint32_t page = getLE32(f.data() + 544);
    size_t at = static_cast<size_t>(page) * 512;
    if (at + 256 > f.size()) return false;
    name = std::string(reinterpret_cast<const char*>(f.data() + 548),
                       strnlen(reinterpret_cast<const char*>(f.data() + 548), 11));
    expression = std::string(reinterpret_cast<const char*>(f.data() + at + 24),
                             strnlen(reinterpret_cast<const char*>(f.data() + at + 24), 220));
    // Without an expression the tag is treated as absent.
    return !expression.empty();
}

}  // namespace talvik::dbase
