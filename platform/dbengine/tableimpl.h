#pragma once
// The state behind a Table and what the engine's table sources share: the open's lock, the
// records and cursor, and the checks and whole-table writes that more than one of them calls.
// Private to the engine: nothing outside platform/dbengine includes it.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/dbengine/core/driver.h"
#include "platform/dbengine/core/recovery.h"
#include "platform/dbengine/paradox/image.h"
#include "platform/dbengine/paradox/pxfile.h"
#include "platform/dbengine/table.h"

namespace talvik {

using Kind = Error::Kind;

namespace detail {

// Lock of a table: shared for normal opens, exclusive for Exclusive and restructures. It is held
// on a hidden file beside the table that no save replaces: every save renames a new table file
// into place, and a lock on the table file itself would stay behind on the old one, so that a
// later exclusive open would no longer see the opens made before the save.
inline std::string lockFileName(const std::string& tableFileName) {
    return "." + tableFileName + ".lock";
}

class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { release(); }
    // False when another open holds a conflicting lock; throws when the lock cannot be taken.
    // A reader in a folder it may not write to (a read-only share of the suite's data) goes
    // without a lock when asked to: nobody who shares its rights can change the table there.
    bool acquire(const std::string& dir, const std::string& tableFileName, bool exclusive,
                 bool readerMayGoWithout = false) {
        const std::string path = dir + "/" + lockFileName(tableFileName);
        for (;;) {
            bool created = true;
            int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0 && errno == EEXIST) {
                created = false;
                fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
            }
            if (fd < 0) {
                const int err = errno;
                if (readerMayGoWithout && (err == EACCES || err == EROFS || err == EPERM)) {
                    release();
                    return true;
                }
                throw Error(Kind::Io, "Table " + tableFileName + " cannot be locked: " + path + ": " +
                                          std::strerror(err));
            }
            // A write a crash cut short is put right first, when nobody else has the table open.
            int err;
            try {
                err = lockAndRecover(fd, dir, tableFileName, exclusive);
            } catch (...) {
                ::close(fd);
                throw;
            }
            if (err != 0) {
                ::close(fd);
                if (err == EWOULDBLOCK) return false;
                throw Error(Kind::Io, "Table " + tableFileName + " cannot be locked: " + path + ": " +
                                          std::strerror(err));
            }
            // The last holder may have removed the file between our open and our lock: a lock on a
            // removed file keeps nobody out, so it is taken again on the file now there.
            struct stat held {
            }, now{};
            if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &now) != 0 || held.st_ino != now.st_ino ||
                held.st_dev != now.st_dev) {
                ::close(fd);
                continue;
            }
            release();
            fd_ = fd;
            path_ = created ? path : std::string();
            return true;
        }
    }
    // A lock file this lock made goes with it when no other open holds it, so that no hidden file
    // stays behind in the table's folder.
    void release() {
        if (fd_ >= 0 && !path_.empty() && ::flock(fd_, LOCK_EX | LOCK_NB) == 0) ::unlink(path_.c_str());
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        path_.clear();
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::string path_;  // the lock file, when this lock made it
};

void requireClosed(const Table::Impl& d, const char* what);
// Throws when another program changed or removed the table file since this open last saw it.
void requireUnchanged(const Table::Impl& d);
// Writes the table whole, as new files that replace the old ones.
void saveTable(Table::Impl& d);

}  // namespace detail

using namespace detail;

struct Table::Impl {
    // Definitions and settings.
    std::string databaseName, tableName, indexName, masterFields;
    TTableType type = TTableType::ttDefault;
    int level = 0;
    bool readOnly = false, exclusive = false, filtered = false;
    TFieldDefs fieldDefs;
    TIndexDefs indexDefs;
    Table* master = nullptr;
    std::vector<std::string> masterFieldNames;  // masterFields, split
    std::vector<Table*> details;
    FilterRecordEvent filter;

    bool uniDirectional = false;

    // Open state.
    bool active = false;
    // A uni-directional open: where the records come from; data.records holds a few blocks of them,
    // in key order: the key of the last one taken from the stream, and of the last one let go of
    // since the walk started (empty when none was).
    std::unique_ptr<paradox::RecordStream> stream;
    std::string streamLastKey, streamDropped;
    // The master-detail link: the master's values on its current record as the stored bytes of
    // this table's leading key fields, which begin the key of every record in its range; nothing
    // when the master has no record. Found at each move of the master.
    std::optional<std::string> link;
    // Set while the master starts its walk again from its first record: a uni-directional detail
    // then starts over too, so that each walk of the master reads this table once.
    bool walkStartsOver = false;
    bool dbase = false;
    const Driver& driver() const { return dbase ? dbaseDriver() : paradoxDriver(); }
    // The table file as this open last saw it; a save refuses to overwrite another writer's work.
    struct stat seen {};
    std::string dir, fileName, display;
    FileLock lock;
    TableData data;
    std::vector<bool> required;
    std::string primaryName;
    std::vector<std::unique_ptr<TField>> fields;
    // The files' block layout once this open has written them; each change then writes only the
    // blocks it touches. Until the first change the files stay as another program may have laid
    // them out.
    std::unique_ptr<paradox::TableImage> image;
    // The files may not match the records (a write failed and could not be undone).
    bool dirty = false;
    std::chrono::steady_clock::time_point lastWrite{};
    TDataSetState state = TDataSetState::dsInactive;
    int activeIndex = -1;  // -1: primary order

    // Cursor over 'view'; 'current' survives changes that rebuild the view.
    std::vector<Record*> view;
    bool viewValid = false;
    std::vector<Record*> secondaryOrder;
    bool secondaryValid = false;
    Record* current = nullptr;
    long pos = -1;  // where 'current' was last seen in 'view'
    bool eof = true, bof = true;
    std::unique_ptr<Record> edit;
    Record* editing = nullptr;
    const Record* filterRecord = nullptr;
    // Per secondary index (empty for those that are not unique), the records in that index's key
    // order, so that Post finds a clash by binary search instead of comparing every record. Kept
    // up to date by Post; anything else that changes the records marks it stale.
    std::vector<std::vector<Record*>> uniqueOrder;
    std::vector<paradox::SortOrder> uniqueUnder;  // per index: its fields' order, no primary key
    bool uniqueValid = false;

    std::string name() const { return display.empty() ? tableName : display; }

    const Record* readRecord() const {
        if (filterRecord) return filterRecord;
        if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert) return edit.get();
        return current;
    }

    void requireActive() const {
        if (!active) throw Error(Kind::Invalid, "Table " + name() + " is not open");
    }

    // Puts the cursor on 'r'. The record it leaves goes back to its packed form: fields read a
    // record's bytes only for the length of one call, so no pointer into them outlives the move.
    void moveTo(Record* r) {
        // A uni-directional open drops its records soon anyway.
        if (current && current != r && current != editing && !stream) current->raw.pack();
        current = r;
    }

    static bool hasRecord(const Table& t) { return t.d_->current != nullptr; }
    static Impl& of(Table& t) { return *t.d_; }

    void changed() {
        viewValid = false;
        secondaryValid = false;
    }
    void dataReplaced() {
        uniqueValid = false;
        uniqueOrder.clear();
    }
};

}  // namespace talvik
