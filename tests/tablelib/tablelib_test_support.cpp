/*
 * Sets up each test's surroundings. SetUp makes a fresh temporary directory with a .config folder
 * inside it, points XDG_CONFIG_HOME at that folder and remembers any earlier value. TearDown puts
 * the variable back and deletes the directory. Between the two, helpers write settings files into
 * the folder and hand out engine tables whose sessions the fixture keeps, so a table's session
 * pointer stays valid until the fixture goes. Both string converters go through QString, UTF-8 on
 * one side and UTF-16 on the other.
 */
#include "tests/tablelib/tablelib_test_support.h"

#include <QString>
#include <cstdlib>
#include <fstream>

namespace tabsmith_test {

std::u16string u16(const std::string& s) {
    return QString::fromStdString(s).toStdU16String();
}

std::string utf8(const char16_t* s) {
    return QString::fromStdU16String(s).toStdString();
}

// The old directory is read before the change so that the destructor has somewhere to return to.
WorkingDirectory::WorkingDirectory(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
}

WorkingDirectory::~WorkingDirectory() {
    // The error_code overload keeps the destructor from throwing, which matters because it also
    // runs while a failed assertion unwinds the block.
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
}

void TableTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tabsmith-XXXXXX").string();
    // mkdtemp replaces the six X's inside pattern's own buffer, so pattern holds the real
    // directory name afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    config_ = dir_ / ".config";
    std::filesystem::create_directory(config_);
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
        hadXdg_ = true;
        oldXdg_ = old;
    }
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
}

void TableTest::TearDown() {
    if (hadXdg_) {
        ::setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
    std::error_code ec;
    // Owner permissions are added first so that remove_all can enter folders a test made
    // unreadable. Both calls report through ec, so cleanup never throws.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
    std::filesystem::remove_all(dir_, ec);
}

void TableTest::writeConfig(const std::string& name, const std::string& content) const {
    std::filesystem::create_directories(config_ / "Talvik");
    std::ofstream(config_ / "Talvik" / name, std::ios::trunc) << content;
}

void TableTest::writeSuiteSettings(const std::string& lines) const {
    writeConfig("AMPLEX.conf", "[General]\n" + lines + "\n");
}

std::unique_ptr<talvik::Table> TableTest::component(const std::string& file,
                                                    std::vector<std::string> passwords,
                                                    const std::string& database) {
    auto session = std::make_unique<talvik::Session>();
    for (auto& p : passwords) session->AddPassword(std::move(p));
    auto table = std::make_unique<talvik::Table>(session.get());
    // The session is kept in sessions_ instead of dying here, because the table received only its
    // raw pointer.
    sessions_.push_back(std::move(session));
    // An empty database means the scratch directory.
    table->SetDatabaseName(database.empty() ? dir_.string() : database);
    table->SetTableName(file);
    return table;
}

std::unique_ptr<talvik::Table> TableTest::open(const std::string& file, std::vector<std::string> passwords,
                                               const std::string& database) {
    auto opened = component(file, std::move(passwords), database);
    opened->Open();
    return opened;
}

void TableTest::append(talvik::Table& table, const std::vector<std::pair<const char*, const char*>>& values) {
    table.Append();
    try {
        for (const auto& [field, value] : values) table.FieldByName(field).SetAsString(value);
        table.Post();
    } catch (...) {
        // Cancel drops the half-filled record before the error passes on, so the table is not left
        // in append state for the next call.
        table.Cancel();
        throw;
    }
}

}  // namespace tabsmith_test
