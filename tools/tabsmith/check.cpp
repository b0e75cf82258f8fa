// tabsmith check TABLE: the table's files checked against each other, the first fault on one line.
#include "platform/dbengine/paradox/check.h"

#include <filesystem>
#include <iostream>

#include "platform/core/error.h"
#include "platform/dbengine/table.h"
#include "tools/tabsmith/commands.h"

namespace tabsmith_cli {

std::string checkOpenTable(const talvik::Table& table) {
    return talvik::paradox::checkTable(table.FilePath(), table.session().Passwords(), table.TableName());
}

void openParadox(talvik::Table& table, const Options& o) {
    std::string ext = std::filesystem::path(o.positional[0]).extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext != ".DB") throw Usage("TABLE must be a Paradox table file (.db): " + o.positional[0]);
    locate(table, o.positional[0]);
    table.SetTableType(talvik::TTableType::ttParadox);
    openWith(table, givenPassword(o));
}

int runCheck(int argc, char** argv) {
    const Options o = parse(argc, argv, true, false, false);
    if (o.positional.size() != 1) throw Usage("check TABLE [--password P]");
    talvik::Table table;
    table.SetReadOnly(true);
    // The open only finds the table and its password: its records are walked by the check, so the
    // open need not hold them. One that cannot be walked from its start is opened whole.
    table.SetUniDirectional(true);
    try {
        openParadox(table, o);
    } catch (const talvik::Error& e) {
        if (e.kind() != talvik::Error::Kind::Unsupported) throw;
        table.Close();
        table.SetUniDirectional(false);
        openParadox(table, o);
    }
    const std::string fault = checkOpenTable(table);
    if (!fault.empty()) {
        std::cerr << "tabsmith: " << fault << std::endl;
        return 1;
    }
    std::cout << "Table " << table.TableName() << " is sound\n";
    return 0;
}

}  // namespace tabsmith_cli
