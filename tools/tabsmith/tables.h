#pragma once
// How the tabsmith commands reach the tables they name and the library's exports: a table file's
// path as a table, the passwords that open it, whether a table is there already, and the exports'
// text in both directions. Shared by the command files; includes none of them.

#include <optional>
#include <string>

#include "platform/dbengine/table.h"

namespace tabsmith_cli {

// A command-line argument as the UTF-16 the exports take.
std::u16string utf16(const std::string& s);

// TabsmithLastError() as UTF-8.
std::string lastError();

// Whether database (a directory or alias) holds a table named tableName of that type (the type
// decides the extension of a name without one).
bool tableExists(const std::string& database, const std::string& tableName,
                 talvik::TTableType type = talvik::TTableType::ttParadox);

// Throws unless replace is given or there is no such table: the commands replace no table unasked.
// howReplaced tells in the message what --replace does with the old table.
void refuseExisting(bool replace, const std::string& database, const std::string& tableName,
                    const std::string& howReplaced, talvik::TTableType type = talvik::TTableType::ttParadox);
// What the create exports do with a table they replace.
extern const char* const kKeptAsBackups;

// The password the caller gave: fromCommandLine, else the environment's TABSMITH_PASSWORD.
std::optional<std::string> givenPassword(const std::optional<std::string>& fromCommandLine);

// Opens the table with password and only with it; without one, a protected table with the
// suite's master password, which is read only then. Returns the password that opened a
// protected table (nothing for an unprotected one).
std::optional<std::string> openWith(talvik::Table& table, const std::optional<std::string>& password);

// Opens the table read-only (see openWith for the password). A table set uni-directional is walked
// a few blocks at a time, so that a table of any size needs little memory; one that cannot be
// walked that way (records not stored in key order) is read whole. 'walks' says whether the caller
// reads every record: the walk is then tried to the end first, because records out of order show
// only on the way and a command must not stop halfway through its output.
void openForReading(talvik::Table& table, const std::optional<std::string>& password, bool walks);

// Points the table at the file path: its directory becomes the database.
void locate(talvik::Table& table, const std::string& path);
// The same for a Paradox table file; a Usage error for a path that does not end in .db.
void locateParadox(talvik::Table& table, const std::string& path);

// The first fault of an open Paradox table's files, empty when they are sound.
std::string checkOpenTable(const talvik::Table& table);

}  // namespace tabsmith_cli
