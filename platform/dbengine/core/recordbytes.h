#pragma once
// The bytes of one record as an open table holds them. Most of a typical record is the zero
// padding of short or empty alpha fields, so records at rest are kept packed (runs of zeros
// counted instead of stored) and unpacked in place only while something reads or writes their
// fields; readers that only compare or copy take the bytes without unpacking the record.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvik {

class RecordBytes {
public:
    RecordBytes() = default;

    size_t size() const { return size_; }
    bool packed() const { return packed_; }

    // The record's bytes to change: a packed record is unpacked in place first. Pointers into
    // them stay valid until the next pack() or assignment.
    char* data();
    // The record's bytes to read. A packed record stays packed and keeps an unpacked copy beside
    // it until pack(), which then only drops the copy; pointers into them stay valid until then
    // (or a change through the other data()).
    const char* data() const;
    // Returns to the packed form; pointers from data() no longer hold. A record that packing
    // would not make at least half as long stays as it is: reading it packed costs more than the
    // few bytes it saves.
    void pack();

    // The first 'n' bytes (all of them when n is larger) without unpacking in place: the bytes
    // held, or 'scratch' filled with them.
    std::string_view view(std::string& scratch, size_t n = std::string::npos) const;
    std::string str() const;
    std::string substr(size_t pos, size_t n) const;
    // Copies the first 'n' bytes (at most size()) to 'out'; all of them without 'n'.
    void copyTo(char* out) const { copyTo(out, size_); }
    void copyTo(char* out, size_t n) const;
    // memcmp order of the first 'n' bytes of the two records (n at most their size).
    int compare(const RecordBytes& other, size_t n) const;
    // memcmp order of the first other.size() bytes of this record and 'other'.
    int comparePrefix(std::string_view other) const;

    void assign(const char* p, size_t n);
    void assign(size_t n, char c);

    // The packed form of 'bytes', and back. unpackTo writes the first 'n' bytes of what 'packed'
    // stands for (which must be at least that many) to 'out'.
    static std::string packBytes(std::string_view bytes);
    static void unpackTo(std::string_view packed, char* out, size_t n);

private:
    // Unpacked, or packed when packed_ is set.
    std::string bytes_;
    // A packed record's bytes while something reads them; empty otherwise.
    mutable std::string open_;
    bool packed_ = false;
    // Unpacked bytes that pack() found not worth packing, unchanged since.
    bool dense_ = false;
    uint32_t size_ = 0;
};

}  // namespace talvik
