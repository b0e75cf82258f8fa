#pragma once
// What the tabsmith command's source files share: the command-line parsing and the commands that
// live in files of their own.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tabsmith_cli {

// A command line that does not fit; main prints it with a pointer to --help.
struct Usage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    std::vector<std::string> positional;
    std::optional<std::string> password;
    std::optional<std::string> index;
    std::optional<std::string> oldPassword;
    std::optional<std::string> newPassword;
    bool json = false;
    bool replace = false;
    bool master = false;
};

// Parses what follows the command argv[1]; allowed says which of the table options the command
// takes (--replace belongs to create and create-all, --master, --old-password and --new-password
// to protect).
Options parse(int argc, char** argv, bool allowPassword, bool allowIndex, bool allowJson);

// A command-line argument as the UTF-16 the exports take.
std::u16string utf16(const std::string& s);

// TabsmithLastError() as UTF-8.
std::string lastError();

// Whether database (a directory or alias) holds a table named tableName.
bool tableExists(const std::string& database, const std::string& tableName);

int runCreateAll(int argc, char** argv);
int runListExports(int argc, char** argv);

}  // namespace tabsmith_cli
