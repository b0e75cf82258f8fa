#pragma once
// dBase tables (.DBF with .DBT memos and a production .MDX for one key) at levels 3, 4, 5 and 7,
// held in the same in-memory model as Paradox tables: every dBase field maps to the Paradox field
// code whose values it carries, and remembers its own type letter, length and decimals.

#include <string>
#include <vector>

#include "platform/dbengine/definitions.h"
#include "platform/dbengine/paradox/pxfile.h"

namespace talvik::dbase {

// Builds the field of a new table for a definition at 'level'; throws Unsupported when the
// level cannot hold the type. 'name' is the stored name (see storedNames).
paradox::Field fieldFor(const TFieldDef& def, int level, const std::string& name, const std::string& display);

// The names the fields get on disk: upper case, at most 10 characters (31 at level 7), letters,
// digits and '_' only, and unique (a clash gets a numeric suffix).
std::vector<std::string> storedNames(const TFieldDefs& defs, int level);

paradox::TableData readTable(const std::string& dbfPath, const std::string& display);
// Writes .DBF, and .DBT / .MDX when the table needs them, each complete before it replaces the
// old file. With keyFields = 1 the first field gets a production index tag named 'indexName'.
// 'extra' files are replaced together with the table's own.
void writeTable(const std::string& dir, const std::string& dbfFileName, paradox::TableData& data,
                const std::string& indexName, const std::string& display,
                const paradox::FileList& extra = {});
std::vector<std::string> companionFiles(const std::string& dir, const std::string& dbfFileName);

}  // namespace talvik::dbase
