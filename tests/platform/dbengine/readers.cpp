/*
 * Helpers for the table engine's tests. They read and write a whole file as bytes and pull
 * little-endian fields out of those bytes. They also define a table's fields and indexes on a
 * Table, collect one field's text over a walk, and turn a thrown talvik::Error into its message.
 */
#include "readers.h"

#include <fstream>
#include <iterator>

#include "platform/core/error.h"

namespace dbtest {

// The low byte comes first, so the bytes {0x34, 0x12} give 0x1234; at() throws std::out_of_range
// when at + 1 lies past the end.
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

// Made of two le16 reads, with the lower address as the low half.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return le16(b, at) | (static_cast<uint32_t>(le16(b, at + 2)) << 16);
}

// Only talvik::Error is caught, so any other exception reaches the caller; tests search the result
// with find(), which fails on the "" of a call that threw nothing.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const talvik::Error& e) {
        return e.what();
    }
    return "";
}

void define(talvik::Table& t, const std::string& dir, const std::string& name,
            std::initializer_list<talvik::TFieldDef> fields,
            std::initializer_list<talvik::TIndexDef> indexes) {
    t.SetDatabaseName(dir);
    t.SetTableName(name);
    // Both lists are cleared before adding, so a Table that is used again holds only this
    // definition.
    t.FieldDefs().Clear();
    for (const auto& f : fields) t.FieldDefs().Add(f.Name, f.DataType, f.Size, f.Required);
    t.IndexDefs().Clear();
    for (const auto& i : indexes) t.IndexDefs().Add(i.Name, i.Fields, i.Options);
}

std::vector<std::string> column(talvik::Table& t, const std::string& field) {
    std::vector<std::string> out;
    // The walk leaves the table at Eof.
    for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldByName(field).AsString());
    return out;
}

std::vector<uint8_t> readFile(const std::string& path) {
    // Binary mode, so no line-ending translation changes the bytes compared or patched.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The file is truncated first, so a shorter byte vector leaves no old tail behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace dbtest
