// The blob file's allocation: where each blob goes and, once the file is open, writing it there.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/core/error.h"
#include "platform/dbengine/core/codec.h"
#include "platform/dbengine/filenames.h"
#include "platform/dbengine/paradox/image.h"
#include "platform/dbengine/paradox/pxcrypt.h"

namespace talvik::paradox {

// ---- BlobStore -----------------------------------------------------------------------------------

BlobStore::BlobStore() {
    // Builds one kMbUnit header block and puts it at offset 0, so size_ covers the header before
    // any blob is placed.
    Bytes h(kMbUnit, 0);
    uint8_t* p = h.data();
    putLE16(p + 0x01, 1);
    putLE16(p + 0x03, 1);
    const uint8_t constant[6] = {0x82, 0x73, 0x02, 0x00, 0x29, 0x00};
    std::memcpy(p + 0x05, constant, 6);
    putLE16(p + 0x0B, 0x1000);
    putLE16(p + 0x0D, 0x1000);
    p[0x10] = 0x10;
    putLE16(p + 0x11, 0x40);
    putLE16(p + 0x13, 0x800);
    putLE16(p + 0x29, 0x02A1);
    put(0, h.data(), h.size());
}

// size_ is the highest end written so far.
void BlobStore::put(size_t offset, const uint8_t* data, size_t size) {
    size_ = std::max(size_, offset + size);
    if (fd_ < 0) {
        // Before attach, writes go into the in-memory image, which grows with zero bytes.
        if (file_.size() < offset + size) file_.resize(offset + size, 0);
        std::memcpy(file_.data() + offset, data, size);
        return;
    }
    // The data is copied because encryption works in place and the caller's data is const.
    Bytes out(data, data + size);
    if (key_) px_encrypt_mb_block(out.data(), out.data(), key_, out.size());
    dbfiles::writeAt(fd_, out.data(), out.size(), static_cast<off_t>(offset), path_);
}

uint32_t BlobStore::store(const std::string& data) {
    // A blob over 2048 bytes gets its own block: a 9-byte head and the data, rounded up to whole
    // units, appended at size_.
    if (data.size() > 2048) {
        const size_t units = (data.size() + 9 + kMbUnit - 1) / kMbUnit;
        const size_t at = size_;
        if (at + units * kMbUnit > 0xFFFFFF00u) throw Error(Error::Kind::Unsupported, "blob file too large");
        Bytes block(units * kMbUnit, 0);
        block[0] = 2;
        putLE16(block.data() + 1, static_cast<uint32_t>(units));
        putLE32(block.data() + 3, static_cast<uint32_t>(data.size()));
        putLE16(block.data() + 7, 1);
        std::memcpy(block.data() + 9, data.data(), data.size());
        put(at, block.data(), block.size());
        // Slot words carry a slot index of at most 63 in their low bits, so setting the low byte
        // to 0xFF marks this word as a whole-block offset.
        return static_cast<uint32_t>(at) | 0xFF;
    }
    // Smaller blobs share a sub-block in 16-byte chunks, so a 40-byte blob takes 3 chunks and its
    // last chunk holds 8 bytes.
    const size_t chunks = (data.size() + 15) / 16;
    // A new sub-block starts when there is none, when all 64 slots are used, or when the chunks
    // would run past chunk 255.
    if (sub_.empty() || nextSlot_ < 0 || nextChunk_ + chunks > 256) {
        if (size_ + kMbUnit > 0xFFFFFF00u) throw Error(Error::Kind::Unsupported, "blob file too large");
        subOffset_ = size_;
        sub_.assign(kMbUnit, 0);
        sub_[0] = 3;
        putLE16(sub_.data() + 1, 1);
        nextSlot_ = 63;
        // Slots are handed out downward from 63. Chunk data begins at byte 0x150, past the slot
        // table, which ends at 12 + 5 × 64 = 332.
        nextChunk_ = 0x15;
    }
    uint8_t* slot = sub_.data() + 12 + 5 * nextSlot_;
    slot[0] = static_cast<uint8_t>(nextChunk_);
    slot[1] = static_cast<uint8_t>(chunks);
    putLE16(slot + 2, 1);
    slot[4] = static_cast<uint8_t>(data.size() - (chunks - 1) * 16);
    std::memcpy(sub_.data() + nextChunk_ * 16, data.data(), data.size());
    // The whole sub-block is written again on each store.
    put(subOffset_, sub_.data(), sub_.size());
    nextChunk_ += chunks;
    const uint32_t word = static_cast<uint32_t>(subOffset_) | static_cast<uint32_t>(nextSlot_);
    --nextSlot_;
    return word;
}

Bytes BlobStore::takeFile(uint32_t key) {
    Bytes out = std::move(file_);
    file_.clear();
    // The image is encrypted as a whole only when key is nonzero; file_ is left empty.
    if (key) px_encrypt_mb_block(out.data(), out.data(), key, out.size());
    return out;
}

void BlobStore::attach(int fd, uint32_t key, std::string path) {
    fd_ = fd;
    key_ = key;
    path_ = std::move(path);
    // After this call, puts go to fd_ and the in-memory image is dropped, so takeFile must be
    // called before attach.
    file_.clear();
}

}  // namespace talvik::paradox
