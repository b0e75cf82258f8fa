// tabsmith create for the dBase exports that take tables or a level: their table-component
// arguments are given as table paths (the source opened read-only, the mapping table
// read-write), the level as a number.

#include <charconv>
#include <iostream>

#include "platform/dbengine/table.h"
#include "tools/tabsmith/commands.h"

namespace tabsmith_cli {

namespace {

using StructureCopy = bool (*)(talvik::Table&, const char16_t*, const char16_t*, int32_t);
using MappedExport = bool (*)(talvik::Table&, talvik::Table&, const char16_t*, const char16_t*, int32_t);

// One calling form per kind of table export: the usage text of its arguments and how many of them
// must be given.
struct Form {
    TabsmithExportKind kind;
    const char* arguments;  // for the usage message
    size_t count;
};

// In every form DATABASE, TABLE and LEVEL are the last three arguments, which lets runTableExport
// take them from the end whatever the form.
constexpr Form kForms[] = {
    {TABSMITH_CREATE_LEVEL, "DATABASE TABLE LEVEL", 3},
    {TABSMITH_STRUCTURE_COPY, "SOURCE DATABASE TABLE LEVEL", 4},
    {TABSMITH_MAPPED_EXPORT, "SOURCE MAPPING DATABASE TABLE LEVEL", 5},
};

// The table at path, opened (read-only when asked) with TABSMITH_PASSWORD or the master password.
void open(talvik::Table& table, const std::string& path, bool readOnly) {
    locate(table, path);
    table.SetReadOnly(readOnly);
    // An empty Options carries no --password, so only TABSMITH_PASSWORD is offered; without it,
    // openWith gives a protected table the suite's master password.
    openWith(table, givenPassword(Options{}));
}

}  // namespace

int levelArgument(const std::string& text) {
    int level = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), level);
    // from_chars stops at the first non-digit, so "4x" would yield 4 with no error; end must reach
    // the text's end for the whole text to count. Text too large for int gives an error code and
    // is refused too.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw Usage("the table level must be a number, not \"" + text + "\"");
    return level;
}

int runTableExport(const TabsmithExport& e, const std::vector<std::string>& args, bool replace) {
    const Form* form = nullptr;
    for (const Form& f : kForms)
        if (f.kind == e.kind) form = &f;
    if (form == nullptr) throw Usage(std::string(e.name) + " cannot be run from the command line");
    if (args.size() != form->count) throw Usage("create " + std::string(e.name) + " " + form->arguments);
    // The level is parsed before the disk is looked at, so a bad level is a usage error even when
    // the table exists. With the five arguments of the mapped export, args[2] is DATABASE and
    // args[3] is TABLE.
    const int level = levelArgument(args.back());
    const std::string& databaseName = args[args.size() - 3];
    const std::string& tableName = args[args.size() - 2];
    // The dBase type makes the existence check look for the dBase table's files.
    refuseExisting(replace, databaseName, tableName, kKeptAsBackups, talvik::TTableType::ttDBase);
    const std::u16string database = utf16(databaseName);
    const std::u16string table = utf16(tableName);
    bool ok = false;
    if (e.kind == TABSMITH_CREATE_LEVEL) {
        ok =
            reinterpret_cast<TabsmithCreateLevelFunction>(e.function)(database.c_str(), table.c_str(), level);
    } else {
        talvik::Table source;
        // SOURCE is args[0] for both table-taking kinds; only the mapped export also opens the
        // mapping table at args[1], read-write.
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
    // Prints true or false and returns 0 or 1 to match.
    std::cout << (ok ? "true" : "false") << std::endl;
    if (!ok) std::cerr << "tabsmith: " << lastError() << std::endl;
    return ok ? 0 : 1;
}

}  // namespace tabsmith_cli
