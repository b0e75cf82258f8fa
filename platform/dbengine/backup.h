#pragma once
// Creating a table over an existing one replaces it, as the suite's programs expect, and so does
// rewriting one; the files it replaces are kept beside the new table under backup names, never
// deleted.

#include <string>
#include <vector>

namespace talvik {

class Table;

class TableBackup {
public:
    // Keeps every file the table named by table's DatabaseName and TableName has now under
    // FILE.replaced-YYYYMMDD-HHMMSS (local time), beside the original; nothing when the table
    // does not exist. The originals stay in place until a create replaces them. Throws
    // talvik::Error when a backup cannot be made (every backup made so far is dropped again).
    explicit TableBackup(const Table& table);
    TableBackup(const TableBackup&) = delete;
    TableBackup& operator=(const TableBackup&) = delete;

    // Paths of the backups, in the order of the table's files.
    const std::vector<std::string>& files() const { return backups_; }

    // Nothing was replaced: drops the backup names, the originals are untouched.
    void discard() noexcept;
    // The table was replaced and the new one is to go: removes the files in created and puts the
    // old files back under their names.
    void restore(const std::vector<std::string>& created) noexcept;

private:
    std::vector<std::string> originals_, backups_;
};

}  // namespace talvik
