// Session aliases and the stored alias configuration (Talvik/BDE.conf under the user's
// configuration folder) that every session sees.

#include "platform/dbengine/session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/error.h"
#include "platform/dbengine/table.h"
#include "readers.h"

using namespace talvik;
using dbtest::TempDir;
namespace fs = std::filesystem;

namespace {

// Fixture that sends every stored-alias lookup to a configuration folder inside a temporary
// directory. The test's session_ is built before SetUp changes XDG_CONFIG_HOME, so these tests
// only pass if a session reads the configuration at each lookup rather than once when it is
// constructed.
class StoredAliasTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Keeps the caller's value, or notes that there was none, before overwriting it, so
        // TearDown can put the environment back exactly as it was.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldXdg_ = old;
        ::setenv("XDG_CONFIG_HOME", config().c_str(), 1);
    }
    // Restores or removes the variable so that later tests in the same process do not read this
    // fixture's temporary folder.
    void TearDown() override {
        if (oldXdg_) {
            ::setenv("XDG_CONFIG_HOME", oldXdg_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }

    // The folder is only named here, never made, which lets the first test check that a lookup
    // does not create it.
    std::string config() const { return dir_.file("config"); }
    std::string confFile() const { return config() + "/Talvik/BDE.conf"; }
    // Creates the Talvik folder on demand and truncates the file, so each call replaces the whole
    // configuration; binary mode keeps the given newlines byte for byte.
    void writeConf(const std::string& content) const {
        fs::create_directories(config() + "/Talvik");
        std::ofstream(confFile(), std::ios::binary | std::ios::trunc) << content;
    }
    // Runs f and returns the kind of the Error it throws. If nothing is thrown, it records a
    // failure and returns Invalid so the caller's comparison still has a value to compare.
    // Exceptions of other types are not caught and end the test.
    static Error::Kind kindOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const Error& e) {
            return e.kind();
        }
        ADD_FAILURE() << "no error";
        return Error::Kind::Invalid;
    }

    TempDir dir_;
    Session session_;
    std::optional<std::string> oldXdg_;
};

// Every lookup must fall back to "not an alias", and ResolveDatabase hands back the name unchanged
// when no file exists.
TEST_F(StoredAliasTest, WithoutAFileThereAreNoStoredAliases) {
    EXPECT_FALSE(session_.IsAlias("Datenbank"));
    EXPECT_EQ(session_.AliasPath("Datenbank"), std::nullopt);
    EXPECT_EQ(session_.AliasDriver("Datenbank"), std::nullopt);
    EXPECT_EQ(session_.ResolveDatabase("Datenbank"), "Datenbank");
    // Looking does not make the configuration folder.
    EXPECT_FALSE(fs::exists(config() + "/Talvik"));
}

// Section names match whatever their case. A name in colons resolves through the stored alias but
// is not itself reported as one. A missing or empty DEFAULT DRIVER reads as PARADOX. A name that
// only appears inside a stored path, such as "daten", is no alias.
TEST_F(StoredAliasTest, LookupsFindTheStoredAliasWhateverTheCase) {
    writeConf(
        "[Datenbank]\nPATH=/srv/amplex/daten\n"
        "[Export]\nPATH=/srv/amplex/export\nDEFAULT DRIVER=DBASE\n"
        "[Leer]\nPATH=/srv/leer\nDEFAULT DRIVER=\n");
    // A path of nullopt marks a name that IsAlias must reject; resolved is the value
    // ResolveDatabase must return in every case.
    const struct {
        const char* name;
        std::optional<std::string> path;
        std::optional<std::string> driver;
        std::string resolved;
    } cases[] = {
        {"Datenbank", "/srv/amplex/daten", "PARADOX", "/srv/amplex/daten"},
        {"DATENBANK", "/srv/amplex/daten", "PARADOX", "/srv/amplex/daten"},
        {":datenbank:", std::nullopt, std::nullopt, "/srv/amplex/daten"},
        {"export", "/srv/amplex/export", "DBASE", "/srv/amplex/export"},
        {"Leer", "/srv/leer", "PARADOX", "/srv/leer"},
        {"Archiv", std::nullopt, std::nullopt, "Archiv"},
        {"daten", std::nullopt, std::nullopt, "daten"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(session_.IsAlias(c.name), c.path.has_value()) << c.name;
        EXPECT_EQ(session_.AliasPath(c.name), c.path) << c.name;
        EXPECT_EQ(session_.AliasDriver(c.name), c.driver) << c.name;
        EXPECT_EQ(session_.ResolveDatabase(c.name), c.resolved) << c.name;
    }
}

// A session alias under the same name in another case overrides the stored one for this session
// only. The file's size and nanosecond modification time are compared to show that no call here
// rewrites it.
TEST_F(StoredAliasTest, SessionAliasComesFirstAndNothingIsWritten) {
    writeConf("[Datenbank]\nPATH=/srv/amplex/daten\n");
    struct stat before {};
    ASSERT_EQ(::stat(confFile().c_str(), &before), 0);

    // The empty driver argument still yields PARADOX when the driver is read back below.
    session_.AddStandardAlias("DATENBANK", "/home/ich/daten", "");
    EXPECT_EQ(session_.ResolveDatabase("Datenbank"), "/home/ich/daten");
    EXPECT_EQ(session_.AliasPath("datenbank"), "/home/ich/daten");
    EXPECT_EQ(session_.AliasDriver("Datenbank"), "PARADOX");
    // Another session sees only the stored one.
    Session other;
    EXPECT_EQ(other.ResolveDatabase("Datenbank"), "/srv/amplex/daten");
    // Deleting the session's alias uncovers the stored one; the stored one cannot be deleted.
    session_.DeleteAlias("Datenbank");
    EXPECT_EQ(session_.ResolveDatabase("Datenbank"), "/srv/amplex/daten");
    session_.DeleteAlias("Datenbank");
    EXPECT_EQ(session_.ResolveDatabase("Datenbank"), "/srv/amplex/daten");

    struct stat after {};
    ASSERT_EQ(::stat(confFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// The file is rewritten between lookups in the same process: a new path is seen at once, a
// malformed file throws, and once the file is gone the name resolves to itself again.
TEST_F(StoredAliasTest, ARunningProcessSeesTheFileChange) {
    writeConf("[Datenbank]\nPATH=/srv/alt\n");
    EXPECT_EQ(session_.ResolveDatabase("Datenbank"), "/srv/alt");
    writeConf("[Datenbank]\nPATH=/srv/amplex/neu\n");
    EXPECT_EQ(session_.ResolveDatabase("Datenbank"), "/srv/amplex/neu");
    writeConf("[Datenbank\nPATH=/srv/kaputt\n");
    EXPECT_THROW(session_.ResolveDatabase("Datenbank"), Error);
    fs::remove(confFile());
    EXPECT_EQ(session_.ResolveDatabase("Datenbank"), "Datenbank");
}

// A configuration that cannot say which directory the name means is an error at the lookup:
// neither a crash nor the name taken as a folder of its own.
TEST_F(StoredAliasTest, UnusableConfigurationIsAnErrorNamingAliasAndFile) {
    // Each case states the Error kind a lookup must raise. Malformed lines, an empty or wrongly
    // cased PATH, and duplicate sections count as Corrupt; a relative PATH or a bare comma counts
    // as Invalid; a directory in place of the file is an Io error.
    const struct {
        const char* what;
        const char* content;  // nullptr: a directory stands where the file belongs
        Error::Kind kind;
    } cases[] = {
        {"unclosed section", "[Datenbank\nPATH=/srv/daten\n", Error::Kind::Corrupt},
        {"line without value", "[Datenbank]\nPATH /srv/daten\n", Error::Kind::Corrupt},
        {"no PATH", "[Datenbank]\nDEFAULT DRIVER=PARADOX\n", Error::Kind::Corrupt},
        {"empty PATH", "[Datenbank]\nPATH=\n", Error::Kind::Corrupt},
        {"PATH in another case", "[Datenbank]\nPath=/srv/daten\n", Error::Kind::Corrupt},
        {"relative PATH", "[Datenbank]\nPATH=daten\n", Error::Kind::Invalid},
        {"unquoted comma", "[Datenbank]\nPATH=/srv/a,b\n", Error::Kind::Invalid},
        {"two sections", "[Datenbank]\nPATH=/srv/a\n[DATENBANK]\nPATH=/srv/b\n", Error::Kind::Corrupt},
        {"directory", nullptr, Error::Kind::Io},
    };
    // remove_all, because the previous case may have left a directory where the file belongs.
    for (const auto& c : cases) {
        fs::remove_all(confFile());
        if (c.content) {
            writeConf(c.content);
        } else {
            fs::create_directories(confFile());
        }
        // Both the plain and the colon form must fail, and the message must name both the
        // configuration file and the alias.
        for (const char* name : {"Datenbank", ":datenbank:"}) {
            try {
                session_.ResolveDatabase(name);
                ADD_FAILURE() << c.what << ": no error for " << name;
            } catch (const Error& e) {
                EXPECT_EQ(e.kind(), c.kind) << c.what;
                std::string text = e.what();
                EXPECT_NE(text.find(confFile()), std::string::npos) << text;
                // Folded to lower case so the check does not depend on how the message capitalises
                // "Alias".
                for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                EXPECT_NE(text.find("alias datenbank"), std::string::npos) << text;
            }
        }
        // IsAlias and AliasPath must raise the same kind as ResolveDatabase does.
        EXPECT_EQ(kindOf([&] { session_.IsAlias("Datenbank"); }), c.kind) << c.what;
        EXPECT_EQ(kindOf([&] { session_.AliasPath("Datenbank"); }), c.kind) << c.what;
        // Paths never reach the stored configuration, and a session alias is found before it.
        EXPECT_EQ(session_.ResolveDatabase("/srv/amplex/daten"), "/srv/amplex/daten") << c.what;
        // Neither a relative path with a slash nor an empty name, which becomes ".", is looked up
        // in the broken file.
        EXPECT_EQ(session_.ResolveDatabase("daten/2024"), "daten/2024") << c.what;
        EXPECT_EQ(session_.ResolveDatabase(""), ".") << c.what;
        // A new session with its own alias resolves without reading the stored configuration, even
        // though that configuration is broken.
        Session withOwn;
        withOwn.AddStandardAlias("Datenbank", "/home/ich/daten");
        EXPECT_EQ(withOwn.ResolveDatabase("Datenbank"), "/home/ich/daten") << c.what;
    }
}

// Only a lookup of the faulty section fails; other names and the good section still resolve.
TEST_F(StoredAliasTest, AFaultyAliasDoesNotSpoilTheOthers) {
    writeConf("[Kaputt]\nPATH=relativ\n[Datenbank]\nPATH=/srv/amplex/daten\n");
    EXPECT_EQ(session_.ResolveDatabase("Datenbank"), "/srv/amplex/daten");
    EXPECT_EQ(session_.ResolveDatabase("Anderes"), "Anderes");
    EXPECT_THROW(session_.ResolveDatabase("kaputt"), Error);
}

// A Table built without a session uses the default one, so the stored alias alone decides where
// Kunden.DB is made. The quoted PATH value has its quotes removed.
TEST_F(StoredAliasTest, TableOfTheDefaultSessionLivesInTheAliasDirectory) {
    TempDir data;
    writeConf("[Datenbank]\nPATH=\"" + data.path() + "\"\n");
    Table t;  // the default session, which has no aliases of its own
    t.SetDatabaseName("Datenbank");
    t.SetTableName("Kunden.DB");
    t.FieldDefs().Add("Name", TFieldType::ftString, 20, false);
    t.CreateTable();
    EXPECT_TRUE(fs::exists(data.file("Kunden.DB")));
    // Nothing named after the alias is made relative to the working directory.
    EXPECT_FALSE(fs::exists("Datenbank"));
    t.Open();
    EXPECT_EQ(t.RecordCount(), 0);
    t.Close();

    // The alias's directory missing: the table is not made anywhere else.
    writeConf("[Datenbank]\nPATH=" + data.path() + "/fehlt\n");
    t.SetTableName("Zwei.DB");
    EXPECT_EQ(kindOf([&] { t.CreateTable(); }), Error::Kind::NotFound);
    EXPECT_FALSE(fs::exists("Datenbank/Zwei.DB"));
}

}  // namespace
