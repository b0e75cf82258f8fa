/*
 * Reads and writes a table's plain-text side file: readSidecar parses its 'required', 'primary'
 * and 'level 5' lines into a Sidecar, sidecarFiles renders one back as a single file for the
 * table's save batch, and removeStaleSidecar deletes the file when the Sidecar is empty.
 */
#include "platform/dbengine/core/sidecar.h"

#include <unistd.h>

#include <fstream>

#include "platform/dbengine/filenames.h"

namespace talvik {

using dbfiles::findFile;

std::string sidecarName(const std::string& dbFileName) {
    return dbfiles::baseName(dbFileName) + ".tvc";
}

Sidecar readSidecar(const std::string& dir, const std::string& dbFileName) {
    Sidecar s;
    std::string name = findFile(dir, sidecarName(dbFileName));
    // When no side file is found, an empty Sidecar is returned.
    if (name.empty()) return s;
    std::ifstream in(dir + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
        // rfind(prefix, 0) tests whether the line starts with the prefix. Other lines, such as the
        // '#' heading, are skipped, and a repeated 'primary' line keeps the last value.
        if (line.rfind("required ", 0) == 0) s.required.push_back(line.substr(9));
        if (line.rfind("primary ", 0) == 0) s.primaryName = line.substr(8);
        if (line == "level 5") s.dbaseLevel5 = true;
    }
    return s;
}

FileList sidecarFiles(const std::string& dbFileName, const Sidecar& s) {
    if (s.empty()) return {};
    std::string text = "# validity checks of " + dbFileName + "\n";
    if (s.dbaseLevel5) text += "level 5\n";
    if (!s.primaryName.empty()) text += "primary " + s.primaryName + "\n";
    for (const std::string& r : s.required) text += "required " + r + "\n";
    return {{sidecarName(dbFileName), std::vector<uint8_t>(text.begin(), text.end())}};
}

void removeStaleSidecar(const std::string& dir, const std::string& dbFileName, const Sidecar& s) {
    if (s.empty()) ::unlink((dir + "/" + sidecarName(dbFileName)).c_str());
}

}  // namespace talvik
