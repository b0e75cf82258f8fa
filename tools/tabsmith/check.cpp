// tabsmith check TABLE: the table's files checked against each other, the first fault on one line.
#include <iostream>

#include "platform/core/error.h"
#include "platform/dbengine/paradox/check.h"
#include "platform/dbengine/table.h"
#include "tools/tabsmith/commands.h"

namespace tabsmith_cli {

std::string checkOpenTable(const talvik::Table& table) {
    return talvik::paradox::checkTable(table.FilePath(), table.session().Passwords(), table.TableName());
}

void openParadox(talvik::Table& table, const Options& o) {
    locate(table, o.positional[0]);
    table.SetTableType(talvik::TTableType::ttParadox);
    openWith(table, givenPassword(o));
}

int runCheck(int argc, char** argv) {
    const Options o = parse(argc, argv, true, false, false);
    if (o.positional.size() != 1) throw Usage("check TABLE [--password P]");
    talvik::Table table;
    table.SetReadOnly(true);
    openParadox(table, o);
    const std::string fault = checkOpenTable(table);
    if (!fault.empty()) {
        std::cerr << "tabsmith: " << fault << std::endl;
        return 1;
    }
    std::cout << "Table " << table.TableName() << " is sound\n";
    return 0;
}

}  // namespace tabsmith_cli
