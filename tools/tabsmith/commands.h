#pragma once
// The tabsmith commands that live outside main.cpp.

#include <string>
#include <vector>

#include "tabsmith.h"

namespace tabsmith_cmd {

// create for an export whose arguments include tables or a level (the dBase exports): args are
// the export's arguments in order, a table as the path of its file, the level as a number.
// Prints true or false; false also prints the export's reason on standard error.
int runTableExport(const TabsmithExport& e, const std::vector<std::string>& args);

// copy SOURCE TARGET [--level N]: a new table TARGET with every record of SOURCE.
int runCopy(int argc, char** argv);

}  // namespace tabsmith_cmd
