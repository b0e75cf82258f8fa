#pragma once
// dBase tables (.DBF with .DBT memos and a production .MDX for one key) at levels 3, 4, 5 and 7,
// held in the same in-memory model as Paradox tables: every dBase field maps to the Paradox field
// code whose values it carries, and remembers its own type letter, length and decimals.

#include <memory>
#include <string>
#include <vector>

#include "platform/dbengine/core/record.h"
#include "platform/dbengine/core/replace.h"
#include "platform/dbengine/core/sidecar.h"
#include "platform/dbengine/definitions.h"

namespace talvik::dbase {

// Builds the field of a new table for a definition at 'level'; throws Unsupported when the
// level cannot hold the type. 'name' is the stored name (see storedNames).
Field fieldFor(const TFieldDef& def, int level, const std::string& name, const std::string& display);

// The names the fields get on disk: upper case, at most 10 characters (31 at level 7), letters,
// digits and '_' only (any other character becomes one '_'), starting with a letter, and unique
// (a clash gets a numeric suffix). The same definitions always give the same names.
std::vector<std::string> storedNames(const TFieldDefs& defs, int level);

// The table a create makes of these definitions at the requested level (0: the format's choice),
// checked against the format's rules; what the files cannot keep goes into 'sidecar'.
TableData defineTable(const TFieldDefs& fieldDefs, const TIndexDefs& indexDefs, int requested,
                      Sidecar& sidecar, const std::string& display);
TableData readTable(const std::string& dbfPath, const std::string& display);
// Makes the first field of a table read without an index file (dBase III) its key, when it can be
// one: posts and appends then keep it unique as they do with an index file.
void keyWithoutIndexFile(TableData& data);
// Writes .DBF, and .DBT / .MDX when the table needs them, each complete before it replaces the
// old file. With keyFields = 1 the first field is the key: no two records may share it, and it
// gets a production index tag named 'indexName' (levels 4, 5 and 7; a level-3 table has no index
// file). 'extra' files are replaced together
// with the table's own.
void writeTable(const std::string& dir, const std::string& dbfFileName, TableData& data,
                const std::string& indexName, const std::string& display, const FileList& extra = {});
std::vector<std::string> companionFiles(const std::string& dir, const std::string& dbfFileName);
// The name of a companion file ("DBT", "MDX") of a table file: its base name, and the extension
// in the case of the table's own extension ("adressen.dbf" has "adressen.dbt").
std::string companionName(const std::string& tableFileName, const std::string& extension);

// Writes a table record by record, without holding the records: the files grow under temporary
// names beside the table's and replace it (with its companions) only on commit. Destroyed
// without commit, it leaves the old table as it was. 'data' gives the structure (fields, level,
// keyFields) and must outlive the writer; its records are not looked at.
class DbfWriter {
public:
    DbfWriter(const std::string& dir, const std::string& dbfFileName, TableData& data,
              const std::string& indexName, const std::string& display);
    ~DbfWriter();
    DbfWriter(const DbfWriter&) = delete;
    DbfWriter& operator=(const DbfWriter&) = delete;

    // Appends a record; throws Invalid naming the field when a value does not fit its field.
    void add(const Record& record);
    // Finishes the files (the index from the keys seen) and puts them in place, with 'extra'.
    void commit(const FileList& extra = {});

private:
    class Output;
    uint32_t storeMemo(const std::string& data);
    std::string dir_, dbfFileName_, indexName_, display_;
    TableData& d_;
    int recordLength_ = 0;
    bool indexFile_ = false;  // a production index is written (a key at levels above 3)
    uint32_t count_ = 0;
    std::string record_;
    std::string held_;  // the unpacked bytes of a packed record being added
    std::unique_ptr<Output> dbf_, dbt_;
    std::vector<std::pair<std::string, uint32_t>> keys_;
};

}  // namespace talvik::dbase
