// The export table and the create procedure's handling of where a table goes.

#include <dlfcn.h>

#include <filesystem>
#include <fstream>

#include "tablelib/include/tabsmith.h"
#include "tests/tablelib/tablelib_test_support.h"

namespace {

using tabsmith_test::TableTest;
using tabsmith_test::u16;
using tabsmith_test::WorkingDirectory;
namespace fs = std::filesystem;

TEST(ExportsTest, OrdinalsGiveTheSuitesNumbering) {
    const struct {
        int ordinal;
        const char* name;  // nullptr: no export with that number
        TabsmithExportKind kind;
        void (*function)(void);
    } cases[] = {
#define CREATE(ordinal, name) {ordinal, #name, TABSMITH_CREATE, reinterpret_cast<void (*)(void)>(&name)}
        CREATE(1, WaehrungDatenbank),
        CREATE(2, CallInDatenbank),
        CREATE(3, DatenbankGesellschaftAnlegen),
        CREATE(4, TransDatenbank),
        CREATE(5, DatenbankKontakteAnlegen),
        CREATE(6, DatenbankPostMaklerAnlegen),
        CREATE(7, DatenbankPostAnlegen),
        CREATE(13, DatenbankSchadenAnlegen),
        CREATE(14, DatenbankAdrAnlegen),
        CREATE(15, DatenbankPLZAnlegen),
        CREATE(16, DatenbankBLZAnlegen),
        CREATE(17, DatenbankCallByAnlegen),
        CREATE(18, DatenbankMitarbeiterAnlegen),
        CREATE(19, DatenbankPlusAnlegen),
        CREATE(20, DatenbankProjektAdrAnlegen),
        CREATE(21, DatenbankProjektAnlegen),
        CREATE(22, DatenbankTagAnlegen),
        CREATE(23, DatenbankSteuerAnlegen),
        CREATE(24, DatenbankTerminAnlegen),
        CREATE(25, DatenbankProgAnlegen),
        CREATE(26, DatenbankZoneAnlegen),
        CREATE(27, DatenbankSelektionAnlegen),
        CREATE(29, DatenbankVertragAnlegen),
        CREATE(30, DatenbankFelderAnlegen),
#undef CREATE
        {31, "TablePasswort", TABSMITH_PASSWORD, reinterpret_cast<void (*)(void)>(&TablePasswort)},
        {8, "AdressenDBase", TABSMITH_CREATE_LEVEL, reinterpret_cast<void (*)(void)>(&AdressenDBase)},
        {9, "ExportzuDbase", TABSMITH_MAPPED_EXPORT, reinterpret_cast<void (*)(void)>(&ExportzuDbase)},
        {10, "ParadoxzuDbase", TABSMITH_STRUCTURE_COPY, reinterpret_cast<void (*)(void)>(&ParadoxzuDbase)},
        {11, "MExportDBase", TABSMITH_CREATE, reinterpret_cast<void (*)(void)>(&MExportDBase)},
        {12, "ExportDBase", TABSMITH_CREATE, reinterpret_cast<void (*)(void)>(&ExportDBase)},
        {28, nullptr, TABSMITH_CREATE, nullptr},  // the numbering skips 28
        {0, nullptr, TABSMITH_CREATE, nullptr},
        {-1, nullptr, TABSMITH_CREATE, nullptr},
        {32, nullptr, TABSMITH_CREATE, nullptr},
    };
    for (const auto& c : cases) {
        const TabsmithExport* e = TabsmithExportByOrdinal(c.ordinal);
        if (c.name == nullptr) {
            EXPECT_EQ(e, nullptr) << c.ordinal;
            continue;
        }
        ASSERT_NE(e, nullptr) << c.ordinal;
        EXPECT_STREQ(e->name, c.name);
        EXPECT_EQ(e->ordinal, c.ordinal);
        EXPECT_EQ(e->kind, c.kind) << c.name;
        EXPECT_EQ(e->function, c.function) << c.name;
        EXPECT_EQ(TabsmithExportByName(c.name), e) << c.name;
    }
}

TEST(ExportsTest, NamesAreExactAndAbsentOnesAreNotFound) {
    for (const char* name :
         {"datenbankadranlegen", "WaehrungDatenbank ", "", "createTable", "DatenbankAnlegen"})
        EXPECT_EQ(TabsmithExportByName(name), nullptr) << name;
    EXPECT_EQ(TabsmithExportByName(nullptr), nullptr);
}

TEST(ExportsTest, OnlyTheExportsAreVisible) {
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
        bool result = true;
        EXPECT_NO_THROW(result = c.create(u16(c.database).c_str(), u"t.db")) << c.what;
        EXPECT_FALSE(result) << c.what;
        EXPECT_NE(std::u16string(TabsmithLastError()), u"") << c.what;
        EXPECT_FALSE(fs::exists(c.database)) << c.what;
    }
    // A call that succeeds leaves no reason from the one before.
    EXPECT_TRUE(DatenbankPlusAnlegen(u16(path("voll")).c_str(), u"AdrPlus.db"));
    EXPECT_EQ(std::u16string(TabsmithLastError()), u"");
    EXPECT_FALSE(fs::exists(path("fehlt")));
    EXPECT_TRUE(fs::is_regular_file(path("datei")));
}

TEST_F(CreateTest, ArgumentsThatAreNoTextGiveFalse) {
    const char16_t broken[] = {u'a', 0xD800, u'b', 0};  // an unpaired surrogate
    const std::u16string database = u16(dir().string());
    EXPECT_FALSE(DatenbankPostAnlegen(nullptr, u"t.db"));
    EXPECT_FALSE(DatenbankPostAnlegen(database.c_str(), nullptr));
    EXPECT_FALSE(DatenbankPostAnlegen(database.c_str(), broken));
    for (const auto& entry : fs::directory_iterator(dir()))
        EXPECT_EQ(entry.path().filename(), ".config") << "left behind: " << entry.path();
}

TEST_F(CreateTest, RelativeDatabaseIsTakenFromTheCurrentDirectory) {
    {
        const WorkingDirectory cwd(dir());
        EXPECT_TRUE(DatenbankKontakteAnlegen(u"rel", u"kontakte.db"));
    }
    EXPECT_TRUE(fs::exists(dir() / "rel" / "kontakte.db"));
}

TEST_F(CreateTest, NonAsciiNamesArriveIntact) {
    const std::string database = path("Bürodaten");
    ASSERT_TRUE(DatenbankPostAnlegen(u16(database).c_str(), u"Korrespondenz_ä.db"));
    EXPECT_TRUE(fs::exists(fs::path(database) / "Korrespondenz_ä.db"));
}

}  // namespace
