#pragma once
// The table component: a Paradox (or dBase) table on disk, its definitions, a cursor over its
// records and the record being edited. One Table object is one open of a table; it belongs to a
// Session that supplies aliases and passwords.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbengine/definitions.h"
#include "platform/dbengine/session.h"

namespace talvik {

class Table;

enum class TTableType { ttDefault, ttParadox, ttDBase };

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// A field of an open table. Getters read the current record (the edit buffer while editing);
// setters need Edit, Append or Insert. An empty (blank) field reads as 0, false, "" or a default
// date; IsNull tells it apart.
class TField {
public:
    const std::string& FieldName() const;
    TFieldType DataType() const;
    int Size() const;
    bool Required() const;
    int FieldNo() const { return index_ + 1; }

    bool IsNull() const;
    void Clear();

    // Text in UTF-8. Every type converts to text; setting from text parses numbers, dates
    // ("YYYY-MM-DD"), times ("HH:MM:SS[.mmm]"), timestamps ("YYYY-MM-DD HH:MM:SS[.mmm]") and
    // logicals ("true"/"false"/"1"/"0").
    std::string AsString() const;
    void SetAsString(std::string_view value);

    int32_t AsInteger() const;
    void SetAsInteger(int32_t value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    double AsFloat() const;
    void SetAsFloat(double value);
    double AsCurrency() const { return AsFloat(); }
    void SetAsCurrency(double value) { SetAsFloat(value); }
    Date AsDate() const;
    void SetAsDate(Date value);
    TimeOfDay AsTime() const;
    void SetAsTime(TimeOfDay value);
    DateTime AsDateTime() const;
    void SetAsDateTime(const DateTime& value);
    // Raw bytes of Bytes and blob fields (memo text is UTF-8 here, like AsString).
    std::string AsBlob() const;
    void SetAsBlob(std::string_view bytes);

private:
    friend class Table;
    TField(Table* table, int index) : table_(table), index_(index) {}
    Table* table_;
    int index_;
};

// What a restructure is asked to do: the subset of the engine's descriptor the suite uses.
struct CRTblDesc {
    std::string szTblName;   // table file name, relative to the database
    std::string szTblType;   // "PARADOX"
    std::string szPassword;  // new master password (when bProtected)
    bool bProtected = false;
    bool bPack = false;
};

// The database a table belongs to, as the engine's restructure call needs it.
struct DatabaseHandle {
    std::string directory;
    Session* session = nullptr;
};

// Rewrites the described table beside the original (protected with the master password when
// asked, packed) and replaces the original only when the rewrite is complete. The table must
// not be open anywhere. Throws talvik::Error on failure; the original is then untouched.
void DbiDoRestructure(const DatabaseHandle& db, const CRTblDesc& desc);

class Table {
public:
    explicit Table(Session* session = nullptr);  // nullptr: Session::Default()
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    Session& session() const { return *session_; }

    // Where and what. Changing these needs the table closed.
    void SetDatabaseName(std::string name);
    const std::string& DatabaseName() const;
    void SetTableName(std::string name);
    const std::string& TableName() const;
    void SetTableType(TTableType type);
    TTableType TableType() const;
    // 0 means the engine's default (4, raised to what the fields and indexes need).
    void SetTableLevel(int level);
    // After Open: the level of the file. Before: what was set.
    int TableLevel() const;

    TFieldDefs& FieldDefs();
    TIndexDefs& IndexDefs();

    // Creates the table files from FieldDefs and IndexDefs, replacing a table of the same
    // name. The table must be closed. Throws talvik::Error naming the table on any failure.
    void CreateTable();

    // Open reads the structure into FieldDefs/IndexDefs and positions on the first record.
    void Open();
    void Close();
    bool Active() const;
    void SetActive(bool active);
    void SetReadOnly(bool readOnly);
    bool ReadOnly() const;
    // A read-only open that walks a Paradox table once, forward, in primary-key order, holding
    // only a few of its blocks: for reading a table larger than one wants in memory. First starts
    // over; Prior, Last and secondary index orders are refused. Needs ReadOnly.
    void SetUniDirectional(bool on);
    bool UniDirectional() const;
    // Exclusive opens take an operating-system lock that makes every other open fail; shared
    // opens coexist with other shared opens. The lock lives on a hidden file beside the table,
    // .<table file>.lock, which the open that made it removes when it ends and no other open holds
    // it; an open fails when that file cannot be made.
    void SetExclusive(bool exclusive);
    bool Exclusive() const;
    // True when the table file carries a master password.
    bool Protected() const;
    // What is wrong with the files that did not keep the table from being read: a table file cut
    // short names the block it ends in, and how many records could be read when some were lost
    // (the table can then only be read). Empty for a sound table; a uni-directional open knows it
    // once the walk has passed the cut.
    const std::string& Warning() const;
    // Whether the files lost records that the table's header counts (see Warning), and how many it
    // counts then (0 when none were lost).
    bool RecordsLost() const;
    int CountedRecords() const;

    TDataSetState State() const;
    void Append();
    void Insert();
    void Edit();
    // Checks required fields and keys, puts the record into the table and its indexes and keeps
    // the cursor on it. A change that comes alone is written to the files at once; changes that
    // follow within 250 ms of a write are written with the next change after that, or by
    // FlushBuffers and Close. A change the files did not take is taken back and throws: an
    // appended record stays in the edit buffer.
    void Post();
    void Cancel();
    void Delete();
    // Fills a closed, empty dBase table from 'next' without holding its records: 'next' is called
    // with the table open in Append state, sets the fields of one record and returns true, or
    // returns false when there are no more (what it set then is dropped). Each record is checked
    // like a posted one and written to new files beside the table's, which replace them only
    // when every record is written; an error thrown by 'next' or by a record leaves the table as
    // it was. Returns the number of records; the table is closed again afterwards.
    int AppendStreamed(const std::function<bool(Table&)>& next);
    // Writes every change not written yet and makes the files durable (fsync).
    void FlushBuffers();
    // Writes the table whole from the records as they were read: the table file, its blob file
    // and every index laid out anew. For mending damaged files: a table cut short is written with
    // the records that could be read, and an index whose file could not be read at all is
    // dropped. Needs an exclusive open that is not read-only.
    void Rewrite();

    int FieldCount() const;
    TField& Fields(int index);
    // Exact name first, then without regard to case; throws NotFound naming table and field.
    TField& FieldByName(std::string_view name);
    TField* FindField(std::string_view name);

    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const;
    bool Bof() const;
    // Records in the table (ignoring filter and master range).
    int RecordCount() const;
    // Records this open has read from the table's file: all it holds when it reads the table whole;
    // for a uni-directional open, those its walk has taken since it started (at Open, or at a First
    // that starts over). A walk that ends with fewer than RecordCount met a file that holds fewer
    // records than its header counts. A uni-directional detail (see SetMasterSource) reads the rest
    // of its file when its master's walk ends, so that a walk of the master reads it whole.
    int RecordsRead() const;

    // Ordering: "" is the primary index (or physical order), otherwise a secondary index name.
    void SetIndexName(std::string name);
    const std::string& IndexName() const;

    // Record filter: when Filtered is on, records the callback refuses are skipped.
    using FilterRecordEvent = std::function<bool(Table&)>;
    void SetOnFilterRecord(FilterRecordEvent callback);
    void SetFiltered(bool on);
    bool Filtered() const;

    // Master-detail: only records whose leading primary-key fields equal the master's
    // MasterFields (";"-joined) on the master's current record are visible, and each move of the
    // master goes to the first of them. They are found by searching the primary key's order (by
    // looking at every record in a secondary index's order). A uni-directional detail walks on with
    // a master that moves forward, reading no further than the master's current range; it starts
    // over when the master does (First) or moves back behind what it has read.
    void SetMasterSource(Table* master);
    Table* MasterSource() const;
    void SetMasterFields(std::string fields);
    const std::string& MasterFields() const;

    // The table's database, for DbiDoRestructure. Needs the table open.
    DatabaseHandle DBHandle() const;
    // Directory and file the table resolves to (the file name as found on disk when it exists).
    std::string FilePath() const;
    // Paths of every file the table consists of on disk now (the table file, its indexes, blobs
    // and validity checks), the table file first; empty when the table does not exist.
    std::vector<std::string> TableFiles() const;
    // Puts the table in 'folder' (every file there but hidden ones: a complete table of the same
    // file name, written elsewhere on the same file system) in place of this one, under the
    // table's exclusive lock; every file of the old table that the new one lacks goes. The table
    // must be closed. Throws when another open holds the table or a rename fails; the old table
    // then stays as it was.
    void ReplaceFrom(const std::string& folder);

    struct Impl;

private:
    friend class TField;
    Session* session_;
    std::unique_ptr<Impl> d_;
};

}  // namespace talvik
