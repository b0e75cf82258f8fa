/*
 * Makes a fresh, uniquely named directory through mkdtemp under $TMPDIR, or /tmp when that is
 * unset or empty, and deletes it with everything in it when the object goes; copying is deleted,
 * so only one object removes it.
 */
#pragma once
// A scratch directory under $TMPDIR (or /tmp) that removes itself with everything in it.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvik::test {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "talvik-test") {
        const char* base = std::getenv("TMPDIR");
        const std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!::mkdtemp(buffer.data())) throw std::runtime_error("cannot make a scratch directory " + pattern);
        path_ = buffer.data();
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace talvik::test
