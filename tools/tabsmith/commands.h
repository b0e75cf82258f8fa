#pragma once
// What the tabsmith command's source files share: the command-line parsing and the commands that
// live in files of their own.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dbengine/table.h"
#include "tabsmith.h"

namespace tabsmith_cli {

// A command line that does not fit; main prints it with a pointer to --help.
struct Usage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    std::vector<std::string> positional;
    std::optional<std::string> password;
    std::optional<std::string> index;
    std::optional<std::string> oldPassword;
    std::optional<std::string> newPassword;
    bool json = false;
    bool replace = false;
    bool master = false;
    bool salvage = false;
};

// Parses what follows the command argv[1]; allowed says which of the table options the command
// takes (--replace belongs to create and create-all, --master, --old-password and --new-password
// to protect, --salvage to dump).
Options parse(int argc, char** argv, bool allowPassword, bool allowIndex, bool allowJson);

// A command-line argument as the UTF-16 the exports take.
std::u16string utf16(const std::string& s);

// TabsmithLastError() as UTF-8.
std::string lastError();

// Whether database (a directory or alias) holds a table named tableName of that type (the type
// decides the extension of a name without one).
bool tableExists(const std::string& database, const std::string& tableName,
                 talvik::TTableType type = talvik::TTableType::ttParadox);
// The password the caller gave, on the command line or in the environment.
std::optional<std::string> givenPassword(const Options& o);
// Opens the table with password and only with it; without one, a protected table with the
// suite's master password, which is read only then. Returns the password that opened a
// protected table (nothing for an unprotected one).
std::optional<std::string> openWith(talvik::Table& table, const std::optional<std::string>& password);
// Points the table at the file path: its directory becomes the database.
void locate(talvik::Table& table, const std::string& path);
// A table level given on the command line: a whole number, nothing else.
int levelArgument(const std::string& text);

// Throws unless replace is given or there is no such table: the commands replace no table unasked.
// howReplaced tells in the message what --replace does with the old table.
void refuseExisting(bool replace, const std::string& database, const std::string& tableName,
                    const std::string& howReplaced, talvik::TTableType type = talvik::TTableType::ttParadox);
// What the create exports do with a table they replace.
extern const char* const kKeptAsBackups;

int runCreateAll(int argc, char** argv);
int runListExports(int argc, char** argv);

// create for an export whose arguments include tables or a level (the dBase exports other than
// the two mapping tables): args are the export's arguments in order, a table as the path of its
// file, the level as a number. Prints true or false, and why on standard error.
int runTableExport(const TabsmithExport& e, const std::vector<std::string>& args, bool replace);

// copy SOURCE TARGET [--level N] [--replace]: a new table TARGET with every record of SOURCE.
int runCopy(int argc, char** argv);

// Opens the Paradox table the command line names with its password (see openWith).
void openParadox(talvik::Table& table, const Options& o);
// The first fault of an open Paradox table's files, empty when they are sound.
std::string checkOpenTable(const talvik::Table& table);
// check TABLE: exit 0 when the table's files are sound, 1 with the first fault.
int runCheck(int argc, char** argv);
// repair TABLE: writes the table anew from its records, keeping the old files as backups.
int runRepair(int argc, char** argv);

}  // namespace tabsmith_cli
