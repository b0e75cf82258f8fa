// tabsmith repair TABLE: the table written anew from its records, the old files kept as backups.
#include <iostream>

#include "platform/core/error.h"
#include "platform/dbengine/table.h"
#include "platform/dbengine/backup.h"
#include "tools/tabsmith/commands.h"
#include "tools/tabsmith/tables.h"

namespace tabsmith_cli {

int runRepair(const Args& args) {
    const ParsedArgs parsed = parseArgs(args, {{"--password", true}});
    if (parsed.positional().size() != 1) throw Usage("repair TABLE [--password P]");
    talvik::Table table;
    table.SetExclusive(true);
    locateParadox(table, parsed.positional()[0]);
    openWith(table, givenPassword(parsed.value("--password")));
    const std::string warning = table.Warning();
    talvik::TableBackup backup(table);
    try {
        table.Rewrite();
    } catch (...) {
        // A failed rewrite leaves the old files in place.
        backup.discard();
        throw;
    }
    if (!warning.empty()) std::cout << "was: " << warning << "\n";
    std::cout << "Table " << table.TableName() << " rewritten with " << table.RecordCount() << " records\n";
    for (const std::string& b : backup.files()) std::cout << "kept " << b << "\n";
    const std::string fault = checkOpenTable(table);
    if (!fault.empty()) {
        std::cerr << "tabsmith: still damaged: " << fault << std::endl;
        return 1;
    }
    return 0;
}

}  // namespace tabsmith_cli
