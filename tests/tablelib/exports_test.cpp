// The export table and the create procedure's handling of where a table goes.

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

#include "tablelib/export_table.h"
#include "tablelib/include/tabsmith.h"
#include "tests/tablelib/tablelib_test_support.h"

namespace {

using tabsmith_test::TableTest;
using tabsmith_test::u16;
using tabsmith_test::WorkingDirectory;
namespace fs = std::filesystem;

// Holds the same fields as a TabsmithExport entry, taken from the macro table the library is built
// from.
struct Row {
    const char* name;
    int ordinal;
    TabsmithExportKind form;
    void (*function)(void);
};

// TABSMITH_EXPORT_TABLE expands ROW once per export. ROW keeps the name, ordinal, kind and address
// and ignores schema and fileName. The address is cast to void(*)(void) so it compares with the
// generic function pointer.
const Row kRows[] = {
#define ROW(name, ordinal, form, schema, fileName) \
    {#name, ordinal, form, reinterpret_cast<void (*)(void)>(&name)},
    TABSMITH_EXPORT_TABLE(ROW)
#undef ROW
};

// Entry i of TabsmithExports must match row i. Both lookups must return a pointer to that very
// entry.
TEST(ExportsTest, EveryRowIsFoundByItsOrdinalAndName) {
    std::size_t count = 0;
    const TabsmithExport* all = TabsmithExports(&count);
    ASSERT_EQ(count, std::size(kRows));
    for (std::size_t i = 0; i < count; ++i) {
        const Row& row = kRows[i];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(all[i].name, row.name);
        EXPECT_EQ(all[i].ordinal, row.ordinal);
        EXPECT_EQ(all[i].kind, row.form);
        EXPECT_EQ(all[i].function, row.function);
        EXPECT_EQ(TabsmithExportByOrdinal(row.ordinal), &all[i]);
        EXPECT_EQ(TabsmithExportByName(row.name), &all[i]);
    }
    // Numbers the suite gives no export: the gap in its numbering and either side of it.
    for (int ordinal : {28, 0, -1, 32}) EXPECT_EQ(TabsmithExportByOrdinal(ordinal), nullptr) << ordinal;
}

// The names of the global symbols that the ELF file at path defines for other programs.
std::set<std::string> dynamicSymbols(const std::string& path) {
    // The at helper copies sizeof(T) bytes from offset. It checks offset against the size first,
    // so size minus offset cannot wrap around.
    std::ifstream in(path, std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto at = [&]<typename T>(std::size_t offset, T& out) {
        if (offset > file.size() || file.size() - offset < sizeof(T)) throw std::out_of_range(path);
        std::memcpy(&out, file.data() + offset, sizeof(T));
    };
    Elf64_Ehdr header;
    at(0, header);
    // Only 64-bit ELF files are read; any other file throws before a header field is used.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error(path + " is no 64-bit ELF file");
    auto section = [&](std::size_t i) {
        Elf64_Shdr s;
        // Section header i lies at e_shoff plus i times e_shentsize.
        at(header.e_shoff + i * header.e_shentsize, s);
        return s;
    };
    std::set<std::string> out;
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        // Only the dynamic symbol table is read. Its sh_link names the string table that holds the
        // symbol names.
        if (symbols.sh_type != SHT_DYNSYM) continue;
        const Elf64_Shdr names = section(symbols.sh_link);
        if (names.sh_offset > file.size() || file.size() - names.sh_offset < names.sh_size)
            throw std::out_of_range(path);
        // The entry count is sh_size over the entry size: a 6144-byte table with 24-byte entries
        // holds 256 symbols.
        for (std::size_t n = 0; n < symbols.sh_size / sizeof(Elf64_Sym); ++n) {
            Elf64_Sym sym;
            at(symbols.sh_offset + n * sizeof(Elf64_Sym), sym);
            // Undefined entries are imports and local ones are not visible, so only symbols this
            // file defines for other programs remain.
            if (sym.st_shndx == SHN_UNDEF || ELF64_ST_BIND(sym.st_info) == STB_LOCAL) continue;
            // Each name is a NUL-terminated string at st_name inside the string table.
            if (sym.st_name >= names.sh_size) throw std::out_of_range(path);
            out.insert(file.c_str() + names.sh_offset + sym.st_name);
        }
    }
    return out;
}

// The version script names the exports a second time, for the linker: it must name the table's.
TEST(ExportsTest, TheLibraryExportsTheTableAndItsLookUpsOnly) {
    // dladdr on one of the library's own functions yields the path of the loaded library file to
    // parse.
    Dl_info info{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&TabsmithExports), &info), 0);
    const std::set<std::string> exported = dynamicSymbols(info.dli_fname);
    for (const Row& row : kRows) EXPECT_TRUE(exported.contains(row.name)) << row.name;
    // Any exported symbol that is not in the table must start with Tabsmith, the prefix the
    // look-ups use.
    for (const std::string& name : exported) {
        const bool inTable = std::ranges::any_of(kRows, [&](const Row& row) { return name == row.name; });
        EXPECT_TRUE(inTable || name.starts_with("Tabsmith"))
            << name << " is exported from " << info.dli_fname;
    }
}

TEST(ExportsTest, NamesAreExactAndAbsentOnesAreNotFound) {
    // Lookup is exact: a different case, a trailing space, the empty string and unknown names all
    // find nothing, and so does a null pointer.
    for (const char* name :
         {"datenbankadranlegen", "WaehrungDatenbank ", "", "createTable", "DatenbankAnlegen"})
        EXPECT_EQ(TabsmithExportByName(name), nullptr) << name;
    EXPECT_EQ(TabsmithExportByName(nullptr), nullptr);
}

TEST(ExportsTest, OnlyTheExportsAreVisible) {
    // RTLD_NOLOAD returns a handle only to the library already in the process and does not load a
    // second copy.
    void* self = ::dlopen("libtabsmith.so.0", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(self, nullptr) << ::dlerror();
    for (const char* name :
         {"DatenbankAdrAnlegen", "TablePasswort", "TabsmithExportByOrdinal", "TabsmithLastError"})
        EXPECT_NE(::dlsym(self, name), nullptr) << name;
    // The library's own code stays inside it.
    EXPECT_EQ(::dlsym(self, "_ZN6talvik8tabsmith14masterPasswordEv"), nullptr);
    // The engine and the settings store it writes with are the shared ones this program uses too,
    // not copies of its own: one default session, one crash hook, one settings cache per process.
    for (const char* name : {"_ZN6talvik5Table11CreateTableEv", "_ZN6talvik7Session7DefaultEv",
                             "_ZN6talvik13SettingsStoreC1ERK7QStringS3_"}) {
        // Looked up through the library's handle and globally, each engine symbol must resolve to
        // the same address, in a file other than libtabsmith.
        void* symbol = ::dlsym(self, name);
        ASSERT_NE(symbol, nullptr) << name;
        EXPECT_EQ(symbol, ::dlsym(RTLD_DEFAULT, name)) << name;
        Dl_info info{};
        ASSERT_NE(::dladdr(symbol, &info), 0) << name;
        EXPECT_EQ(std::string(info.dli_fname).find("libtabsmith"), std::string::npos) << info.dli_fname;
    }
    ::dlclose(self);
}

class CreateTest : public TableTest {};

// Only one missing level is made: the parent is the scratch directory, which exists.
TEST_F(CreateTest, DirectoryStepMakesOneLevelWhenTheParentExists) {
    const std::string database = path("neu");
    EXPECT_TRUE(DatenbankPlusAnlegen(u16(database).c_str(), u"AdrPlus.db"));
    EXPECT_TRUE(fs::is_directory(database));
    EXPECT_TRUE(fs::exists(fs::path(database) / "AdrPlus.db"));
}

TEST_F(CreateTest, DirectoryThatCannotBeMadeGivesFalseAndWritesNothing) {
    fs::create_directory(path("voll"));
    std::ofstream(path("datei")) << "keine Datenbank";
    const struct {
        const char* what;
        std::string database;
        bool (*create)(const char16_t*, const char16_t*);
    } cases[] = {
        {"two missing levels", path("fehlt/auch"), DatenbankPlusAnlegen},
        {"parent is a file", path("datei/db"), DatenbankPostAnlegen},
        {"address table has no directory step", path("ohne"), DatenbankAdrAnlegen},
    };
    for (const auto& c : cases) {
        // result starts as true, so a throw that skips the assignment still fails the EXPECT_FALSE
        // below.
        bool result = true;
        EXPECT_NO_THROW(result = c.create(u16(c.database).c_str(), u"t.db")) << c.what;
        EXPECT_FALSE(result) << c.what;
        // Every failure leaves a reason in TabsmithLastError and creates no directory.
        EXPECT_NE(std::u16string(TabsmithLastError()), u"") << c.what;
        EXPECT_FALSE(fs::exists(c.database)) << c.what;
    }
    // A call that succeeds leaves no reason from the one before.
    EXPECT_TRUE(DatenbankPlusAnlegen(u16(path("voll")).c_str(), u"AdrPlus.db"));
    // A successful call clears the reason left by the failed calls.
    EXPECT_EQ(std::u16string(TabsmithLastError()), u"");
    EXPECT_FALSE(fs::exists(path("fehlt")));
    // The failed call whose parent was a file left that file in place.
    EXPECT_TRUE(fs::is_regular_file(path("datei")));
}

TEST_F(CreateTest, ArgumentsThatAreNoTextGiveFalse) {
    // A high surrogate with no low surrogate after it, so the argument is not valid UTF-16.
    const char16_t broken[] = {u'a', 0xD800, u'b', 0};  // an unpaired surrogate
    const std::u16string database = u16(dir().string());
    EXPECT_FALSE(DatenbankPostAnlegen(nullptr, u"t.db"));
    EXPECT_FALSE(DatenbankPostAnlegen(database.c_str(), nullptr));
    EXPECT_FALSE(DatenbankPostAnlegen(database.c_str(), broken));
    // Of the three failed calls, none may write anything; .config is the only entry allowed to
    // remain in the directory.
    for (const auto& entry : fs::directory_iterator(dir()))
        EXPECT_EQ(entry.path().filename(), ".config") << "left behind: " << entry.path();
}

TEST_F(CreateTest, RelativeDatabaseIsTakenFromTheCurrentDirectory) {
    {
        const WorkingDirectory cwd(dir());
        // The relative name rel resolves against the working directory set for this scope. The
        // check after the block uses an absolute path, so it does not depend on that directory.
        EXPECT_TRUE(DatenbankKontakteAnlegen(u"rel", u"kontakte.db"));
    }
    EXPECT_TRUE(fs::exists(dir() / "rel" / "kontakte.db"));
}

TEST_F(CreateTest, NonAsciiNamesArriveIntact) {
    const std::string database = path("Bürodaten");
    // Both the directory name and the table name contain characters outside ASCII. They pass
    // through UTF-16 and must arrive as the same UTF-8 file names.
    ASSERT_TRUE(DatenbankPostAnlegen(u16(database).c_str(), u"Korrespondenz_ä.db"));
    EXPECT_TRUE(fs::exists(fs::path(database) / "Korrespondenz_ä.db"));
}

}  // namespace
