// tabsmith create EXPORT ...: one of the library's exports run by name, as the suite's programs
// call it. The create exports take a database and a table name; the dBase exports that take
// tables or a level have their table arguments given as table paths (the source opened read-only,
// the mapping table read-write), the level as a number.

#include <iostream>

#include "platform/dbengine/table.h"
#include "tabsmith.h"
#include "tools/tabsmith/commands.h"
#include "tools/tabsmith/tables.h"

namespace tabsmith_cli {

namespace {

using StructureCopy = bool (*)(talvik::Table&, const char16_t*, const char16_t*, int32_t);
using MappedExport = bool (*)(talvik::Table&, talvik::Table&, const char16_t*, const char16_t*, int32_t);

struct Form {
    TabsmithExportKind kind;
    const char* arguments;  // for the usage message
    size_t count;
};

constexpr Form kForms[] = {
    {TABSMITH_CREATE_LEVEL, "DATABASE TABLE LEVEL", 3},
    {TABSMITH_STRUCTURE_COPY, "SOURCE DATABASE TABLE LEVEL", 4},
    {TABSMITH_MAPPED_EXPORT, "SOURCE MAPPING DATABASE TABLE LEVEL", 5},
};

// The table at path, opened (read-only when asked) with TABSMITH_PASSWORD or the master password.
void open(talvik::Table& table, const std::string& path, bool readOnly) {
    locate(table, path);
    table.SetReadOnly(readOnly);
    openWith(table, givenPassword(std::nullopt));
}

// Prints the export's result, and why it failed on standard error.
int report(bool ok) {
    std::cout << (ok ? "true" : "false") << std::endl;
    if (!ok) std::cerr << "tabsmith: " << lastError() << std::endl;
    return ok ? 0 : 1;
}

// An export whose arguments include tables or a level: args are its arguments in order.
int runTableExport(const TabsmithExport& e, const std::vector<std::string>& args, bool replace) {
    const Form* form = nullptr;
    for (const Form& f : kForms)
        if (f.kind == e.kind) form = &f;
    if (form == nullptr) throw Usage(std::string(e.name) + " cannot be run from the command line");
    if (args.size() != form->count) throw Usage("create " + std::string(e.name) + " " + form->arguments);
    const int level = levelArgument(args.back());
    const std::string& databaseName = args[args.size() - 3];
    const std::string& tableName = args[args.size() - 2];
    refuseExisting(replace, databaseName, tableName, kKeptAsBackups, talvik::TTableType::ttDBase);
    const std::u16string database = utf16(databaseName);
    const std::u16string table = utf16(tableName);
    bool ok = false;
    if (e.kind == TABSMITH_CREATE_LEVEL) {
        ok =
            reinterpret_cast<TabsmithCreateLevelFunction>(e.function)(database.c_str(), table.c_str(), level);
    } else {
        talvik::Table source;
        open(source, args[0], true);
        if (e.kind == TABSMITH_STRUCTURE_COPY) {
            ok = reinterpret_cast<StructureCopy>(e.function)(source, database.c_str(), table.c_str(), level);
        } else {
            talvik::Table mapping;
            open(mapping, args[1], false);
            ok = reinterpret_cast<MappedExport>(e.function)(source, mapping, database.c_str(), table.c_str(),
                                                            level);
            mapping.Close();
        }
    }
    return report(ok);
}

}  // namespace

int runCreate(const Args& args) {
    const ParsedArgs parsed = parseArgs(args, {{"--replace"}});
    const std::vector<std::string>& p = parsed.positional();
    const bool replace = parsed.has("--replace");
    const TabsmithExport* e = p.empty() ? nullptr : TabsmithExportByName(p[0].c_str());
    if (e != nullptr && e->kind != TABSMITH_CREATE)
        return runTableExport(*e, {p.begin() + 1, p.end()}, replace);
    if (p.size() < 3 || p.size() > 4) throw Usage("create EXPORT DATABASE TABLE [LEVEL] [--replace]");
    if (e == nullptr) throw Usage("no create export named " + p[0]);
    if (p.size() == 4) throw Usage(p[0] + " takes no table level");
    refuseExisting(replace, p[1], p[2], kKeptAsBackups);
    const std::u16string database = utf16(p[1]);
    const std::u16string table = utf16(p[2]);
    return report(reinterpret_cast<TabsmithCreateFunction>(e->function)(database.c_str(), table.c_str()));
}

}  // namespace tabsmith_cli
