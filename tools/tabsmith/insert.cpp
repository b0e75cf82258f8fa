// tabsmith insert TABLE FIELD=VALUE...: one record appended to a table.

#include <string>
#include <string_view>
#include <vector>

#include "platform/dbengine/table.h"
#include "tools/tabsmith/commands.h"
#include "tools/tabsmith/tables.h"

namespace tabsmith_cli {

int runInsert(const Args& args) {
    const ParsedArgs parsed = parseArgs(args, {{"--password", true}});
    const std::vector<std::string>& p = parsed.positional();
    if (p.size() < 2) throw Usage("insert TABLE [--password P] FIELD=VALUE...");
    talvik::Table table;
    locate(table, p[0]);
    openWith(table, givenPassword(parsed.value("--password")));
    // Append starts the new record before any field is set; a malformed argument or an unknown
    // field throws before Post is reached.
    table.Append();
    for (std::size_t i = 1; i < p.size(); ++i) {
        const std::string& a = p[i];
        const std::size_t eq = a.find('=');
        // A leading '=' means no field name and is refused; only the first '=' splits, so NOTE=a=b
        // sets NOTE to "a=b".
        if (eq == std::string::npos || eq == 0) throw Usage("expected FIELD=VALUE, got " + a);
        talvik::TField& f = table.FieldByName(std::string_view(a).substr(0, eq));
        const std::string_view value = std::string_view(a).substr(eq + 1);
        // An empty VALUE clears the field instead of setting it to an empty string.
        if (value.empty()) {
            f.Clear();
        } else {
            f.SetAsString(value);
        }
    }
    table.Post();
    table.Close();
    return 0;
}

}  // namespace tabsmith_cli
