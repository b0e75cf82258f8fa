#pragma once
// Helpers of the table engine's tests: the independent Paradox readers (pxlib, paradox.js) and a
// scratch directory, both shared with Tabsmith's tests, plus file bytes and error texts.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/dbengine/table.h"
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

// A table definition in a few lines.
void define(talvik::Table& t, const std::string& dir, const std::string& name,
            std::initializer_list<talvik::TFieldDef> fields,
            std::initializer_list<talvik::TIndexDef> indexes = {});

// The field's text for every record, in the table's current order.
std::vector<std::string> column(talvik::Table& t, const std::string& field);

// The text of the project error that f throws, or "" when it throws none.
std::string errorOf(const std::function<void()>& f);

}  // namespace dbtest
