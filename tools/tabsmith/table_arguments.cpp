/*
 * Turns command-line text into table components: a path into a named, unopened table whose own
 * session already holds the passwords to try, plus UTF-16 and whole-number conversions.
 */
#include "tools/tabsmith/table_arguments.h"

#include <QString>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "platform/settings/amplex.h"

namespace tabsmith_cmd {

TableArgument tableAt(const std::string& path) {
    const std::filesystem::path p(path);
    if (!p.has_filename()) throw Usage("a table argument must name a table file: " + path);
    TableArgument a;
    a.session = std::make_unique<talvik::Session>();
    // An unset or empty TABSMITH_PASSWORD adds nothing; the master password is always added after
    // it.
    if (const char* env = std::getenv("TABSMITH_PASSWORD"); env != nullptr && env[0] != '\0')
        a.session->AddPassword(env);
    a.session->AddPassword(talvik::amplex::masterPassword().toStdString());
    // The table holds the session's raw pointer; members are destroyed in reverse order, so the
    // table goes before its session.
    a.table = std::make_unique<talvik::Table>(a.session.get());
    // "data/cust.db" gives database "data" and table "cust.db"; a bare "cust.db" uses ".".
    a.table->SetDatabaseName(p.has_parent_path() ? p.parent_path().string() : std::string("."));
    a.table->SetTableName(p.filename().string());
    return a;
}

std::u16string utf16(const std::string& s) {
    return QString::fromLocal8Bit(s.c_str()).toStdU16String();
}

int levelArgument(const std::string& text) {
    int level = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), level);
    // "12x" is refused because parsing stops before the end.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        throw Usage("the table level must be a number, not \"" + text + "\"");
    return level;
}

}  // namespace tabsmith_cmd
