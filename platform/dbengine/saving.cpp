// Bringing a table's files in line with its records: whole-table saves, writing what is
// pending, and closing.
#include "platform/dbengine/tableimpl.h"

namespace talvik {

namespace {
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

namespace detail {
void requireUnchanged(const Table::Impl& d) {
    struct stat now {};
    const std::string path = d.dir + "/" + d.fileName;
    if (::stat(path.c_str(), &now) != 0 || !sameFile(now, d.seen))
        throw Error(
            Kind::Io,
            "Table " + d.display +
                " was changed or removed by another program since it was opened; the changes made here "
                "were not written");
}

// Writes the table whole, as new files that replace the old ones.
void saveTable(Table::Impl& d) {
    requireUnchanged(d);
    d.image.reset();
    d.dirty = true;
    const std::string path = d.dir + "/" + d.fileName;
    d.image = d.driver().write(d.dir, d.fileName, d.data, d.primaryName, d.display);
    ::stat(path.c_str(), &d.seen);
    d.dirty = false;
    if (d.image) {
        try {
            d.image->attach(d.dir);
        } catch (const Error&) {
            // The table is written; without its files open here, later changes write it whole.
            d.image.reset();
        }
    }
    d.lastWrite = std::chrono::steady_clock::now();
}

}  // namespace detail

namespace {
// Writes what has not reached the files yet and makes it durable. Should the blocks not go
// in place, the table is written whole from the records, which are all still here.
void writePending(Table::Impl& d) {
    if (d.image && !d.dirty) {
        // Blocks written over another program's changes would mix two tables.
        if (d.image->pending()) requireUnchanged(d);
        try {
            d.image->sync();
            d.lastWrite = std::chrono::steady_clock::now();
            ::fstat(d.image->dbDescriptor(), &d.seen);
            return;
        } catch (const Error&) {
            ::fstat(d.image->dbDescriptor(), &d.seen);
            d.image.reset();
            d.dirty = true;
        }
    }
    if (d.dirty) saveTable(d);
}
}  // namespace

void Table::Close() {
    Impl& d = *d_;
    if (!d.active) return;
    d.edit.reset();
    d.editing = nullptr;
    d.state = TDataSetState::dsInactive;
    struct Finish {
        Impl& d;
        ~Finish() {
            d.image.reset();
            d.active = false;
            d.lock.release();
            d.fields.clear();
            d.view.clear();
            d.secondaryOrder.clear();
            d.current = nullptr;
            d.stream.reset();
            d.data = TableData{};
            d.dataReplaced();
            d.eof = d.bof = true;
        }
    } finish{d};
    writePending(d);
}

void Table::Rewrite() {
    Impl& d = *d_;
    d.requireActive();
    if (d.readOnly || !d.exclusive)
        throw Error(Kind::Invalid, "Table " + d.name() + " must be open exclusively to be rewritten");
    if (d.state != TDataSetState::dsBrowse) Post();
    d.data.damagedIndex.clear();
    d.data.recordsLost = false;
    saveTable(d);
}

void Table::FlushBuffers() {
    Impl& d = *d_;
    d.requireActive();
    writePending(d);
}

}  // namespace talvik
