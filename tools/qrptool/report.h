#pragma once
// What the store commands share: loading a report file for reading, naming a file in an error,
// and writing pages out as numbered files.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/error.h"
#include "reportstore/qrpagelist.h"

class QGuiApplication;

namespace qrptool {

// Loads the report or throws; every error names the file.
std::unique_ptr<talvik::TQRPageList> loadReport(const std::string& path);

// The GUI application that fonts and printers need, on the offscreen platform unless one is
// chosen; none when one runs already. Qt's notes about the session (runtime folders and the like)
// are dropped, its errors printed as the command's.
std::unique_ptr<QGuiApplication> startGuiApplication(const std::string& command);

// Throws e again, its text led by the file's name unless it names the file already.
[[noreturn]] void rethrowNaming(const std::string& path, const talvik::Error& e);

// Creates the folder (and its parents) unless it exists; throws naming it.
void makeFolder(const std::string& dir);
// DIR/page-0001.EXT, ...: the file page n is written to.
std::string pageFile(const std::string& dir, int32_t n, const char* ext);
// The closing line of a writing command: "N pages written to WHERE".
void printWritten(int32_t pages, const std::string& where);

}  // namespace qrptool
