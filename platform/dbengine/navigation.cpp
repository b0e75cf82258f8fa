// Moving the cursor: the view in index order with filters and master-detail links, and
// uni-directional opens that walk the records in chunks.
#include <algorithm>
#include <utility>

#include "platform/dbengine/tableimpl.h"

namespace talvik {

namespace {
// Whether the master-detail link limits what this table shows.
bool linked(const Table::Impl& d) {
    return d.master && d.master->Active() && !d.masterFieldNames.empty();
}

// The edit buffer lent to the link's fields, to store a value as they store it.
struct Probe {
    Table::Impl& d;
    const TDataSetState state = d.state;
    std::unique_ptr<Record> edit = std::move(d.edit);
    explicit Probe(Table::Impl& impl) : d(impl) {
        d.edit = d.data.blankRecord();
        d.state = TDataSetState::dsInsert;
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
    ~Probe() {
        d.edit = std::move(edit);
        d.state = state;
    }
};

// Puts into d.link the master's link values on its current record as this table's leading key
// fields store them: the bytes that begin the key of every record in the master's range; nothing
// when the master has no record.
void findLink(Table& table, Table::Impl& d) {
    Table& master = *d.master;
    if (!Table::Impl::hasRecord(master)) {
        d.link.reset();
        return;
    }
    const Table::Impl& m = Table::Impl::of(master);
    const TableData& data = d.data;
    if (d.masterFieldNames.size() > static_cast<size_t>(data.keyFields))
        throw Error(Kind::Invalid, "Table " + d.name() + ": master fields exceed the primary key");
    std::string& key = d.link ? *d.link : d.link.emplace();
    key.clear();
    std::unique_ptr<Probe> probe;  // only for a field stored otherwise
    try {
        for (size_t k = 0; k < d.masterFieldNames.size(); ++k) {
            TField& src = master.FieldByName(d.masterFieldNames[k]);
            const Field& from = m.data.fields[static_cast<size_t>(src.FieldNo() - 1)];
            const Field& to = data.fields[k];
            if (from.code == to.code && from.width == to.width) {
                // Stored alike in both tables: the value as the master holds it.
                key.append(m.readRecord()->raw.data() + from.offset, static_cast<size_t>(from.width));
                continue;
            }
            // Otherwise as a value given to the key field is stored.
            if (!probe) probe = std::make_unique<Probe>(d);
            TField& dst = table.Fields(static_cast<int>(k));
            if (src.IsNull())
                dst.Clear();
            else
                dst.SetAsString(src.AsString());
            key.append(d.edit->raw.data() + to.offset, static_cast<size_t>(to.width));
        }
    } catch (...) {
        d.link.reset();
        throw;
    }
}

// Orders records against the stored bytes of leading key fields, to search for a link's range.
struct ByLink {
    bool operator()(const std::unique_ptr<Record>& r, const std::string& key) const {
        return TableData::compareKeyPrefix(*r, key) < 0;
    }
    bool operator()(const std::string& key, const std::unique_ptr<Record>& r) const {
        return TableData::compareKeyPrefix(*r, key) > 0;
    }
};

bool beginsWithLink(const Table::Impl& d, const Record& r) {
    return TableData::compareKeyPrefix(r, *d.link) == 0;
}

// Whether the records held end inside the master's range: it may go on in the records after them.
bool rangeGoesOn(const Table::Impl& d) {
    return d.link && !d.data.records.empty() && beginsWithLink(d, *d.data.records.back());
}

void buildView(Table::Impl& d) {
    if (d.viewValid) return;
    TableData& data = d.data;
    if (d.activeIndex >= 0 && !d.secondaryValid) {
        const auto& si = data.indexes[static_cast<size_t>(d.activeIndex)];
        d.secondaryOrder.clear();
        d.secondaryOrder.reserve(data.records.size());
        for (size_t i : paradox::indexOrder(data, si)) d.secondaryOrder.push_back(data.records[i].get());
        d.secondaryValid = true;
    }
    std::vector<Record*>& view = d.view;
    view.clear();
    if (!linked(d)) {
        if (d.activeIndex >= 0) {
            view = d.secondaryOrder;
        } else {
            view.reserve(data.records.size());
            for (const auto& r : data.records) view.push_back(r.get());
        }
    } else if (d.link && d.activeIndex < 0) {
        // The link fields lead the primary key that the records are kept in: the range is found by
        // searching.
        const auto [from, to] = std::equal_range(data.records.begin(), data.records.end(), *d.link, ByLink{});
        for (auto it = from; it != to; ++it) view.push_back(it->get());
    } else if (d.link) {
        // In a secondary index's order the range is scattered.
        for (Record* r : d.secondaryOrder)
            if (beginsWithLink(d, *r)) view.push_back(r);
    }
    d.viewValid = true;
}

bool accepts(Table& table, Table::Impl& d, Record* r) {
    if (!d.filtered || !d.filter) return true;
    d.filterRecord = r;
    struct Reset {
        Table::Impl& d;
        Record* r;
        ~Reset() {
            d.filterRecord = nullptr;
            // What the filter read of a record it passed over need not stay unpacked.
            if (r != d.current && r != d.editing && !d.stream) r->raw.pack();
        }
    } reset{d, r};
    return d.filter(table);
}

long positionOf(Table::Impl& d) {
    if (!d.current) return -1;
    if (d.pos >= 0 && static_cast<size_t>(d.pos) < d.view.size() &&
        d.view[static_cast<size_t>(d.pos)] == d.current)
        return d.pos;
    auto it = std::find(d.view.begin(), d.view.end(), d.current);
    d.pos = it == d.view.end() ? -1 : static_cast<long>(it - d.view.begin());
    return d.pos;
}

void leaveEditing(Table& t, Table::Impl& d) {
    if (d.state == TDataSetState::dsEdit || d.state == TDataSetState::dsInsert) t.Post();
}
}  // namespace

namespace {
constexpr size_t kStreamChunk = 512;

void requireBothWays(const Table::Impl& d, const char* what) {
    if (d.stream)
        throw Error(Kind::Unsupported,
                    std::string(what) + " is not possible in the uni-directional open of table " + d.name());
}

// Reads the next records of a uni-directional walk into 'fresh'; false at the end. Only records in
// key order can be walked this way: a link's range is searched for among them, and a detail walks
// on from where it stands because nothing it let go of belongs to a later range.
bool readChunk(Table::Impl& d, std::vector<std::unique_ptr<Record>>& fresh) {
    if (!d.stream->next(fresh, kStreamChunk)) return false;
    const size_t kw = static_cast<size_t>(d.data.keyWidth());
    if (kw > 0) {
        // Each record against the one before it; only the chunk's last key is kept, for the next.
        const Record* previous = nullptr;
        for (const auto& r : fresh) {
            if (previous ? d.data.compareKeys(*r, *previous) < 0
                         : TableData::compareKeyPrefix(*r, d.streamLastKey) < 0)
                throw Error(Kind::Unsupported, "Table " + d.name() +
                                                   ": its records are not stored in key order, so it "
                                                   "cannot be read uni-directionally");
            previous = r.get();
        }
        if (previous) d.streamLastKey = previous->raw.substr(0, kw);
    }
    return true;
}

void holdRecords(Table::Impl& d, std::vector<std::unique_ptr<Record>> records) {
    d.data.records = std::move(records);
    d.current = nullptr;
    d.pos = -1;
    d.secondaryValid = false;
    d.viewValid = false;
    d.dataReplaced();
}

// The next records of a uni-directional walk in place of the ones it holds; false (and the old
// ones kept) at the end.
bool takeChunk(Table::Impl& d) {
    std::string lastHeld = d.streamLastKey;
    std::vector<std::unique_ptr<Record>> fresh;
    if (!readChunk(d, fresh)) return false;
    if (!d.data.records.empty()) d.streamDropped = std::move(lastHeld);
    holdRecords(d, std::move(fresh));
    return true;
}

void startWalk(Table::Impl& d) {
    d.stream->restart();
    d.streamLastKey.clear();
    d.streamDropped.clear();
    d.data.records.clear();
    takeChunk(d);
}

// Brings a linked uni-directional walk to where the link's range begins. It goes on from where it
// stands while every record it let go of sorts before the range, taking further records only
// while all it holds sort before it (so an empty range reads no further than the first record
// behind it); otherwise, when the master starts over and when it holds nothing yet (just opened),
// the walk starts over.
void walkToRange(Table::Impl& d, bool startsOver) {
    if (startsOver || d.data.records.empty() ||
        (!d.streamDropped.empty() && (!d.link || d.streamDropped.compare(0, d.link->size(), *d.link) >= 0)))
        startWalk(d);
    if (!d.link) return;
    while (!d.data.records.empty() && TableData::compareKeyPrefix(*d.data.records.back(), *d.link) < 0 &&
           takeChunk(d)) {
    }
}

// Takes the records after the ones held when the link's range goes on into them; false when the
// range has no more records. When it ended with the records held, the next ones are kept behind
// them for the master's later ranges, and the range's last record stays readable.
bool continueRange(Table::Impl& d) {
    if (!rangeGoesOn(d)) return false;
    std::string lastHeld = d.streamLastKey;
    std::vector<std::unique_ptr<Record>> fresh;
    if (!readChunk(d, fresh)) return false;
    if (beginsWithLink(d, *fresh.front())) {
        d.streamDropped = std::move(lastHeld);
        holdRecords(d, std::move(fresh));
        return true;
    }
    for (auto& r : fresh) d.data.records.push_back(std::move(r));
    return false;
}

// Reads the rest of a linked uni-directional walk's file once the master's walk has ended, so that
// it has read the whole file as a walk that reaches its end does: its Warning then tells whether
// the file was whole and RecordsRead how many records it gave. Records that go on with the last
// range join the ones held.
void readToEnd(Table::Impl& d) {
    bool goesOn = rangeGoesOn(d);
    bool dropped = false;
    std::vector<std::unique_ptr<Record>> fresh;
    while (readChunk(d, fresh)) {
        auto it = fresh.begin();
        for (; goesOn && it != fresh.end() && beginsWithLink(d, **it); ++it)
            d.data.records.push_back(std::move(*it));
        goesOn = goesOn && it == fresh.end();
        dropped = dropped || it != fresh.end();
        fresh.clear();
    }
    if (dropped) d.streamDropped = d.streamLastKey;
    d.viewValid = false;
}

// The master ended its walk: its uni-directional details read on to the end of their files.
void walkEnded(Table::Impl& d) {
    for (Table* detail : d.details) {
        Table::Impl& dd = Table::Impl::of(*detail);
        if (detail->Active() && dd.stream && linked(dd)) readToEnd(dd);
    }
}

// The master moved: each detail shows the range of its new record. 'startsOver': the master
// began its walk again from its first record.
void notifyDetails(Table::Impl& d, bool startsOver = false) {
    for (Table* detail : d.details) {
        if (!detail->Active()) continue;
        Table::Impl::of(*detail).walkStartsOver = startsOver;
        detail->First();
    }
    if (d.eof) walkEnded(d);
}

// Makes the first record from place 'from' of the view on that the filter and master range accept
// the current one; false when there is none. A uni-directional open goes on with the next blocks,
// however many of them hold no such record, or as far as the link's range goes; the last record
// stays readable at the end, as in any open.
bool seekAccepted(Table& t, Table::Impl& d, size_t from) {
    for (;; from = 0) {
        for (size_t i = from; i < d.view.size(); ++i)
            if (accepts(t, d, d.view[i])) {
                d.moveTo(d.view[i]);
                d.pos = static_cast<long>(i);
                return true;
            }
        if (!d.stream || !(linked(d) ? continueRange(d) : takeChunk(d))) return false;
        buildView(d);
    }
}
}  // namespace

void Table::First() {
    Impl& d = *d_;
    d.requireActive();
    const bool startsOver = std::exchange(d.walkStartsOver, false);
    leaveEditing(*this, d);
    d.moveTo(nullptr);
    const bool isLinked = linked(d);
    if (isLinked) findLink(*this, d);
    if (d.stream) isLinked ? walkToRange(d, startsOver) : startWalk(d);
    d.viewValid = false;
    buildView(d);
    d.current = nullptr;
    d.bof = true;
    d.eof = !seekAccepted(*this, d, 0);
    notifyDetails(d, true);
}

void Table::Next() {
    Impl& d = *d_;
    d.requireActive();
    leaveEditing(*this, d);
    buildView(d);
    long pos = positionOf(d);
    if (pos < 0 && d.current) {
        First();
        return;
    }
    if (seekAccepted(*this, d, static_cast<size_t>(pos + 1))) {
        d.bof = false;
        notifyDetails(d);
        return;
    }
    d.eof = true;
    walkEnded(d);
}

void Table::Prior() {
    Impl& d = *d_;
    d.requireActive();
    requireBothWays(d, "Prior");
    leaveEditing(*this, d);
    buildView(d);
    long pos = positionOf(d);
    for (long i = pos - 1; i >= 0; --i)
        if (accepts(*this, d, d.view[static_cast<size_t>(i)])) {
            d.moveTo(d.view[static_cast<size_t>(i)]);
            d.pos = i;
            d.eof = false;
            notifyDetails(d);
            return;
        }
    d.bof = true;
}

void Table::Last() {
    Impl& d = *d_;
    d.requireActive();
    requireBothWays(d, "Last");
    leaveEditing(*this, d);
    d.viewValid = false;
    buildView(d);
    d.moveTo(nullptr);
    d.bof = d.eof = true;
    for (auto it = d.view.rbegin(); it != d.view.rend(); ++it)
        if (accepts(*this, d, *it)) {
            d.moveTo(*it);
            d.pos = static_cast<long>(d.view.rend() - it) - 1;
            d.bof = false;
            break;
        }
    notifyDetails(d);
}

bool Table::Eof() const {
    return !d_->active || d_->eof;
}
bool Table::Bof() const {
    return !d_->active || d_->bof;
}
int Table::RecordCount() const {
    if (!d_->active) return 0;
    return static_cast<int>(d_->stream ? d_->stream->recordCount() : d_->data.records.size());
}
int Table::RecordsRead() const {
    if (!d_->active) return 0;
    return static_cast<int>(d_->stream ? d_->stream->recordsRead() : d_->data.records.size());
}

void Table::SetUniDirectional(bool on) {
    requireClosed(*d_, "the direction");
    d_->uniDirectional = on;
}
bool Table::UniDirectional() const {
    return d_->uniDirectional;
}

void Table::SetIndexName(std::string name) {
    Impl& d = *d_;
    if (!d.active) {
        d.indexName = std::move(name);
        return;
    }
    int found = -2;
    if (name.empty() || (!d.primaryName.empty() && sameName(name, d.primaryName))) found = -1;
    for (size_t i = 0; i < d.data.indexes.size() && found == -2; ++i)
        if (d.data.indexes[i].name == name) found = static_cast<int>(i);
    for (size_t i = 0; i < d.data.indexes.size() && found == -2; ++i)
        if (sameName(d.data.indexes[i].name, name)) found = static_cast<int>(i);
    if (found == -2) throw Error(Kind::NotFound, "Table " + d.name() + " has no index " + name);
    if (found >= 0) requireBothWays(d, ("The order of index " + name).c_str());
    d.indexName = std::move(name);
    d.activeIndex = found;
    d.viewValid = d.secondaryValid = false;
    if (d.state == TDataSetState::dsBrowse) First();
}
const std::string& Table::IndexName() const {
    return d_->indexName;
}

void Table::SetOnFilterRecord(FilterRecordEvent callback) {
    d_->filter = std::move(callback);
    if (d_->active && d_->filtered) First();
}
void Table::SetFiltered(bool on) {
    d_->filtered = on;
    if (d_->active && d_->state == TDataSetState::dsBrowse) First();
}
bool Table::Filtered() const {
    return d_->filtered;
}

void Table::SetMasterSource(Table* master) {
    Impl& d = *d_;
    if (master == this) throw Error(Kind::Invalid, "A table cannot be its own master");
    if (d.master) std::erase(d.master->d_->details, this);
    d.master = master;
    if (master) master->d_->details.push_back(this);
    d.viewValid = false;
    if (d.active && d.state == TDataSetState::dsBrowse) First();
}
Table* Table::MasterSource() const {
    return d_->master;
}
void Table::SetMasterFields(std::string fields) {
    d_->masterFieldNames = splitFieldList(fields);
    d_->masterFields = std::move(fields);
    d_->viewValid = false;
    if (d_->active && d_->state == TDataSetState::dsBrowse) First();
}
const std::string& Table::MasterFields() const {
    return d_->masterFields;
}

DatabaseHandle Table::DBHandle() const {
    d_->requireActive();
    return DatabaseHandle{d_->dir, session_};
}

}  // namespace talvik
