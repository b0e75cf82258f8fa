#pragma once
// Tables named on the command line: a path names the table file, whose directory becomes the
// database. The sessions offer the password of TABSMITH_PASSWORD and the suite's master password,
// so that the suite's protected tables open.

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/dbengine/session.h"
#include "platform/dbengine/table.h"

namespace tabsmith_cmd {

// A command line the command cannot run; printed with a pointer to --help.
struct Usage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A table component and the session it lives in.
struct TableArgument {
    std::unique_ptr<talvik::Session> session;
    std::unique_ptr<talvik::Table> table;
};

// The table at path, named but not opened.
TableArgument tableAt(const std::string& path);

// UTF-16 of a command-line argument (in the locale's encoding).
std::u16string utf16(const std::string& s);

// A table level given on the command line: a whole number, nothing else.
int levelArgument(const std::string& text);

}  // namespace tabsmith_cmd
