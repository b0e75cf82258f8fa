#pragma once
// Shared fixture of the table library's tests: a scratch directory per test, and a settings
// folder of its own so that the machine's real suite settings never leak into a test.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dbengine/session.h"
#include "platform/dbengine/table.h"

namespace tabsmith_test {

// UTF-16 of UTF-8 text, as the exports take their arguments.
std::u16string u16(const std::string& s);
// UTF-8 of zero-terminated UTF-16, for messages (TabsmithLastError()).
std::string utf8(const char16_t* s);

// Runs a block in another current directory and goes back when it ends, also on a failed assertion.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& dir);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path old_;
};

class TableTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Path inside the scratch directory.
    std::string path(const std::string& relative) const { return (dir_ / relative).string(); }
    const std::filesystem::path& dir() const { return dir_; }
    // The configuration folder the test's processes see as XDG_CONFIG_HOME.
    const std::filesystem::path& configHome() const { return config_; }
    // Replaces the file Talvik/name of the configuration folder with content.
    void writeConfig(const std::string& name, const std::string& content) const;
    // Writes the suite's settings file with these lines.
    void writeSuiteSettings(const std::string& lines) const;

    // A table of the scratch directory (or of database) in a session of its own holding passwords,
    // named but not opened, the way a caller holds the component.
    std::unique_ptr<talvik::Table> component(const std::string& file, std::vector<std::string> passwords = {},
                                             const std::string& database = {});
    // The same table, opened.
    std::unique_ptr<talvik::Table> open(const std::string& file, std::vector<std::string> passwords = {},
                                        const std::string& database = {});
    // Appends one record of FIELD=VALUE pairs through the engine; the engine's error passes on.
    static void append(talvik::Table& table, const std::vector<std::pair<const char*, const char*>>& values);

    std::vector<std::unique_ptr<talvik::Session>> sessions_;

private:
    std::filesystem::path dir_;
    std::filesystem::path config_;
    std::string oldXdg_;
    bool hadXdg_ = false;
};

}  // namespace tabsmith_test
