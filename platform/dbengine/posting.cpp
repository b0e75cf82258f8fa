// Changing records: append, insert, edit, post and delete, the checks a record must pass,
// and the write-behind that carries each change to the files.
#include <algorithm>
#include <functional>

#include "platform/dbengine/core/codec.h"
#include "platform/dbengine/dbase/dbffile.h"
#include "platform/dbengine/tableimpl.h"

namespace talvik {

namespace {
// A change that comes alone reaches the files at once. Changes that follow it closely (a program
// appending records in a loop) stay in the layout and are written together with the first change
// this long after the last write, or by FlushBuffers and Close: a run of posts into the same blocks
// then writes each block once instead of once per post.
constexpr auto kWriteBehind = std::chrono::milliseconds(250);

// Brings the files in line with a change already made to the records: in place when the layout
// can take it, else by writing the table whole. When that fails, 'undo' takes the change back and
// the files are written again from what is left, so that a failed change leaves no trace.
// 'inPlace' is bool(paradox::TableImage&), 'undo' void(): templates, so that a post builds no
// function objects on the heap.
template <typename InPlace, typename Undo>
void commitChange(Table::Impl& d, InPlace&& inPlace, Undo&& undo) {
    bool ours = false;  // from here on, changes to the files are this open's own
    try {
        requireUnchanged(d);
        ours = true;
        const auto now = std::chrono::steady_clock::now();
        const bool due = now - d.lastWrite >= kWriteBehind;
        if (d.image && !d.dirty) {
            d.dirty = true;
            if (inPlace(*d.image)) {
                if (due) {
                    d.image->flush();
                    d.lastWrite = now;
                    ::fstat(d.image->dbDescriptor(), &d.seen);
                }
                d.dirty = false;
                return;
            }
            d.dirty = false;
        }
        // Written whole (a dBase table, or a change the layout cannot take in place): at once when
        // due, else with a later change, so that a burst of such changes writes the table once.
        if (!due) {
            d.image.reset();
            d.dirty = true;
            return;
        }
        saveTable(d);
    } catch (...) {
        if (ours && d.image) ::fstat(d.image->dbDescriptor(), &d.seen);
        d.image.reset();
        undo();
        if (d.dirty) {
            try {
                saveTable(d);
            } catch (...) {
                // Close tries once more and reports it.
            }
        }
        throw;
    }
}

}  // namespace

namespace {
void requireWritable(const Table::Impl& d) {
    d.requireActive();
    if (d.readOnly) throw Error(Kind::Invalid, "Table " + d.name() + " is open read-only");
    if (!d.data.damagedIndex.empty())
        throw Error(Kind::Corrupt, "Table " + d.name() + " cannot be changed: its index file " +
                                       d.data.damagedIndex + " is damaged");
    // Writing what could be read would make the lost records lost for good.
    if (d.data.recordsLost)
        throw Error(Kind::Corrupt, "Table " + d.name() + " can only be read: " + d.data.cut);
}
}  // namespace

void Table::Append() {
    Impl& d = *d_;
    requireWritable(d);
    if (d.state != TDataSetState::dsBrowse) Post();
    d.edit = d.data.blankRecord();
    d.editing = nullptr;
    d.state = TDataSetState::dsInsert;
}

void Table::Insert() {
    Append();
}

void Table::Edit() {
    Impl& d = *d_;
    requireWritable(d);
    if (d.state == TDataSetState::dsEdit || d.state == TDataSetState::dsInsert) return;
    if (!d.current) throw Error(Kind::Invalid, "Table " + d.name() + " has no current record to edit");
    d.edit = std::make_unique<Record>(*d.current);
    d.editing = d.current;
    d.state = TDataSetState::dsEdit;
}

void Table::Cancel() {
    Impl& d = *d_;
    if (d.state != TDataSetState::dsEdit && d.state != TDataSetState::dsInsert) return;
    d.edit.reset();
    d.editing = nullptr;
    d.state = TDataSetState::dsBrowse;
}

namespace {
// Records at rest are packed: comparing them through an index's order takes their bytes without
// unpacking them in place.
int compareUnder(const paradox::SortOrder& under, const Record& a, const Record& b) {
    const size_t n = std::min({under.span(), a.raw.size(), b.raw.size()});
    constexpr size_t kOnStack = 512;
    if (n <= kOnStack) {
        // The common case, inside every search of a unique index: no scratch to find or grow.
        char x[kOnStack], y[kOnStack];
        a.raw.copyTo(x, n);
        b.raw.copyTo(y, n);
        return under.compare(std::string_view(x, n), std::string_view(y, n));
    }
    thread_local std::string heldA, heldB;
    return under.compare(a.raw.view(heldA, n), b.raw.view(heldB, n));
}

std::vector<Record*>::iterator firstNotBelow(const paradox::SortOrder& under, std::vector<Record*>& order,
                                             const Record& key) {
    return std::lower_bound(order.begin(), order.end(), &key, [&](const Record* r, const Record* k) {
        return compareUnder(under, *r, *k) < 0;
    });
}

}  // namespace

namespace {
// What a record gets and must have before it goes into the table: autoincrement values (counting
// on from 'autoInc') and a value in every required field.
void completeRecord(const Table::Impl& d, Record& rec, uint32_t& autoInc) {
    const TableData& data = d.data;
    for (const Field& fd : data.fields) {
        if (fd.code != pxAutoInc) continue;
        auto* p = reinterpret_cast<uint8_t*>(rec.raw.data()) + fd.offset;
        if (isBlank(p, 4)) {
            if (autoInc >= 0x7FFFFFFF)
                throw Error(Kind::Invalid,
                            "Table " + d.name() + ": field " + fd.name + " has run out of numbers");
            encodeInt32(p, static_cast<int32_t>(++autoInc));
        } else {
            int32_t v = decodeInt32(p);
            if (v > 0 && static_cast<uint32_t>(v) > autoInc) autoInc = static_cast<uint32_t>(v);
        }
    }
    for (size_t i = 0; i < data.fields.size(); ++i) {
        if (!d.required[i]) continue;
        const Field& fd = data.fields[i];
        bool blank = fd.blobSlot >= 0
                         ? rec.blobs[static_cast<size_t>(fd.blobSlot)].empty()
                         : isBlank(reinterpret_cast<const uint8_t*>(rec.raw.data()) + fd.offset, fd.width);
        if (blank)
            throw Error(Kind::Invalid, "Field " + fd.name + " of table " + d.name() + " must have a value");
    }
}
}  // namespace

void Table::Post() {
    Impl& d = *d_;
    d.requireActive();
    if (d.state != TDataSetState::dsEdit && d.state != TDataSetState::dsInsert) return;
    TableData& data = d.data;
    Record& rec = *d.edit;
    const bool inserting = d.state == TDataSetState::dsInsert;

    uint32_t autoInc = data.autoInc;
    completeRecord(d, rec, autoInc);
    auto& records = data.records;
    if (data.keyFields > 0) {
        auto it = std::lower_bound(
            records.begin(), records.end(), rec,
            [&](const std::unique_ptr<Record>& r, const Record& k) { return data.compareKeys(*r, k) < 0; });
        if (it != records.end() && data.compareKeys(**it, rec) == 0 && it->get() != d.editing)
            throw Error(Kind::Invalid,
                        "Key violation in table " + d.name() + ": index " +
                            (d.primaryName.empty() ? std::string("(primary)") : d.primaryName) +
                            " already holds this key");
    }
    if (!d.uniqueValid) {
        d.uniqueOrder.assign(data.indexes.size(), {});
        d.uniqueUnder.assign(data.indexes.size(), {});
        for (size_t x = 0; x < data.indexes.size(); ++x) {
            const auto& si = data.indexes[x];
            if (!si.unique) continue;
            const auto& under = d.uniqueUnder[x] = paradox::secondaryOrder(data, si, false);
            auto& order = d.uniqueOrder[x];
            order.reserve(records.size());
            for (const auto& r : records) order.push_back(r.get());
            std::stable_sort(order.begin(), order.end(), [&](const Record* a, const Record* b) {
                return compareUnder(under, *a, *b) < 0;
            });
        }
        d.uniqueValid = true;
    }
    for (size_t x = 0; x < data.indexes.size(); ++x) {
        const auto& si = data.indexes[x];
        if (!si.unique) continue;
        auto& order = d.uniqueOrder[x];
        // Tables written elsewhere may already hold equal keys, so the whole run of them is looked at.
        const auto& under = d.uniqueUnder[x];
        for (auto it = firstNotBelow(under, order, rec);
             it != order.end() && compareUnder(under, **it, rec) == 0; ++it)
            if (*it != d.editing)
                throw Error(Kind::Invalid, "Key violation in table " + d.name() + ": index " + si.name +
                                               " already holds this key");
    }

    const uint32_t autoIncBefore = data.autoInc;
    data.autoInc = autoInc;
    // Should the bookkeeping below fail halfway, the orders are rebuilt on the next Post.
    d.uniqueValid = false;
    if (!inserting) {
        for (size_t x = 0; x < data.indexes.size(); ++x) {
            if (!data.indexes[x].unique) continue;
            auto& order = d.uniqueOrder[x];
            auto it = firstNotBelow(d.uniqueUnder[x], order, *d.editing);
            while (it != order.end() && *it != d.editing) ++it;
            if (it != order.end()) order.erase(it);
        }
    }
    auto placeByKey = [&](std::unique_ptr<Record> owned) {
        auto pos = std::upper_bound(
            records.begin(), records.end(), *owned,
            [&](const Record& k, const std::unique_ptr<Record>& r) { return data.compareKeys(k, *r) < 0; });
        records.insert(pos, std::move(owned));
    };
    auto ordinalOf = [&](const Record* r) {
        return static_cast<size_t>(
            std::find_if(records.begin(), records.end(), [&](const auto& p) { return p.get() == r; }) -
            records.begin());
    };
    Record* target;
    if (inserting) {
        auto owned = std::move(d.edit);
        target = owned.get();
        if (data.keyFields > 0)
            placeByKey(std::move(owned));
        else
            records.push_back(std::move(owned));
        // A record the files did not take stays in the edit buffer, to be corrected or cancelled.
        commitChange(
            d,
            [&](paradox::TableImage& image) {
                image.inserted(*target);
                return true;
            },
            [&] {
                auto it = records.begin() + static_cast<long>(ordinalOf(target));
                d.edit = std::move(*it);
                records.erase(it);
                data.autoInc = autoIncBefore;
            });
    } else {
        target = d.editing;
        // Only a table without key finds the record in its files by its place.
        const size_t ordinal = data.keyFields > 0 ? 0 : ordinalOf(target);
        const Record before = *target;
        bool keyMoved = data.keyFields > 0 && data.compareKeys(*target, rec) != 0;
        *target = std::move(rec);
        auto move = [&] {
            auto it = records.begin() + static_cast<long>(ordinalOf(target));
            auto owned = std::move(*it);
            records.erase(it);
            placeByKey(std::move(owned));
        };
        if (keyMoved) move();
        commitChange(
            d, [&](paradox::TableImage& image) { return image.replaced(ordinal, before, *target); },
            [&] {
                d.edit = std::make_unique<Record>(*target);
                *target = before;
                if (keyMoved) move();
                data.autoInc = autoIncBefore;
            });
    }
    for (size_t x = 0; x < data.indexes.size(); ++x) {
        const auto& si = data.indexes[x];
        if (!si.unique) continue;
        auto& order = d.uniqueOrder[x];
        const auto& under = d.uniqueUnder[x];
        auto it = std::upper_bound(
            order.begin(), order.end(), static_cast<const Record*>(target),
            [&](const Record* k, const Record* r) { return compareUnder(under, *k, *r) < 0; });
        order.insert(it, target);
    }
    d.uniqueValid = true;
    d.edit.reset();
    d.editing = nullptr;
    d.state = TDataSetState::dsBrowse;
    target->raw.pack();
    d.moveTo(target);
    d.eof = d.bof = false;
    d.changed();
    for (Table* detail : d.details)
        if (detail->Active()) detail->First();
}

int Table::AppendStreamed(const std::function<bool(Table&)>& next) {
    Impl& d = *d_;
    requireClosed(d, "the records");
    const bool wasExclusive = d.exclusive;
    d.exclusive = true;
    try {
        Open();
    } catch (...) {
        d.exclusive = wasExclusive;
        throw;
    }
    int count = 0;
    try {
        if (!d.dbase)
            throw Error(Kind::Unsupported, "Table " + d.name() + ": only dBase tables are written streamed");
        if (!d.data.records.empty()) throw Error(Kind::Invalid, "Table " + d.name() + " is not empty");
        dbase::DbfWriter writer(d.dir, d.fileName, d.data, d.primaryName, d.display);
        uint32_t autoInc = d.data.autoInc;
        for (;;) {
            Append();
            if (!next(*this)) break;
            completeRecord(d, *d.edit, autoInc);
            writer.add(*d.edit);
            ++count;
            Cancel();  // the record is in the writer's files; the table never holds it
        }
        d.data.autoInc = autoInc;
        writer.commit();
    } catch (...) {
        Cancel();
        Close();
        d.exclusive = wasExclusive;
        throw;
    }
    // The records are in the files only; this open never held them, so it has nothing to save.
    Cancel();
    Close();
    d.exclusive = wasExclusive;
    return count;
}

void Table::Delete() {
    Impl& d = *d_;
    requireWritable(d);
    if (d.state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    Cancel();
    if (!d.current) throw Error(Kind::Invalid, "Table " + d.name() + " has no current record to delete");
    Record* gone = d.current;
    Next();
    Record* next = d.eof && d.current == gone ? nullptr : d.current;
    auto& records = d.data.records;
    auto it = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.get() == gone; });
    if (it == records.end()) return;
    const auto ordinal = static_cast<size_t>(it - records.begin());
    std::unique_ptr<Record> owned = std::move(*it);
    records.erase(it);
    d.dataReplaced();
    d.changed();
    commitChange(
        d, [&](paradox::TableImage& image) { return image.erased(ordinal, *owned); },
        [&] {
            records.insert(records.begin() + static_cast<long>(ordinal), std::move(owned));
            d.current = gone;
        });
    d.current = next;
    if (!next) Last();
}

}  // namespace talvik
