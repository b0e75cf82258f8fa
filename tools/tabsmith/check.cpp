// tabsmith check TABLE: the table's files checked against each other, the first fault on one line.

#include <iostream>
#include <string>

#include "platform/dbengine/table.h"
#include "tools/tabsmith/commands.h"
#include "tools/tabsmith/tables.h"

namespace tabsmith_cli {

int runCheck(const Args& args) {
    const ParsedArgs parsed = parseArgs(args, {{"--password", true}});
    if (parsed.positional().size() != 1) throw Usage("check TABLE [--password P]");
    talvik::Table table;
    locateParadox(table, parsed.positional()[0]);
    // The open only finds the table and its password: its records are walked by the check, so the
    // open need not hold them. One that cannot be walked from its start is opened whole.
    table.SetUniDirectional(true);
    openForReading(table, givenPassword(parsed.value("--password")), false);
    const std::string fault = checkOpenTable(table);
    if (!fault.empty()) {
        std::cerr << "tabsmith: " << fault << std::endl;
        return 1;
    }
    std::cout << "Table " << table.TableName() << " is sound\n";
    return 0;
}

}  // namespace tabsmith_cli
