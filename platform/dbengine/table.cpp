// The table component's settings and files: where a table lives, creating and opening it,
// and restructures that protect it with a password.
#include "platform/dbengine/table.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/core/error.h"
#include "platform/core/stream.h"
#include "platform/dbengine/core/codec.h"
#include "platform/dbengine/core/driver.h"
#include "platform/dbengine/core/sidecar.h"
#include "platform/dbengine/filenames.h"
#include "platform/dbengine/paradox/image.h"
#include "platform/dbengine/paradox/pxfile.h"
#include "platform/dbengine/tableimpl.h"

namespace talvik {

using dbfiles::extensionOf;
using dbfiles::findFile;
using dbfiles::upperAscii;

namespace {

// True only when stat succeeds and the path is a directory; stat follows links, so a link to a
// directory counts, and a missing path or dangling link gives false.
bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// ---- Table -------------------------------------------------------------------------------------

Table::Table(Session* session)
    : session_(session ? session : &Session::Default()), d_(std::make_unique<Impl>()) {}

// Close runs first, while the master and detail links still stand, so pending changes are written
// and the lock is released before the links are cut.
Table::~Table() {
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; Close reports write failures to callers that close explicitly.
    }
    // Each detail's back-pointer is cleared after the master link, so no detail is left pointing
    // at this destroyed table.
    SetMasterSource(nullptr);
    for (Table* detail : d_->details) detail->d_->master = nullptr;
}

namespace detail {
// Guards the setters: the location, type, level and modes are read only by Open and CreateTable,
// so they may change only while the table is closed. Otherwise it throws Invalid, naming the
// setting.
void requireClosed(const Table::Impl& d, const char* what) {
    if (d.active)
        throw Error(Kind::Invalid,
                    std::string("Cannot change ") + what + " of table " + d.name() + " while it is open");
}
}  // namespace detail

void Table::SetDatabaseName(std::string name) {
    requireClosed(*d_, "the database");
    d_->databaseName = std::move(name);
}
const std::string& Table::DatabaseName() const {
    return d_->databaseName;
}
void Table::SetTableName(std::string name) {
    requireClosed(*d_, "the name");
    d_->tableName = std::move(name);
}
const std::string& Table::TableName() const {
    return d_->tableName;
}
void Table::SetTableType(TTableType type) {
    requireClosed(*d_, "the type");
    d_->type = type;
}
TTableType Table::TableType() const {
    return d_->type;
}
void Table::SetTableLevel(int level) {
    requireClosed(*d_, "the level");
    d_->level = level;
}
int Table::TableLevel() const {
    // Open reports the level read from the file; closed, it reports the level CreateTable will ask
    // for.
    return d_->active ? d_->data.level : d_->level;
}
TFieldDefs& Table::FieldDefs() {
    return d_->fieldDefs;
}
TIndexDefs& Table::IndexDefs() {
    return d_->indexDefs;
}

namespace {
// The outcome of locate: the resolved directory, the file name to use, whether that file exists,
// and which driver applies.
struct Location {
    std::string dir;
    std::string fileName;  // as on disk when it exists, else as asked (with extension)
    bool exists = false;
    bool dbase = false;
};

// Checks the name, then resolves the database through the session (alias or directory, which may
// throw). It appends a default extension, picks the driver and looks for the file. Trailing
// slashes are stripped, but a lone "/" is kept.
Location locate(const Session& session, const std::string& databaseName, const std::string& tableName,
                TTableType type) {
    if (tableName.empty()) throw Error(Kind::Invalid, "No table name given");
    if (tableName.find('/') != std::string::npos)
        throw Error(Kind::Invalid, "Table name " + tableName + " must not contain a directory");
    Location loc;
    loc.dir = session.ResolveDatabase(databaseName);
    while (loc.dir.size() > 1 && loc.dir.back() == '/') loc.dir.pop_back();
    // This extension is only used to decide whether one must be added; it is computed again below
    // once the name is complete.
    std::string ext = upperAscii(extensionOf(tableName));
    loc.fileName = tableName;
    // Example: "Kunden" with ttDefault becomes "Kunden.DB"; with ttDBase it becomes "Kunden.DBF".
    // A name that already has an extension keeps it.
    if (ext.empty()) loc.fileName += type == TTableType::ttDBase ? ".DBF" : ".DB";
    ext = upperAscii(extensionOf(loc.fileName));
    // ttDBase forces dBase whatever the extension. With ttDefault, only a DBF extension chooses
    // dBase. Every other case is Paradox, so "x.db" with ttDBase is still read as dBase.
    loc.dbase = type == TTableType::ttDBase || (type == TTableType::ttDefault && ext == "DBF");
    if (!isDirectory(loc.dir))
        throw Error(Kind::NotFound, "Table " + tableName + ": directory " + loc.dir + " does not exist");
    // When findFile finds the table, its result replaces the requested name, so later paths use
    // the name as it is stored in the directory.
    std::string found = findFile(loc.dir, loc.fileName);
    if (!found.empty()) {
        loc.fileName = found;
        loc.exists = true;
    }
    return loc;
}

const Driver& driverOf(const Location& loc) {
    return loc.dbase ? dbaseDriver() : paradoxDriver();
}
}  // namespace

// While the table is open, this is the path found at Open. When closed, the table is located
// afresh, which throws for a missing directory but still returns a path when the file does not
// exist.
std::string Table::FilePath() const {
    if (d_->active) return d_->dir + "/" + d_->fileName;
    Location loc = locate(*session_, d_->databaseName, d_->tableName, d_->type);
    return loc.dir + "/" + loc.fileName;
}

// Returns an empty list when the table file is absent. Otherwise the list holds the table file,
// then the driver's companion files, then the sidecar when found, each joined with the directory.
std::vector<std::string> Table::TableFiles() const {
    const Location loc = locate(*session_, d_->databaseName, d_->tableName, d_->type);
    if (!loc.exists) return {};
    std::vector<std::string> names{loc.fileName};
    for (std::string& c : driverOf(loc).companionFiles(loc.dir, loc.fileName)) names.push_back(std::move(c));
    if (std::string sidecar = findFile(loc.dir, sidecarName(loc.fileName)); !sidecar.empty())
        names.push_back(std::move(sidecar));
    for (std::string& n : names) n = loc.dir + "/" + n;
    return names;
}

// The exclusive lock is held until the end of this call, so no one can open the table while its
// files are swapped.
void Table::ReplaceFrom(const std::string& folder) {
    requireClosed(*d_, "the files");
    const Location loc = locate(*session_, d_->databaseName, d_->tableName, d_->type);
    FileLock lock;
    if (!lock.acquire(loc.dir, loc.fileName, true))
        throw Error(Kind::Io, "Table " + loc.fileName + " is in use and cannot be replaced");
    std::vector<PreparedFile> files;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) throw Error(Kind::Io, "cannot read " + folder + ": " + std::strerror(errno));
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // Names that start with a dot are skipped, which also keeps the folder's own lock files
        // out.
        if (name.empty() || name[0] == '.') continue;  // ., .. and lock files
        files.push_back({name, folder + "/" + name});
    }
    ::closedir(dir);
    // The table file is renamed last, so that it never appears beside companions of the old one.
    std::stable_partition(files.begin(), files.end(),
                          [&](const PreparedFile& f) { return sameName(f.name, loc.fileName); });
    // After the partition, any entry matching the table's name is at the front. The folder must
    // contain the table file itself, or nothing is replaced.
    if (files.empty() || !sameName(files.front().name, loc.fileName))
        throw Error(Kind::NotFound, "Table " + loc.fileName + " is not in " + folder);
    std::vector<std::string> old;
    // The current files are passed by bare name, in the same form as the prepared files.
    for (const std::string& path : TableFiles()) old.push_back(dbfiles::splitPath(path).name);
    replacePrepared(loc.dir, files, old);
}

// The structure is built in memory by the driver before any file is touched, so a bad definition
// throws and leaves the disk as it was.
void Table::CreateTable() {
    Impl& d = *d_;
    requireClosed(d, "the structure");
    const std::string display = d.tableName;
    Location loc = locate(*session_, d.databaseName, d.tableName, d.type);
    d.display = loc.fileName;

    if (d.fieldDefs.Count() == 0) throw Error(Kind::Invalid, "Table " + display + ": no fields defined");
    const Driver& driver = driverOf(loc);
    Sidecar sidecar;
    TableData data = driver.define(d.fieldDefs, d.indexDefs, d.level, sidecar, display);

    // Replacing a table that someone has open would pull it from under them.
    FileLock lock;
    // The lock is needed only when a table already exists; a new table has no one to pull it from.
    if (loc.exists && !lock.acquire(loc.dir, loc.fileName, true))
        throw Error(Kind::Io, "Table " + display + " is in use and cannot be replaced");
    driver.write(loc.dir, loc.fileName, data, sidecar.primaryName, display,
                 sidecarFiles(loc.fileName, sidecar));
    // Runs after the write, so the sidecar only changes once the new table is in place.
    removeStaleSidecar(loc.dir, loc.fileName, sidecar);
}

void Table::Open() {
    Impl& d = *d_;
    if (d.active) return;
    Location loc = locate(*session_, d.databaseName, d.tableName, d.type);
    // If the table file is missing but leftover files are present, Open takes an exclusive lock
    // and then looks again. If that lock cannot be taken, Open falls through to the not-found
    // error below.
    if (!loc.exists && !leftoverFiles(loc.dir, loc.fileName).empty()) {
        // The first save of the table was cut short: finished, it gives the table.
        FileLock recovery;
        if (recovery.acquire(loc.dir, loc.fileName, true))
            loc = locate(*session_, d.databaseName, d.tableName, d.type);
    }
    if (!loc.exists) throw Error(Kind::NotFound, "Table " + d.tableName + " does not exist in " + loc.dir);
    const std::string path = loc.dir + "/" + loc.fileName;
    // Taken before any read, so the files cannot be replaced while they are read. The lock is
    // exclusive when the table is opened exclusively.
    if (!d.lock.acquire(loc.dir, loc.fileName, d.exclusive, d.readOnly && !d.exclusive))
        throw Error(Kind::Io, d.exclusive ? "Table " + loc.fileName +
                                                " is open elsewhere and cannot be opened exclusively"
                                          : "Table " + loc.fileName + " is opened exclusively elsewhere");
    const Sidecar sidecar = readSidecar(loc.dir, loc.fileName);
    // Any read failure releases the lock, so a failed Open leaves the table closed and unlocked.
    try {
        d.dataReplaced();
        // A uni-directional open serves only read-only Paradox tables. It streams records into
        // d.data instead of reading the whole table.
        if (d.uniDirectional) {
            if (loc.dbase)
                throw Error(Kind::Unsupported, "Table " + loc.fileName + ": dBase tables are read whole");
            if (!d.readOnly)
                throw Error(Kind::Invalid,
                            "Table " + loc.fileName + ": a uni-directional open must be read-only");
            d.data = TableData{};
            d.stream =
                std::make_unique<paradox::RecordStream>(path, session_->Passwords(), loc.fileName, d.data);
        } else {
            d.data = driverOf(loc).read(path, session_->Passwords(), sidecar, loc.fileName);
        }
    } catch (...) {
        d.lock.release();
        throw;
    }
    d.dir = loc.dir;
    d.fileName = loc.fileName;
    d.display = loc.fileName;
    d.dbase = loc.dbase;
    ::stat(path.c_str(), &d.seen);
    d.primaryName = sidecar.primaryName;

    // The field and index definitions are rebuilt from the file, replacing whatever was set before
    // Open.
    d.fieldDefs.Clear();
    d.required.assign(d.data.fields.size(), false);
    d.fields.clear();
    for (size_t i = 0; i < d.data.fields.size(); ++i) {
        Field& f = d.data.fields[i];
        // Paradox field names are converted from the table's code page; dBase names are kept as
        // read.
        if (!d.dbase) f.name = fromCodePage(f.name, d.data.codePage);
        int size = 0;
        // Only alpha, bytes and BCD fields report their stored size. Blob fields report the stored
        // size less 10, and every other type reports 0.
        if (f.code == pxAlpha || f.code == pxBytes || f.code == pxBCD) size = f.size;
        if (isBlobCode(f.code)) size = f.size - 10;
        bool req = false;
        // A field is required when the sidecar lists its name, matched by sameName.
        for (const std::string& r : sidecar.required)
            if (sameName(r, f.name)) req = true;
        d.required[i] = req;
        d.fieldDefs.Add(f.name, fieldTypeOfCode(f.code), size, req);
        d.fields.push_back(std::unique_ptr<TField>(new TField(this, static_cast<int>(i))));
    }
    d.indexDefs.Clear();
    // The primary index is made of the leading keyFields fields. Example: keyFields 2 over fields
    // Nr, Name gives "Nr;Name", marked primary and unique.
    if (d.data.keyFields > 0) {
        std::string fields;
        for (int k = 0; k < d.data.keyFields; ++k)
            fields += (k ? ";" : "") + d.data.fields[static_cast<size_t>(k)].name;
        d.indexDefs.Add(d.primaryName, fields, {TIndexOption::ixPrimary, TIndexOption::ixUnique});
    }
    // Each secondary index maps its field numbers to names in the same ";"-joined form.
    for (const auto& si : d.data.indexes) {
        std::string fields;
        for (size_t k = 0; k < si.fields.size(); ++k)
            fields += (k ? ";" : "") + d.data.fields[static_cast<size_t>(si.fields[k])].name;
        TIndexOptions o;
        if (si.caseInsensitive) o.insert(TIndexOption::ixCaseInsensitive);
        if (si.unique) o.insert(TIndexOption::ixUnique);
        if (si.descending) o.insert(TIndexOption::ixDescending);
        d.indexDefs.Add(si.name, fields, o);
    }
    d.active = true;
    d.dirty = false;
    d.lastWrite = {};  // the first change after opening is written at once
    d.state = TDataSetState::dsBrowse;
    d.current = nullptr;
    d.viewValid = d.secondaryValid = false;
    // A uni-directional open reads its first blocks here: an open that fails there stays closed,
    // so that a later Open tries again instead of finding the table half open.
    try {
        // Reapplies the index name chosen before Open, then moves to the first record. A failure
        // in either step closes the table again.
        SetIndexName(d.indexName);
        First();
    } catch (...) {
        Close();
        throw;
    }
}

bool Table::Active() const {
    return d_->active;
}
void Table::SetActive(bool active) {
    active ? Open() : Close();
}
void Table::SetReadOnly(bool readOnly) {
    requireClosed(*d_, "read-only mode");
    d_->readOnly = readOnly;
}
bool Table::ReadOnly() const {
    return d_->readOnly;
}
void Table::SetExclusive(bool exclusive) {
    requireClosed(*d_, "exclusive mode");
    d_->exclusive = exclusive;
}
bool Table::Exclusive() const {
    return d_->exclusive;
}
// Open, it uses the key read with the table. Closed, it reads only the Paradox header; a missing
// table or a dBase table counts as unprotected.
bool Table::Protected() const {
    if (d_->active) return d_->data.key != 0;
    Location loc = locate(*session_, d_->databaseName, d_->tableName, d_->type);
    if (!loc.exists || loc.dbase) return false;
    return paradox::readHeaderFacts(loc.dir + "/" + loc.fileName, loc.fileName).key != 0;
}
const std::string& Table::Warning() const {
    return d_->data.cut;
}
bool Table::RecordsLost() const {
    return d_->data.recordsLost;
}
// Gives 0 unless records were lost while reading.
int Table::CountedRecords() const {
    return d_->data.recordsLost ? static_cast<int>(d_->data.countedRecords) : 0;
}
TDataSetState Table::State() const {
    return d_->state;
}

// ---- restructure -------------------------------------------------------------------------------

void DbiDoRestructure(const DatabaseHandle& db, const CRTblDesc& desc) {
    // An empty table type is accepted. Any other type must be PARADOX, ignoring case, and the
    // located file must also be Paradox.
    if (!desc.szTblType.empty() && upperAscii(desc.szTblType) != "PARADOX")
        throw Error(Kind::Unsupported,
                    "Restructure of " + desc.szTblName + ": only Paradox tables can be protected");
    Session& session = db.session ? *db.session : Session::Default();
    Location loc = locate(session, db.directory, desc.szTblName, TTableType::ttDefault);
    if (loc.dbase)
        throw Error(Kind::Unsupported,
                    "Restructure of " + desc.szTblName + ": only Paradox tables can be protected");
    if (!loc.exists) throw Error(Kind::NotFound, "Table " + desc.szTblName + " does not exist in " + loc.dir);
    std::string ansi;
    if (desc.bProtected) {
        // The password is converted to code page 1252. The converted bytes must number between 1
        // and 31, checked before any lock is taken.
        ansi = toCodePage(desc.szPassword, 1252, "Password");
        if (ansi.empty())
            throw Error(Kind::Invalid,
                        "Table " + loc.fileName + ": an empty password cannot protect a table");
        if (ansi.size() > 31)
            throw Error(Kind::Invalid, "Table " + loc.fileName + ": a password has at most 31 characters");
    }
    FileLock lock;
    // Restructuring rewrites the whole table, so no one else may have it open.
    if (!lock.acquire(loc.dir, loc.fileName, true))
        throw Error(Kind::Io, "Table " + loc.fileName + " is in use and cannot be restructured");
    std::vector<std::string> passwords = session.Passwords();
    // The new password is offered alongside the session's passwords, so a table already protected
    // with it can still be read.
    if (desc.bProtected) passwords.push_back(desc.szPassword);
    TableData data = paradox::readTable(loc.dir + "/" + loc.fileName, passwords, loc.fileName);
    // The key is replaced only when protecting. The table is then written back whole under its own
    // name.
    if (desc.bProtected) data.key = paradox::passwordChecksum(ansi);
    paradox::writeTable(loc.dir, loc.fileName, data, loc.fileName);
}

}  // namespace talvik
