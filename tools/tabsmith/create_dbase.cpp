// tabsmith create for the dBase exports: their table-component arguments are given as table
// paths (the source opened read-only, the mapping table read-write), the level as a number.

#include <QString>
#include <iostream>

#include "tools/tabsmith/commands.h"
#include "tools/tabsmith/table_arguments.h"

namespace tabsmith_cmd {

namespace {

using StructureCopy = bool (*)(talvik::Table&, const char16_t*, const char16_t*, int32_t);
using MappedExport = bool (*)(talvik::Table&, talvik::Table&, const char16_t*, const char16_t*, int32_t);

// The arguments each form takes, for the usage message.
const char* argumentsOf(TabsmithExportKind kind) {
    switch (kind) {
        case TABSMITH_CREATE_LEVEL:
            return "DATABASE TABLE LEVEL";
        case TABSMITH_STRUCTURE_COPY:
            return "SOURCE DATABASE TABLE LEVEL";
        case TABSMITH_MAPPED_EXPORT:
            return "SOURCE MAPPING DATABASE TABLE LEVEL";
        default:
            return nullptr;
    }
}

size_t countOf(TabsmithExportKind kind) {
    switch (kind) {
        case TABSMITH_CREATE_LEVEL:
            return 3;
        case TABSMITH_STRUCTURE_COPY:
            return 4;
        default:
            return 5;
    }
}

TableArgument openedSource(const std::string& path) {
    TableArgument source = tableAt(path);
    source.table->SetReadOnly(true);
    source.table->Open();
    return source;
}

}  // namespace

int runTableExport(const TabsmithExport& e, const std::vector<std::string>& args) {
    const char* form = argumentsOf(e.kind);
    if (form == nullptr) throw Usage(std::string(e.name) + " cannot be run from the command line");
    if (args.size() != countOf(e.kind)) throw Usage("create " + std::string(e.name) + " " + form);
    const int level = levelArgument(args.back());
    const std::u16string database = utf16(args[args.size() - 3]);
    const std::u16string table = utf16(args[args.size() - 2]);
    bool ok = false;
    if (e.kind == TABSMITH_CREATE_LEVEL) {
        ok =
            reinterpret_cast<TabsmithCreateLevelFunction>(e.function)(database.c_str(), table.c_str(), level);
    } else if (e.kind == TABSMITH_STRUCTURE_COPY) {
        TableArgument source = openedSource(args[0]);
        ok = reinterpret_cast<StructureCopy>(e.function)(*source.table, database.c_str(), table.c_str(),
                                                         level);
    } else {
        TableArgument source = openedSource(args[0]);
        TableArgument mapping = tableAt(args[1]);
        ok = reinterpret_cast<MappedExport>(e.function)(*source.table, *mapping.table, database.c_str(),
                                                        table.c_str(), level);
        mapping.table->Close();
    }
    std::cout << (ok ? "true" : "false") << std::endl;
    if (!ok) {
        const std::string reason = QString::fromStdU16String(TabsmithLastError()).toStdString();
        if (!reason.empty()) std::cerr << "tabsmith: " << reason << std::endl;
    }
    return ok ? 0 : 1;
}

}  // namespace tabsmith_cmd
