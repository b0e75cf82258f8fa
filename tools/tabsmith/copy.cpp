// tabsmith copy: a new table with every record of another, in the source's primary-key order, the
// data export that goes with the structure-only exports. A dBase target (any name but *.db) gets
// the structure ParadoxzuDbase gives it and is written record by record without being held; a
// Paradox target gets the source's fields and indexes. The target is built in a hidden folder
// beside TARGET and takes its place only when complete, so a failed copy leaves no half-written
// table and an older TARGET as it was.

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "platform/core/error.h"
#include "platform/dbengine/filenames.h"
#include "platform/dbengine/table.h"
#include "tabsmith.h"
#include "tools/tabsmith/commands.h"
#include "tools/tabsmith/tables.h"

namespace tabsmith_cli {

namespace {

using talvik::Error;
using talvik::TField;
using talvik::TFieldType;
namespace fs = std::filesystem;

constexpr int kDefaultLevel = 4;

// Carries one value over in the form that keeps it whole: binaries as bytes, dates and times as
// such, numbers as numbers, the rest as text.
void transfer(TField& from, TField& to) {
    using enum TFieldType;
    if (from.IsNull()) return;  // the new record is blank already
    switch (from.DataType()) {
        case ftBlob:
        case ftGraphic:
        case ftParadoxOle:
        case ftBytes:
        case ftVarBytes:
            to.SetAsBlob(from.AsBlob());
            return;
        case ftDate:
            to.SetAsDate(from.AsDate());
            return;
        case ftTime:
            to.SetAsTime(from.AsTime());
            return;
        case ftDateTime:
            to.SetAsDateTime(from.AsDateTime());
            return;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
            to.SetAsInteger(from.AsInteger());
            return;
        case ftFloat:
        case ftCurrency:
            to.SetAsFloat(from.AsFloat());
            return;
        case ftBoolean:
            to.SetAsBoolean(from.AsBoolean());
            return;
        default:
            to.SetAsString(from.AsString());
            return;
    }
}

bool isBlob(TFieldType type) {
    using enum TFieldType;
    return type == ftMemo || type == ftFmtMemo || type == ftBlob || type == ftGraphic || type == ftParadoxOle;
}

// A hidden folder beside the target, removed with everything in it unless its files were moved.
class Workspace {
public:
    explicit Workspace(const std::string& dir) {
        std::string pattern = dir + "/.tabsmith-copy-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw Error(Error::Kind::Io,
                        "cannot make a working folder in " + dir + ": " + std::strerror(errno));
        path_ = pattern;
    }
    ~Workspace() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// "record 17 (LftNr 17)": where a copy stopped, by position and by key.
std::string describeRecord(talvik::Table& source, int number, const std::vector<std::string>& keyFields) {
    std::string out = "record " + std::to_string(number);
    std::string keys;
    for (const std::string& k : keyFields)
        keys += (keys.empty() ? "" : ", ") + k + " " + source.FieldByName(k).AsString();
    return keys.empty() ? out : out + " (" + keys + ")";
}

}  // namespace

int runCopy(const Args& args) {
    const ParsedArgs parsed =
        parseArgs(args, {{"--level", true}, {"--replace"}, {"--salvage"}, {"--unprotected"}});
    std::optional<int> level;
    if (const std::optional<std::string> text = parsed.value("--level")) level = levelArgument(*text);
    if (parsed.positional().size() != 2)
        throw Usage("copy SOURCE TARGET [--level N] [--replace] [--salvage] [--unprotected]");
    const std::string& source = parsed.positional()[0];
    const std::string& target = parsed.positional()[1];
    const fs::path targetPath(target);
    if (!targetPath.has_filename()) throw Usage("TARGET must name a table file: " + target);
    const std::string dir = targetPath.has_parent_path() ? targetPath.parent_path().string() : ".";
    const std::string name = targetPath.filename().string();
    const bool paradox = talvik::dbfiles::upperAscii(talvik::dbfiles::extensionOf(name)) == "DB";
    if (paradox && level)
        throw Usage("--level is for dBase targets; a Paradox copy keeps the source's level");
    if (!paradox && parsed.has("--unprotected"))
        throw Usage("--unprotected is for Paradox targets; a dBase table carries no password");

    refuseExisting(parsed.has("--replace"), dir, name, "it is replaced only once the copy is complete",
                   paradox ? talvik::TTableType::ttParadox : talvik::TTableType::ttDBase);

    talvik::Table from;
    locate(from, source);
    from.SetReadOnly(true);
    // A Paradox source of a dBase copy is read a few blocks at a time, so that neither table is
    // ever held whole.
    const bool dbaseSource = talvik::dbfiles::upperAscii(talvik::dbfiles::extensionOf(source)) == "DBF";
    from.SetUniDirectional(!paradox && !dbaseSource);
    const std::optional<std::string> named = givenPassword(std::nullopt);
    const std::optional<std::string> password = openWith(from, named);
    // A copy keeps the source's protection, unless asked not to: a protected table copied must not
    // become readable to everyone.
    const bool protect = paradox && password && !parsed.has("--unprotected");
    std::vector<std::string> keyFields;
    if (from.IndexDefs().Count() > 0 && from.IndexDefs()[0].Options.contains(talvik::TIndexOption::ixPrimary))
        keyFields = talvik::splitFieldList(from.IndexDefs()[0].Fields);

    Workspace work(dir);
    talvik::Table to;
    locate(to, work.path() + "/" + name);
    int number = 0;
    std::string current;
    auto copyRecord = [&] {
        current = describeRecord(from, ++number, keyFields);
        for (int i = 0; i < from.FieldCount(); ++i) {
            try {
                transfer(from.Fields(i), to.Fields(i));
            } catch (const Error& e) {
                throw Error(e.kind(), current + ", field " + from.Fields(i).FieldName() + ": " + e.what());
            }
        }
        from.Next();
    };
    from.First();
    try {
        if (paradox) {
            to.SetTableType(talvik::TTableType::ttParadox);
            // A dBase source has levels of its own and keeps no part of a memo in the record: the
            // engine then chooses the level, and each memo keeps the least a Paradox one can.
            to.SetTableLevel(dbaseSource ? 0 : from.TableLevel());
            for (const talvik::TFieldDef& f : from.FieldDefs())
                to.FieldDefs().Add(f.Name, f.DataType, dbaseSource && isBlob(f.DataType) ? 1 : f.Size,
                                   f.Required);
            for (const talvik::TIndexDef& i : from.IndexDefs())
                to.IndexDefs().Add(i.Name, i.Fields, i.Options);
            to.CreateTable();
            // Protected while still empty, so that no record is ever written in the clear.
            if (protect) {
                if (!TablePasswort(to, utf16(*password).c_str()))
                    throw Error(Error::Kind::Invalid, "the copy cannot be protected: " + lastError());
                to.SetExclusive(false);
            }
            to.Open();
            while (!from.Eof()) {
                to.Append();
                copyRecord();
                to.Post();
            }
            to.Close();
        } else {
            const std::u16string database = utf16(work.path());
            const std::u16string table = utf16(name);
            if (!ParadoxzuDbase(from, database.c_str(), table.c_str(), level.value_or(kDefaultLevel)))
                throw Error(Error::Kind::Invalid, lastError());
            to.AppendStreamed([&](talvik::Table&) {
                if (from.Eof()) return false;
                copyRecord();
                return true;
            });
        }
    } catch (const Error& e) {
        const std::string what = e.what();
        // The engine's own errors about a record (a value its field cannot hold) say which field;
        // the copy adds which record.
        if (number > 0 && what.rfind("record ", 0) != 0) throw Error(e.kind(), current + ": " + what);
        throw;
    }

    // Records the source lost are not copied silently: without --salvage there is no copy at all.
    if (from.RecordsLost() && !parsed.has("--salvage"))
        throw Error(Error::Kind::Corrupt, source + ": " + from.Warning() +
                                              "; give --salvage to copy the records that could be read");

    // The new table takes the old one's place under its lock: a TARGET that another program has
    // open is not replaced.
    talvik::Table previous;
    locate(previous, target);
    previous.ReplaceFrom(work.path());
    std::cout << number << (number == 1 ? " record" : " records");
    if (from.RecordsLost()) std::cout << " of the " << from.CountedRecords() << " the source counts";
    std::cout << " copied to " << target;
    if (protect)
        std::cout << ", protected with the source's password ("
                  << (named ? "the one given" : "the suite's master password") << ")";
    else if (paradox && password)
        std::cout << ", unprotected as asked";
    std::cout << std::endl;
    if (!from.RecordsLost()) return 0;
    std::cerr << "tabsmith: warning: " << source << ": " << from.Warning() << std::endl;
    return 1;
}

}  // namespace tabsmith_cli
