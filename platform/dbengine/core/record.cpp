/*
 * Derives a table's record layout from its field list and compares records on the leading key
 * fields. The comparisons rely on key fields coming first in the record and on the codec's
 * encodings, whose byte order is value order. layout() must run after fields change and before
 * keyWidth, compareKeys or blankRecord are used.
 */
#include "platform/dbengine/core/record.h"

#include "platform/dbengine/core/codec.h"

namespace talvik {

// Only a plain index on one field with no options counts as non-composite.
bool SecondaryIndex::composite() const {
    return fields.size() != 1 || named || caseInsensitive || unique || descending;
}

// Packs fields back to back. For example, Alpha size 10, Short and Memo size 20 get offsets 0, 10
// and 12, blob slots -1, -1 and 0, and recordSize 32.
void TableData::layout() {
    int offset = 0;
    blobCount = 0;
    for (Field& f : fields) {
        f.width = storedWidth(f.code, f.size);
        f.offset = offset;
        offset += f.width;
        f.blobSlot = isBlobCode(f.code) ? blobCount++ : -1;
    }
    recordSize = offset;
}

// The loop bound stops a keyFields larger than the field count from overrunning.
int TableData::keyWidth() const {
    int w = 0;
    for (int i = 0; i < keyFields && i < static_cast<int>(fields.size()); ++i)
        w += fields[static_cast<size_t>(i)].width;
    return w;
}

int TableData::compareKeys(const Record& a, const Record& b) const {
    return a.raw.compare(b.raw, static_cast<size_t>(keyWidth()));
}

int TableData::compareKeyPrefix(const Record& r, std::string_view prefix) {
    return r.raw.comparePrefix(prefix);
}

// All-zero bytes are the blank value of every field type (isBlank).
std::unique_ptr<Record> TableData::blankRecord() const {
    auto r = std::make_unique<Record>();
    r->raw.assign(static_cast<size_t>(recordSize), '\0');
    r->blobs.resize(static_cast<size_t>(blobCount));
    return r;
}

}  // namespace talvik
