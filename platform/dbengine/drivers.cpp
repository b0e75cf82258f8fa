// The two drivers behind the table component's one interface.
#include "platform/dbengine/core/driver.h"
#include "platform/dbengine/dbase/dbffile.h"
#include "platform/dbengine/paradox/image.h"
#include "platform/dbengine/paradox/pxfile.h"

namespace talvik {

namespace {

class ParadoxDriver final : public Driver {
public:
    std::vector<std::string> companionFiles(const std::string& dir,
                                            const std::string& fileName) const override {
        return paradox::companionFiles(dir, fileName);
    }
    TableData define(const TFieldDefs& fieldDefs, const TIndexDefs& indexDefs, int level, Sidecar& sidecar,
                     const std::string& display) const override {
        return paradox::defineTable(fieldDefs, indexDefs, level, sidecar, display);
    }
    TableData read(const std::string& path, const std::vector<std::string>& passwords, const Sidecar&,
                   const std::string& display) const override {
        return paradox::readTable(path, passwords, display);
    }
    // The primary index's name is kept in the side file, which the caller writes with the table.
    std::unique_ptr<paradox::TableImage> write(const std::string& dir, const std::string& fileName,
                                               TableData& data, const std::string&,
                                               const std::string& display,
                                               const FileList& extra) const override {
        return paradox::writeTable(dir, fileName, data, display, extra);
    }
};

class DbaseDriver final : public Driver {
public:
    std::vector<std::string> companionFiles(const std::string& dir,
                                            const std::string& fileName) const override {
        return dbase::companionFiles(dir, fileName);
    }
    TableData define(const TFieldDefs& fieldDefs, const TIndexDefs& indexDefs, int level, Sidecar& sidecar,
                     const std::string& display) const override {
        return dbase::defineTable(fieldDefs, indexDefs, level, sidecar, display);
    }
    TableData read(const std::string& path, const std::vector<std::string>&, const Sidecar& sidecar,
                   const std::string& display) const override {
        TableData data = dbase::readTable(path, display);
        // What the files do not say: the key of a level-3 table, which has no index file, and a
        // level-5 table without level-5 fields, which is a level-4 one on disk.
        if (data.level == 3 && !sidecar.primaryName.empty()) dbase::keyWithoutIndexFile(data);
        if (data.level == 4 && sidecar.dbaseLevel5) data.level = 5;
        return data;
    }
    // A dBase table is always written whole.
    std::unique_ptr<paradox::TableImage> write(const std::string& dir, const std::string& fileName,
                                               TableData& data, const std::string& primaryName,
                                               const std::string& display,
                                               const FileList& extra) const override {
        dbase::writeTable(dir, fileName, data, primaryName, display, extra);
        return nullptr;
    }
};

}  // namespace

const Driver& paradoxDriver() {
    static const ParadoxDriver driver;
    return driver;
}

const Driver& dbaseDriver() {
    static const DbaseDriver driver;
    return driver;
}

}  // namespace talvik
