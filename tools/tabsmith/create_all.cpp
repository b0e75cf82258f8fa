// tabsmith create-all: a complete new database of the suite's Paradox tables, by the exports
// the suite's programs call, under the names the suite gives them.

#include <filesystem>
#include <iostream>

#include "platform/core/error.h"
#include "platform/dbengine/session.h"
#include "tablelib/export_table.h"
#include "tools/tabsmith/commands.h"
#include "tools/tabsmith/tables.h"

namespace tabsmith_cli {

namespace {

using talvik::Error;

struct SuiteTable {
    const char* exportName;
    TabsmithCreateFunction create;
    const char* fileName;  // null: the export makes none of the suite's tables
};

constexpr SuiteTable kExports[] = {
#define TABSMITH_SUITE_TABLE(name, ordinal, form, schema, fileName) \
    {#name, talvik::tabsmith::asCreate(name), fileName},
    TABSMITH_EXPORT_TABLE(TABSMITH_SUITE_TABLE)
#undef TABSMITH_SUITE_TABLE
};

}  // namespace

int runCreateAll(const Args& args) {
    const ParsedArgs parsed = parseArgs(args, {{"--replace"}});
    if (parsed.positional().size() != 1) throw Usage("create-all DATABASE [--replace]");
    const std::string& database = parsed.positional()[0];
    const std::u16string database16 = utf16(database);
    // Made here, before any table: only the exports of some tables make their folder, and the
    // others would fail in a folder that is not there yet.
    const std::string folder = talvik::Session::Default().ResolveDatabase(database);
    std::error_code ec;
    if (!std::filesystem::is_directory(folder) && !std::filesystem::create_directory(folder, ec))
        throw Error(Error::Kind::Io,
                    "cannot make the folder " + folder + ": " +
                        (ec ? ec.message() : std::string("a file of that name is in the way")));
    bool allOk = true;
    for (const SuiteTable& t : kExports) {
        if (t.fileName == nullptr) continue;
        bool ok = false;
        std::string why;
        if (!parsed.has("--replace") && tableExists(database, t.fileName)) {
            why = "it exists; give --replace to replace it (its files are kept as backups)";
        } else {
            ok = t.create(database16.c_str(), utf16(t.fileName).c_str());
            if (!ok) why = lastError();
        }
        std::cout << t.exportName << "\t" << t.fileName << "\t" << (ok ? "true" : "false") << std::endl;
        if (!ok) std::cerr << "tabsmith: " << t.fileName << ": " << why << std::endl;
        allOk = allOk && ok;
    }
    return allOk ? 0 : 1;
}

}  // namespace tabsmith_cli
