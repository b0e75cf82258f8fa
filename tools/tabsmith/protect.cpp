// tabsmith protect TABLE: a new master password on a table, the suite's or one given.

#include <iostream>
#include <optional>
#include <string>

#include "platform/core/error.h"
#include "platform/dbengine/table.h"
#include "platform/settings/amplex.h"
#include "tabsmith.h"
#include "tools/tabsmith/commands.h"
#include "tools/tabsmith/tables.h"

namespace tabsmith_cli {

using talvik::Error;

int runProtect(const Args& args) {
    const ParsedArgs parsed =
        parseArgs(args, {{"--master"}, {"--old-password", true}, {"--new-password", true}});
    const bool master = parsed.has("--master");
    const std::optional<std::string> oldPassword = parsed.value("--old-password");
    const std::optional<std::string> newPassword = parsed.value("--new-password");
    if (parsed.positional().size() != 1 || master == newPassword.has_value())
        throw Usage("protect TABLE (--new-password P | --master) [--old-password P]");
    const std::string& path = parsed.positional()[0];
    talvik::Table table;
    locate(table, path);
    // The old password opens the table as it is now; without one, a protected table is tried with
    // the suite's master password.
    try {
        openWith(table, oldPassword);
    } catch (const talvik::Error& e) {
        if (oldPassword && std::string(e.what()).find("protected") != std::string::npos)
            throw Error(e.kind(), "the old password does not open " + path);
        throw;
    }
    const std::string password = master ? talvik::amplex::masterPassword().toStdString() : *newPassword;
    if (!TablePasswort(table, utf16(password).c_str()))
        throw Error(Error::Kind::Invalid, "the new password is refused: " + lastError());
    std::cout << "Table " << path << " protected with "
              << (master ? "the suite's master password" : "the new password") << std::endl;
    return 0;
}

}  // namespace tabsmith_cli
