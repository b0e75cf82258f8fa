/*
 * Builds the two tables and the settings file that Natalis reads, all inside a per-test scratch
 * folder. SetUp remembers XDG_CONFIG_HOME, creates the config and spool folders and points the
 * variable at the scratch config. TearDown puts the old value back. The row helpers yield
 * field/value pairs. tabellen creates both tables through Tabsmith's exports, fills them, then
 * password-protects AdrPlus.db; einstellungen rewrites the settings file.
 */
#include "tests/birthday/natalis_fixture.h"

#include <tabsmith.h>

#include <QString>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/dbengine/session.h"
#include "platform/dbengine/table.h"
#include "platform/settings/amplex.h"

namespace natalis_test {

namespace {

// Goes through QString so UTF-8 bytes become UTF-16 code units, the form the Tabsmith export calls
// take.
std::u16string u16(const std::string& s) {
    return QString::fromStdString(s).toStdU16String();
}

// The session carries the master password so the freshly exported table can be opened; each row is
// appended and posted on its own.
void fuellen(const std::string& folder, const std::string& table, const std::vector<Row>& rows) {
    talvik::Session session;
    session.AddPassword(talvik::amplex::masterPassword().toStdString());
    talvik::Table t(&session);
    t.SetDatabaseName(folder);
    t.SetTableName(table);
    t.Open();
    for (const Row& row : rows) {
        t.Append();
        for (const auto& [field, value] : row) {
            // Empty values are skipped, so adresse(..., "", ...) writes no birthday at all.
            if (!value.empty()) t.FieldByName(field).SetAsString(value);
        }
        t.Post();
    }
    t.Close();
}

}  // namespace

Row adresse(int lftNr, const std::string& vorname, const std::string& name, const std::string& gebtag,
            const std::string& aktiv) {
    return {{"LftNr", std::to_string(lftNr)},
            {"Vorname", vorname},
            {"Name", name},
            {"Gebtag", gebtag},
            {"Aktiv", aktiv}};
}

Row mitTelefon(Row r, const std::string& vorwahl1, const std::string& telefon1, const std::string& vorwahl2,
               const std::string& telefon2) {
    // Row is a vector, so the telephone pairs follow the address fields in order.
    r.insert(
        r.end(),
        {{"Vorwahl1", vorwahl1}, {"Telefon1", telefon1}, {"Vorwahl2", vorwahl2}, {"Telefon2", telefon2}});
    return r;
}

Row person(int lftNr, const std::string& name, const std::string& gebtag, const std::string& funk) {
    return {{"LftNr", std::to_string(lftNr)}, {"Name", name}, {"GebTag", gebtag}, {"Funk", funk}};
}

void NatalisTest::SetUp() {
    // Saved before being overwritten so TearDown can restore the machine's value.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
        hadXdg_ = true;
        oldXdg_ = old;
    }
    // settingsPath() lies under config/Talvik, so einstellungen needs this folder.
    std::filesystem::create_directories(dir_.file("config/Talvik"));
    std::filesystem::create_directories(spool());
    ::setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
}

void NatalisTest::TearDown() {
    if (hadXdg_) {
        ::setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

void NatalisTest::tabellen(const std::vector<Row>& adressen, const std::vector<Row>& weitere,
                           std::string folder) {
    if (folder.empty()) folder = data();
    std::filesystem::create_directories(folder);
    // A failing ASSERT returns from tabellen, so a table that was not created is never filled.
    ASSERT_TRUE(DatenbankAdrAnlegen(u16(folder).c_str(), u"adressen.DB"));
    ASSERT_TRUE(DatenbankPlusAnlegen(u16(folder).c_str(), u"AdrPlus.db"));
    fuellen(folder, "adressen.DB", adressen);
    fuellen(folder, "AdrPlus.db", weitere);
    // The further-persons export leaves its table open to everyone; the suite protects it later.
    talvik::Session session;
    talvik::Table plus(&session);
    plus.SetDatabaseName(folder);
    plus.SetTableName("AdrPlus.db");
    ASSERT_TRUE(TablePasswort(plus, talvik::amplex::masterPassword().toStdU16String().c_str()));
}

void NatalisTest::einstellungen(const std::string& zeilen) {
    // Truncation replaces the file, e.g. "DAUER=3" yields "[General]\nDAUER=3\n".
    std::ofstream(settingsPath(), std::ios::trunc) << "[General]\n" << zeilen << "\n";
}

}  // namespace natalis_test
