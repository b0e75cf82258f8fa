#pragma once
// Helpers of the table engine's tests: the independent Paradox readers (pxlib, paradox.js) and a
// scratch directory, both shared with Tabsmith's tests, plus file bytes and error texts.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/paradox_readers.h"
#include "tests/support/temp_dir.h"

namespace dbtest {

using talvik::test::checkPrimaryIndexWithPxlib;
using talvik::test::readWithParadoxJs;
using talvik::test::readWithPxlib;
using talvik::test::TempDir;

std::vector<uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Little-endian fields of a file read with readFile, bounds-checked.
uint16_t le16(const std::vector<uint8_t>& b, size_t at);
uint32_t le32(const std::vector<uint8_t>& b, size_t at);

// The text of the project error that f throws, or "" when it throws none.
std::string errorOf(const std::function<void()>& f);

}  // namespace dbtest
