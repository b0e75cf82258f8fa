#pragma once
// What the store commands share: loading a report file for reading.

#include <memory>
#include <string>

#include "reportstore/qrpagelist.h"

namespace qrptool {

// Loads the report or throws; every error names the file.
std::unique_ptr<talvik::TQRPageList> loadReport(const std::string& path);

}  // namespace qrptool
