#pragma once
// What makes a table's writes survive a crash of the writing program, and what puts a table
// back together at the next open.
//
// A whole-table save (replacePrepared) writes every new file under a hidden temporary name, keeps
// the old ones under hidden backup names, then writes a manifest naming them all before the first
// rename and removes it after the last: a save found without its manifest had not replaced
// anything yet and is taken back (its hidden files removed); a save found with it had every new
// file complete and is finished (rolled forward), unless the files have since been replaced by
// another save, in which case its leftovers are only removed.
//
// Blocks written in place (TableImage::flush) go through an undo journal: the old bytes of every
// block a burst is about to overwrite, and the files' old sizes, are written to a hidden journal
// before the burst, which is emptied after it. After a crash of the program the burst it holds is
// undone, which gives the table as the last completed burst left it. The journal is not flushed
// to the disk: durability against a crash of the machine comes, as before, from FlushBuffers and
// Close, which flush the files.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talvik {

// One file of a whole-table save, as replacePrepared renames it.
struct SaveStep {
    std::string target;     // path it is to have
    std::string temporary;  // path of the complete new file
    std::string backup;     // path of the old file kept aside; empty when there was none
};

// Writes and flushes the manifest of a save in 'dir' whose main file is 'mainName' (the steps in
// the order of their renames; 'drops' are paths removed after them). Returns its path. The next
// open finishes only a save whose files all lie inside 'dir'.
std::string writeSaveManifest(const std::string& dir, const std::string& mainName,
                              const std::vector<SaveStep>& steps, const std::vector<std::string>& drops);

// Removes the journals of the table whose main file is 'mainName': a save has just replaced the
// files they were written for. (A file made later might get a replaced file's inode number, and
// a journal that outlived its files would then seem to be for it.)
void dropJournals(const std::string& dir, const std::string& mainName);

// Where a block is about to be written in place.
struct BlockWrite {
    int fd;
    const std::string* name;  // file name in the table's folder
    off_t offset;
    size_t size;
};

class Journal {
public:
    Journal(std::string dir, std::string dbFileName);
    // Removes the journal, unless a burst was left unfinished by a failure (the next open then
    // undoes it, should the files still be those it wrote to).
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Keeps what lies where the burst is about to write, and the files' sizes; the caller then
    // writes the blocks and calls end(), which empties the journal.
    void begin(const std::vector<BlockWrite>& writes);
    void end();

private:
    std::string dir_, dbFileName_, path_;
    int fd_ = -1;
    bool unfinished_ = false;
};

// Locks a table's lock file (flock on 'lockFd') and, when the table has leftovers of a write that
// a crash interrupted, sorts them out first; that needs the lock to itself for a moment, so that
// no other program's write in progress is touched. Returns 0 or the errno of a lock that cannot
// be had (EWOULDBLOCK: another open holds a conflicting one). Throws when a shared open finds a
// write half done that it cannot repair, because other programs still have the table open.
int lockAndRecover(int lockFd, const std::string& dir, const std::string& tableFileName, bool exclusive);

// Sorts out the leftovers of interrupted writes of the table; the caller must hold its lock
// exclusively. Does nothing when there are none.
void recoverTable(const std::string& dir, const std::string& tableFileName);

// The hidden files of interrupted writes of the table (names in 'dir').
std::vector<std::string> leftoverFiles(const std::string& dir, const std::string& tableFileName);

}  // namespace talvik
