#include "tools/tabsmith/tables.h"

#include <QString>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/core/error.h"
#include "platform/dbengine/paradox/check.h"
#include "platform/settings/amplex.h"
#include "tabsmith.h"
#include "tools/tabsmith/args.h"

namespace tabsmith_cli {

using talvik::Error;

std::u16string utf16(const std::string& s) {
    return QString::fromLocal8Bit(s.c_str()).toStdU16String();
}

std::string lastError() {
    return QString::fromStdU16String(TabsmithLastError()).toStdString();
}

// A database that cannot be reached holds no table to refuse: the create meets the same cause and
// reports it, or makes the directory where it does that.
bool tableExists(const std::string& database, const std::string& tableName, talvik::TTableType type) {
    talvik::Table table;
    table.SetDatabaseName(database);
    table.SetTableName(tableName);
    table.SetTableType(type);
    try {
        return !table.TableFiles().empty();
    } catch (const Error&) {
        return false;
    }
}

void refuseExisting(bool replace, const std::string& database, const std::string& tableName,
                    const std::string& howReplaced, talvik::TTableType type) {
    if (!replace && tableExists(database, tableName, type))
        throw Error(Error::Kind::Invalid,
                    "the table " + tableName + " exists; give --replace to replace it (" + howReplaced + ")");
}

const char* const kKeptAsBackups = "its files are kept as backups";

std::optional<std::string> givenPassword(const std::optional<std::string>& fromCommandLine) {
    if (fromCommandLine) return fromCommandLine;
    if (const char* env = std::getenv("TABSMITH_PASSWORD"); env != nullptr && env[0] != '\0') return env;
    return std::nullopt;
}

// Opens the table with the password the caller named, and with no other: a wrong password must
// not pass because another one happens to open the table. Without one, a protected table gets the
// suite's master password, read only then, so that an unprotected table never depends on the
// settings.
std::optional<std::string> openWith(talvik::Table& table, const std::optional<std::string>& password) {
    std::optional<std::string> offered = password;
    if (!offered && table.Protected()) {
        try {
            offered = talvik::amplex::masterPassword().toStdString();
        } catch (const std::exception& e) {
            throw Error(Error::Kind::Invalid, "Table " + table.TableName() +
                                                  " is protected and the suite's master password could not "
                                                  "be read: " +
                                                  e.what());
        }
    }
    if (offered) {
        // Only the password meant for this table: one offered for an earlier table stays out.
        table.session().RemoveAllPasswords();
        table.session().AddPassword(*offered);
    }
    table.Open();
    return table.Protected() ? offered : std::nullopt;
}

void openForReading(talvik::Table& table, const std::optional<std::string>& password, bool walks) {
    table.SetReadOnly(true);
    try {
        openWith(table, password);
        if (walks && table.UniDirectional())
            for (table.First(); !table.Eof(); table.Next()) {
            }
        return;
    } catch (const Error& e) {
        if (!table.UniDirectional() || e.kind() != Error::Kind::Unsupported) throw;
    }
    table.Close();
    table.SetUniDirectional(false);
    openWith(table, password);
}

void locate(talvik::Table& table, const std::string& path) {
    const std::filesystem::path p(path);
    if (!p.has_filename()) throw Usage("TABLE must name a table file: " + path);
    table.SetDatabaseName(p.has_parent_path() ? p.parent_path().string() : std::string("."));
    table.SetTableName(p.filename().string());
}

void locateParadox(talvik::Table& table, const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext != ".DB") throw Usage("TABLE must be a Paradox table file (.db): " + path);
    locate(table, path);
    table.SetTableType(talvik::TTableType::ttParadox);
}

std::string checkOpenTable(const talvik::Table& table) {
    return talvik::paradox::checkTable(table.FilePath(), table.session().Passwords(), table.TableName());
}

}  // namespace tabsmith_cli
