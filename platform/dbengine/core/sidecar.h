#pragma once
// Field and index facts that Paradox keeps in its validity-check file (which we do not write) and
// dBase has no place for: required fields, the primary index's name and a dBase table's level,
// kept beside the table as plain text in TABLE.tvc. A table without one simply has none.

#include <string>
#include <vector>

#include "platform/dbengine/core/replace.h"

namespace talvik {

std::string sidecarName(const std::string& dbFileName);

struct Sidecar {
    std::vector<std::string> required;
    std::string primaryName;
    // A dBase table made at level 5: on disk it is a level-4 one unless it has B or G fields.
    bool dbaseLevel5 = false;
    bool empty() const { return required.empty() && primaryName.empty() && !dbaseLevel5; }
};

Sidecar readSidecar(const std::string& dir, const std::string& dbFileName);

// The side file as one more file of the table's batch, so that it is written with the table or
// not at all; none when there is nothing to keep.
FileList sidecarFiles(const std::string& dbFileName, const Sidecar& s);

// A table created without validity checks must not inherit those of the one it replaced.
void removeStaleSidecar(const std::string& dir, const std::string& dbFileName, const Sidecar& s);

}  // namespace talvik
