// Moving the cursor: the view in index order with filters and master-detail links, and
// uni-directional opens that walk the records in chunks.
#include "platform/dbengine/tableimpl.h"

namespace talvik {

namespace {
void buildView(Table& table, Table::Impl& d) {
    if (d.viewValid) return;
    TableData& data = d.data;
    std::vector<Record*> base;
    if (d.activeIndex < 0) {
        base.reserve(data.records.size());
        for (const auto& r : data.records) base.push_back(r.get());
    } else {
        if (!d.secondaryValid) {
            const auto& si = data.indexes[static_cast<size_t>(d.activeIndex)];
            d.secondaryOrder.clear();
            d.secondaryOrder.reserve(data.records.size());
            for (size_t i : paradox::indexOrder(data, si)) d.secondaryOrder.push_back(data.records[i].get());
            d.secondaryValid = true;
        }
        base = d.secondaryOrder;
    }
    Table* master = d.master;
    std::vector<std::string> names = splitFieldList(d.masterFields);
    if (master && master->Active() && !names.empty()) {
        // Values of the master's link fields, encoded as the detail's leading key fields.
        auto probe = data.blankRecord();
        if (static_cast<int>(names.size()) > static_cast<int>(data.fields.size()))
            throw Error(Kind::Invalid, "Table " + d.name() + ": more master fields than fields");
        bool masterEmpty = !Table::Impl::hasRecord(*master);
        std::vector<int> cols;
        if (!masterEmpty) {
            const auto savedState = d.state;
            auto savedEdit = std::move(d.edit);
            d.edit = std::move(probe);
            d.state = TDataSetState::dsInsert;
            try {
                for (size_t k = 0; k < names.size(); ++k) {
                    TField& src = master->FieldByName(names[k]);
                    int col = data.keyFields > static_cast<int>(k) ? static_cast<int>(k) : -1;
                    if (col < 0)
                        throw Error(Kind::Invalid,
                                    "Table " + d.name() + ": master fields exceed the primary key");
                    TField& dst = table.Fields(col);
                    if (src.IsNull())
                        dst.Clear();
                    else
                        dst.SetAsString(src.AsString());
                    cols.push_back(col);
                }
            } catch (...) {
                probe = std::move(d.edit);
                d.edit = std::move(savedEdit);
                d.state = savedState;
                throw;
            }
            probe = std::move(d.edit);
            d.edit = std::move(savedEdit);
            d.state = savedState;
        }
        std::vector<Record*> kept;
        if (!masterEmpty) {
            size_t width = 0;
            for (int c : cols) width += static_cast<size_t>(data.fields[static_cast<size_t>(c)].width);
            for (Record* r : base)
                if (r->raw.compare(probe->raw, width) == 0) kept.push_back(r);
        }
        base = std::move(kept);
    }
    d.view = std::move(base);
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

void notifyDetails(Table::Impl& d) {
    for (Table* detail : d.details)
        if (detail->Active()) detail->First();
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

// The next records of a uni-directional open in place of the ones it holds; false (and the old
// ones kept) at the end. Only records in key order can be walked this way.
bool takeChunk(Table::Impl& d) {
    std::vector<std::unique_ptr<Record>> fresh;
    if (!d.stream->next(fresh, kStreamChunk)) return false;
    const size_t kw = static_cast<size_t>(d.data.keyWidth());
    if (kw > 0) {
        for (const auto& r : fresh) {
            std::string key = r->raw.substr(0, kw);
            if (key < d.streamLastKey)
                throw Error(Kind::Unsupported, "Table " + d.name() +
                                                   ": its records are not stored in key order, so it "
                                                   "cannot be read uni-directionally");
            d.streamLastKey = std::move(key);
        }
    }
    d.data.records = std::move(fresh);
    d.current = nullptr;
    d.pos = -1;
    d.secondaryValid = false;
    d.dataReplaced();
    return true;
}

// Makes the first record from place 'from' of the view on that the filter and master range accept
// the current one; false when there is none. A uni-directional open goes on with the next blocks,
// however many of them hold no such record; the last record stays readable at the end, as in
// any open.
bool seekAccepted(Table& t, Table::Impl& d, size_t from) {
    for (;; from = 0) {
        for (size_t i = from; i < d.view.size(); ++i)
            if (accepts(t, d, d.view[i])) {
                d.moveTo(d.view[i]);
                d.pos = static_cast<long>(i);
                return true;
            }
        if (!d.stream || !takeChunk(d)) return false;
        d.viewValid = false;
        buildView(t, d);
    }
}
}  // namespace

void Table::First() {
    Impl& d = *d_;
    d.requireActive();
    leaveEditing(*this, d);
    d.moveTo(nullptr);
    if (d.stream) {
        d.stream->restart();
        d.streamLastKey.clear();
        d.data.records.clear();
        takeChunk(d);
    }
    d.viewValid = false;
    buildView(*this, d);
    d.current = nullptr;
    d.bof = true;
    d.eof = !seekAccepted(*this, d, 0);
    notifyDetails(d);
}

void Table::Next() {
    Impl& d = *d_;
    d.requireActive();
    leaveEditing(*this, d);
    buildView(*this, d);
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
}

void Table::Prior() {
    Impl& d = *d_;
    d.requireActive();
    requireBothWays(d, "Prior");
    leaveEditing(*this, d);
    buildView(*this, d);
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
    buildView(*this, d);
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
