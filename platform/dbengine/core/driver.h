#pragma once
// The file format behind a table. The table component holds every table in the shared record
// model (record.h) and reaches its files only through the table's driver: which files make up a
// table, what a new one may be made of, reading it whole and writing it whole. What only one
// format can do stays with its driver and is asked of it by name (Paradox: the uni-directional
// walk, changes written in place, restructures; dBase: appends streamed into the files).

#include <memory>
#include <string>
#include <vector>

#include "platform/dbengine/core/record.h"
#include "platform/dbengine/core/replace.h"
#include "platform/dbengine/core/sidecar.h"
#include "platform/dbengine/definitions.h"

namespace talvik {

namespace paradox {
class TableImage;
}

class Driver {
public:
    virtual ~Driver() = default;

    // The table's other files beside 'fileName' in 'dir' (indexes, blobs), names found without
    // regard to case.
    virtual std::vector<std::string> companionFiles(const std::string& dir,
                                                    const std::string& fileName) const = 0;

    // The table a create makes of these definitions at the requested level (0: the format's
    // choice), checked against the format's rules; what its files cannot keep goes into 'sidecar'.
    virtual TableData define(const TFieldDefs& fieldDefs, const TIndexDefs& indexDefs, int level,
                             Sidecar& sidecar, const std::string& display) const = 0;

    // Reads the table whole; 'passwords' are tried against a protected one, 'sidecar' is what its
    // side file says, 'display' names it in messages.
    virtual TableData read(const std::string& path, const std::vector<std::string>& passwords,
                           const Sidecar& sidecar, const std::string& display) const = 0;

    // Writes the table whole, as new files that replace the old ones together with 'extra'; the
    // primary index is named 'primaryName' where the format keeps a name. Returns the block
    // layout of what was written where the driver writes later changes in place, else nothing;
    // 'data' must outlive it.
    virtual std::unique_ptr<paradox::TableImage> write(const std::string& dir, const std::string& fileName,
                                                       TableData& data, const std::string& primaryName,
                                                       const std::string& display,
                                                       const FileList& extra = {}) const = 0;
};

const Driver& paradoxDriver();
const Driver& dbaseDriver();

}  // namespace talvik
