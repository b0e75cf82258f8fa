#include "platform/dbengine/core/recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>

#include "platform/core/error.h"
#include "platform/dbengine/core/codec.h"
#include "platform/dbengine/core/replace.h"
#include "platform/dbengine/crashpoint.h"
#include "platform/dbengine/filenames.h"

namespace talvik {

using dbfiles::crashPoint;
using dbfiles::upperAscii;

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void ioError(const std::string& what, const std::string& path, int err) {
    throw Error(Error::Kind::Io, what + " " + path + ": " + std::strerror(err));
}

// Identity of a file: a save's new and old files are told apart by it, and a journal applies only
// to the very files it was written for.
struct Identity {
    uint64_t dev = 0, ino = 0;
    bool operator==(const Identity&) const = default;
};

bool identityOf(const std::string& path, Identity& id) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

// ---- the save manifest --------------------------------------------------------------------------
// Text: "talvik-save 1", then one line per step and per dropped file, then "end". Paths are
// written as LENGTH:BYTES so that any name survives.

void putString(std::ostringstream& out, const std::string& s) {
    out << s.size() << ':' << s << ' ';
}

bool getString(std::istream& in, std::string& s) {
    size_t n = 0;
    char colon = 0;
    if (!(in >> n) || !in.get(colon) || colon != ':' || n > 65536) return false;
    s.assign(n, '\0');
    return n == 0 || static_cast<bool>(in.read(s.data(), static_cast<std::streamsize>(n)));
}

struct ManifestStep {
    SaveStep step;
    Identity fresh, old;
};

struct Manifest {
    std::vector<ManifestStep> steps;
    std::vector<std::string> drops;
};

bool readManifest(const std::string& path, Manifest& m) {
    std::vector<uint8_t> bytes;
    if (!dbfiles::readFile(path, bytes, 1 << 20)) return false;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string word;
    if (!(in >> word) || word != "talvik-save" || !(in >> word) || word != "1") return false;
    while (in >> word) {
        if (word == "end") return true;
        if (word == "step") {
            ManifestStep s;
            if (!getString(in, s.step.target) || !(in >> s.fresh.dev >> s.fresh.ino) ||
                !getString(in, s.step.temporary) || !getString(in, s.step.backup) ||
                !(in >> s.old.dev >> s.old.ino))
                return false;
            m.steps.push_back(std::move(s));
        } else if (word == "drop") {
            std::string d;
            if (!getString(in, d)) return false;
            m.drops.push_back(std::move(d));
        } else {
            return false;
        }
    }
    return false;  // no end: it was cut short, so no rename had begun
}

// ---- the journal's records ----------------------------------------------------------------------
// The file: "TVKJRNL2", then while a burst is being written its record: "BRST", the payload's
// length (written after the payload, so that a record cut short by a kill has none), the
// payload. A payload: the number of files; per file its name, identity
// and size before the burst; the number of blocks; per block the file's number, offset, length
// and old bytes. The file is cut back to its magic once the burst is written.

constexpr char kJournalMagic[8] = {'T', 'V', 'K', 'J', 'R', 'N', 'L', '2'};
constexpr size_t kJournalHeader = 8;
constexpr size_t kJournalPiece = 1 << 20;
constexpr size_t kJournalLimit = size_t{512} << 20;

void put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put64(Bytes& b, uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct Reader {
    const uint8_t* p;
    size_t n, at = 0;
    bool ok = true;
    uint64_t get(int bytes) {
        if (n - at < static_cast<size_t>(bytes)) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[at + i]) << (8 * i);
        at += static_cast<size_t>(bytes);
        return v;
    }
    const uint8_t* take(size_t bytes) {
        if (n - at < bytes) {
            ok = false;
            return nullptr;
        }
        at += bytes;
        return p + at - bytes;
    }
};

struct JournalFile {
    std::string name;
    Identity id;
    uint64_t oldSize = 0;
};
struct JournalBlock {
    size_t file;
    uint64_t offset;
    Bytes old;
};
struct Burst {
    std::vector<JournalFile> files;
    std::vector<JournalBlock> blocks;
};

bool parseBurst(const uint8_t* p, size_t n, Burst& b) {
    Reader r{p, n};
    const size_t files = r.get(2);
    for (size_t i = 0; i < files && r.ok; ++i) {
        JournalFile f;
        const size_t len = r.get(2);
        const uint8_t* name = r.take(len);
        if (!r.ok) return false;
        f.name.assign(reinterpret_cast<const char*>(name), len);
        f.id.dev = r.get(8);
        f.id.ino = r.get(8);
        f.oldSize = r.get(8);
        b.files.push_back(std::move(f));
    }
    const size_t blocks = r.get(4);
    for (size_t i = 0; i < blocks && r.ok; ++i) {
        JournalBlock k;
        k.file = r.get(2);
        k.offset = r.get(8);
        const size_t len = r.get(4);
        const uint8_t* old = r.take(len);
        if (!r.ok || k.file >= b.files.size()) return false;
        k.old.assign(old, old + len);
        b.blocks.push_back(std::move(k));
    }
    return r.ok && r.at == n;
}

// A name in the folder, not a path out of it.
bool plainName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// A file of the table's family: the table file, its companions and sidecar, but not another
// table's that shares the base name.
bool inFamily(const std::string& name, const std::string& tableFileName) {
    const std::string ext = upperAscii(dbfiles::extensionOf(name));
    return upperAscii(name) == upperAscii(tableFileName) ||
           (upperAscii(dbfiles::baseName(name)) == upperAscii(dbfiles::baseName(tableFileName)) &&
            ext != "DB" && ext != "DBF");
}

// Undoes the burst the journal holds, or nothing when its files are no longer those it was
// written for (a later save replaced them) or its record was cut short (then no block of the
// burst had been written).
void undoJournal(const std::string& dir, const std::string& path, const std::string& tableFileName) {
    Bytes j;
    // A burst writes a small part of a table; a journal larger than this is none of ours.
    if (!dbfiles::readFile(path, j, kJournalLimit) || j.size() < kJournalHeader + 8 ||
        std::memcmp(j.data(), kJournalMagic, 8) != 0 ||
        std::memcmp(j.data() + kJournalHeader, "BRST", 4) != 0)
        return;
    const size_t len = getLE32(j.data() + kJournalHeader + 4);
    if (len == 0 || j.size() - kJournalHeader - 8 < len) return;
    Burst b;
    if (!parseBurst(j.data() + kJournalHeader + 8, len, b)) return;
    // Every file must still be the one written to; else the journal belongs to files gone.
    std::vector<int> fds;
    struct Close {
        std::vector<int>& fds;
        ~Close() {
            for (int fd : fds) ::close(fd);
        }
    } closer{fds};
    for (const JournalFile& f : b.files) {
        const std::string p = dir + "/" + f.name;
        if (!plainName(f.name) || !inFamily(f.name, tableFileName)) return;
        int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return;
        fds.push_back(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0 ||
            Identity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)} != f.id)
            return;
    }
    for (const JournalBlock& k : b.blocks)
        dbfiles::writeAt(fds[k.file], k.old.data(), k.old.size(), static_cast<off_t>(k.offset),
                dir + "/" + b.files[k.file].name);
    for (size_t i = 0; i < b.files.size(); ++i)
        if (::ftruncate(fds[i], static_cast<off_t>(b.files[i].oldSize)) != 0 || ::fsync(fds[i]) != 0)
            ioError("cannot repair", dir + "/" + b.files[i].name, errno);
}

// ---- leftovers ----------------------------------------------------------------------------------

struct Leftover {
    std::string name;    // in the folder
    std::string file;    // the file it stands for
    std::string save;    // pid-salt: one process's saves
    std::string suffix;  // .tmp, .old, .save, .journal
};

std::vector<Leftover> scan(const std::string& dir) {
    std::vector<Leftover> out;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() < 2 || name[0] != '.') continue;
        for (const char* suffix : {".tmp", ".old", ".save", ".journal"}) {
            const size_t sl = std::strlen(suffix);
            if (name.size() <= sl || name.compare(name.size() - sl, sl, suffix) != 0) continue;
            const std::string stem = name.substr(1, name.size() - 1 - sl);
            const size_t dot = stem.rfind('.');
            if (dot == std::string::npos || dot == 0) break;
            const std::string tag = stem.substr(dot + 1);
            // pid-salt-counter, as the writers name them
            const size_t a = tag.find('-'), b = tag.rfind('-');
            if (a == std::string::npos || a == b || a == 0 || b + 1 == tag.size() ||
                tag.find_first_not_of("0123456789-") != std::string::npos)
                break;
            out.push_back({name, stem.substr(0, dot), tag.substr(0, b), suffix});
            break;
        }
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const Leftover& x, const Leftover& y) { return x.name < y.name; });
    return out;
}

// The leftovers of the table's own saves and journals: files of its family written by a process
// whose leftovers include the table file itself (every save replaces it, and writes it first).
// One process saves other tables too, perhaps at this moment: their files are never touched.
std::vector<Leftover> leftoversOf(const std::string& dir, const std::string& tableFileName) {
    const std::string table = upperAscii(tableFileName);
    std::vector<Leftover> family;
    for (Leftover& l : scan(dir))
        if (inFamily(l.file, tableFileName)) family.push_back(std::move(l));
    std::vector<std::string> saves;
    for (const Leftover& l : family)
        if (upperAscii(l.file) == table) saves.push_back(l.save);
    std::vector<Leftover> out;
    for (const Leftover& l : family)
        if (std::find(saves.begin(), saves.end(), l.save) != saves.end()) out.push_back(l);
    return out;
}

// A manifest is read from a folder others may write to: it may only name the table's own files,
// and new files inside the folder.
bool insideFolder(const std::string& path) {
    if (path.empty() || path[0] == '/') return false;
    std::istringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/'))
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}
bool acceptable(const Manifest& m, const std::string& tableFileName) {
    for (const ManifestStep& s : m.steps)
        if (!plainName(s.step.target) || !inFamily(s.step.target, tableFileName) ||
            !insideFolder(s.step.temporary) || (!s.step.backup.empty() && !plainName(s.step.backup)))
            return false;
    for (const std::string& d : m.drops)
        if (!plainName(d) || !inFamily(d, tableFileName)) return false;
    return true;
}

// Finishes the save the manifest describes when every file is still either as the save found it
// or as it left it; true when it did.
bool rollForward(const std::string& dir, const Manifest& m) {
    auto path = [&](const std::string& name) { return dir + "/" + name; };
    for (const ManifestStep& s : m.steps) {
        Identity target, temporary;
        const bool hasTarget = identityOf(path(s.step.target), target);
        if (hasTarget && target == s.fresh) continue;  // renamed already
        struct stat st {};
        if (::lstat(path(s.step.temporary).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        if (!identityOf(path(s.step.temporary), temporary) || temporary != s.fresh) return false;
        if (s.step.backup.empty() ? hasTarget : (!hasTarget || target != s.old)) return false;
    }
    for (const ManifestStep& s : m.steps) {
        Identity target;
        if (identityOf(path(s.step.target), target) && target == s.fresh) continue;
        if (::rename(path(s.step.temporary).c_str(), path(s.step.target).c_str()) != 0)
            ioError("cannot repair", path(s.step.target), errno);
    }
    for (const std::string& d : m.drops) ::unlink(path(d).c_str());
    return true;
}

// Takes the save back when it cannot go forward because its own undo had begun (a rename failed,
// and the program ended while putting the old files back): every file is still the old one, or
// the new one with the old one kept aside. True when it did.
bool rollBack(const std::string& dir, const Manifest& m) {
    auto path = [&](const std::string& name) { return dir + "/" + name; };
    for (const ManifestStep& s : m.steps) {
        Identity target, backup;
        const bool hasTarget = identityOf(path(s.step.target), target);
        if (!hasTarget) {
            if (!s.step.backup.empty()) return false;  // the old file is gone
        } else if (target == s.fresh) {
            if (!s.step.backup.empty() && (!identityOf(path(s.step.backup), backup) || backup != s.old))
                return false;
        } else if (s.step.backup.empty() || target != s.old) {
            return false;  // neither the old file nor the new one: another save came since
        }
    }
    for (const ManifestStep& s : m.steps) {
        Identity target;
        if (!identityOf(path(s.step.target), target) || target != s.fresh) continue;
        if (s.step.backup.empty() ? ::unlink(path(s.step.target).c_str()) != 0
                                  : ::rename(path(s.step.backup).c_str(), path(s.step.target).c_str()) != 0)
            ioError("cannot repair", path(s.step.target), errno);
    }
    return true;
}

bool unfinished(const std::string& dir, const std::vector<Leftover>& leftovers) {
    for (const Leftover& l : leftovers) {
        if (l.suffix == ".save") return true;
        // A journal holds a record only while its burst is being written.
        struct stat st {};
        if (l.suffix == ".journal" && ::stat((dir + "/" + l.name).c_str(), &st) == 0 &&
            static_cast<size_t>(st.st_size) > kJournalHeader)
            return true;
    }
    return false;
}

}  // namespace

std::string writeSaveManifest(const std::string& dir, const std::string& mainName,
                              const std::vector<SaveStep>& steps, const std::vector<std::string>& drops) {
    // Names relative to the folder: the next open follows no path that leads out of it.
    auto relative = [&](const std::string& path) {
        return path.compare(0, dir.size() + 1, dir + "/") == 0 ? path.substr(dir.size() + 1) : path;
    };
    std::ostringstream out;
    out << "talvik-save 1\n";
    for (const SaveStep& s : steps) {
        Identity fresh, old;
        if (!identityOf(s.temporary, fresh)) ioError("cannot read", s.temporary, errno);
        if (!s.backup.empty() && !identityOf(s.backup, old)) ioError("cannot read", s.backup, errno);
        out << "step ";
        putString(out, relative(s.target));
        out << fresh.dev << ' ' << fresh.ino << ' ';
        putString(out, relative(s.temporary));
        putString(out, relative(s.backup));
        out << old.dev << ' ' << old.ino << '\n';
    }
    for (const std::string& d : drops) {
        out << "drop ";
        putString(out, relative(d));
        out << '\n';
    }
    out << "end\n";
    const std::string text = out.str();
    std::string path;
    const int fd = openTemporary(dir, mainName, path, ".save");
    try {
        dbfiles::writeAt(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0, path);
    } catch (...) {
        ::close(fd);
        ::unlink(path.c_str());
        throw;
    }
    finishTemporary(fd, path, dir + "/" + mainName);
    // The manifest must be found after a crash of the machine before any rename is.
    dbfiles::syncDirectory(dir);
    crashPoint("manifest");
    return path;
}

// ---- Journal ------------------------------------------------------------------------------------

Journal::Journal(std::string dir, std::string dbFileName)
    : dir_(std::move(dir)), dbFileName_(std::move(dbFileName)) {}

Journal::~Journal() {
    if (fd_ < 0) return;
    ::close(fd_);
    if (!unfinished_) ::unlink(path_.c_str());
}

void Journal::begin(const std::vector<BlockWrite>& writes) {
    if (fd_ < 0) {
        fd_ = openTemporary(dir_, dbFileName_, path_, ".journal");
        dbfiles::writeAt(fd_, reinterpret_cast<const uint8_t*>(kJournalMagic), kJournalHeader, 0, path_);
    }
    // The files as they are before the burst, and of each block the part inside the file: what
    // lies beyond the old end is undone by cutting the file back.
    struct FileState {
        int fd;
        const std::string* name;
        struct stat st;
    };
    std::vector<FileState> files;
    std::vector<std::pair<size_t, size_t>> kept;  // per write: its file, its bytes inside it
    uint32_t count = 0;
    for (const BlockWrite& w : writes) {
        auto f = std::find_if(files.begin(), files.end(), [&](const FileState& x) { return x.fd == w.fd; });
        if (f == files.end()) {
            files.push_back({w.fd, w.name, {}});
            f = files.end() - 1;
            if (::fstat(w.fd, &f->st) != 0) ioError("cannot read", dir_ + "/" + *w.name, errno);
        }
        const auto size = static_cast<uint64_t>(f->st.st_size), at = static_cast<uint64_t>(w.offset);
        const size_t inFile = at >= size ? 0 : static_cast<size_t>(std::min<uint64_t>(w.size, size - at));
        kept.emplace_back(static_cast<size_t>(f - files.begin()), inFile);
        if (inFile > 0) ++count;
    }
    Bytes meta{'B', 'R', 'S', 'T'};
    put32(meta, 0);  // the length, written last: a record without it was cut short
    put16(meta, static_cast<uint16_t>(files.size()));
    for (const FileState& f : files) {
        put16(meta, static_cast<uint16_t>(f.name->size()));
        meta.insert(meta.end(), f.name->begin(), f.name->end());
        put64(meta, static_cast<uint64_t>(f.st.st_dev));
        put64(meta, static_cast<uint64_t>(f.st.st_ino));
        put64(meta, static_cast<uint64_t>(f.st.st_size));
    }
    put32(meta, count);
    auto at = static_cast<off_t>(kJournalHeader);
    dbfiles::writeAt(fd_, meta.data(), meta.size(), at, path_);
    at += static_cast<off_t>(meta.size());
    // A piece at a time, so that a burst over much of a large table needs no copy of it in memory.
    Bytes piece;
    auto spill = [&] {
        dbfiles::writeAt(fd_, piece.data(), piece.size(), at, path_);
        at += static_cast<off_t>(piece.size());
        piece.clear();
    };
    for (size_t i = 0; i < writes.size(); ++i) {
        const auto [file, inFile] = kept[i];
        if (inFile == 0) continue;
        put16(piece, static_cast<uint16_t>(file));
        put64(piece, static_cast<uint64_t>(writes[i].offset));
        put32(piece, static_cast<uint32_t>(inFile));
        const size_t from = piece.size();
        piece.resize(from + inFile);
        if (!dbfiles::readAt(writes[i].fd, piece.data() + from, inFile, writes[i].offset))
            ioError("cannot read", dir_ + "/" + *writes[i].name, errno ? errno : EIO);
        if (piece.size() >= kJournalPiece) spill();
    }
    spill();
    Bytes length;
    put32(length, static_cast<uint32_t>(at - static_cast<off_t>(kJournalHeader) - 8));
    // Not flushed: what a killed program wrote is in the page cache, and the journal is there
    // for that. Flushing it would write every overwritten block to the disk once more per burst
    // (twice the time of appending to a large table); what a machine crash may take is, as
    // before, whatever came after the last FlushBuffers or Close.
    dbfiles::writeAt(fd_, length.data(), length.size(), static_cast<off_t>(kJournalHeader) + 4, path_);
    unfinished_ = true;
    crashPoint("journal");
}

void Journal::end() {
    if (fd_ < 0) return;
    if (::ftruncate(fd_, static_cast<off_t>(kJournalHeader)) != 0) ioError("cannot write", path_, errno);
    unfinished_ = false;
    crashPoint("done");
}

// ---- recovery -----------------------------------------------------------------------------------

std::vector<std::string> leftoverFiles(const std::string& dir, const std::string& tableFileName) {
    std::vector<std::string> out;
    for (const Leftover& l : leftoversOf(dir, tableFileName)) out.push_back(l.name);
    return out;
}

void dropJournals(const std::string& dir, const std::string& mainName) {
    for (const Leftover& l : scan(dir))
        if (l.suffix == ".journal" && upperAscii(l.file) == upperAscii(mainName))
            ::unlink((dir + "/" + l.name).c_str());
}

void recoverTable(const std::string& dir, const std::string& tableFileName) {
    const std::vector<Leftover> leftovers = leftoversOf(dir, tableFileName);
    if (leftovers.empty()) return;
    std::vector<std::string> saves;
    for (const Leftover& l : leftovers)
        if (std::find(saves.begin(), saves.end(), l.save) == saves.end()) saves.push_back(l.save);
    // Saves first: a journal written before a save that was then finished no longer applies,
    // and one whose save is taken back applies to the files it finds again.
    for (const std::string& save : saves) {
        for (const Leftover& l : leftovers) {
            if (l.save != save || l.suffix != ".save") continue;
            Manifest m;
            if (readManifest(dir + "/" + l.name, m) && acceptable(m, tableFileName) && !rollForward(dir, m))
                rollBack(dir, m);
        }
        dbfiles::syncDirectory(dir);
        for (const Leftover& l : leftovers)
            if (l.save == save && (l.suffix == ".tmp" || l.suffix == ".old"))
                ::unlink((dir + "/" + l.name).c_str());
        for (const Leftover& l : leftovers)
            if (l.save == save && l.suffix == ".save") ::unlink((dir + "/" + l.name).c_str());
    }
    for (const Leftover& l : leftovers) {
        if (l.suffix != ".journal") continue;
        undoJournal(dir, dir + "/" + l.name, tableFileName);
        ::unlink((dir + "/" + l.name).c_str());
    }
    dbfiles::syncDirectory(dir);
}

int lockAndRecover(int lockFd, const std::string& dir, const std::string& tableFileName, bool exclusive) {
    auto lock = [&](int how) {
        int rc;
        while ((rc = ::flock(lockFd, how | LOCK_NB)) != 0 && errno == EINTR) {
        }
        return rc == 0 ? 0 : errno;
    };
    if (leftoversOf(dir, tableFileName).empty()) return lock(exclusive ? LOCK_EX : LOCK_SH);
    // Leftovers of a program that has ended can be sorted out only when no other program has
    // the table open: theirs may be a save in progress. A write in progress takes moments; one
    // that stays half done while others hold the table is refused rather than read half done.
    for (int attempt = 0;; ++attempt) {
        const int err = lock(LOCK_EX);
        if (err == 0) {
            recoverTable(dir, tableFileName);
            return exclusive ? 0 : lock(LOCK_SH);
        }
        if (err != EWOULDBLOCK) return err;
        if (exclusive || !unfinished(dir, leftoversOf(dir, tableFileName)))
            return lock(exclusive ? LOCK_EX : LOCK_SH);
        if (attempt == 20)
            throw Error(Error::Kind::Io, "Table " + tableFileName +
                                             " was left half written by a program that ended while other "
                                             "programs have it open; it is repaired when it is next opened "
                                             "with no other program using it");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace talvik
