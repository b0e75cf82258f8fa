#pragma once
// The suite's two tables as Natalis finds them: made by Tabsmith's exports in a scratch folder,
// rows added through the table engine, both protected with the master password. Each test has a
// settings folder of its own, so the machine's real settings never reach it.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/dbengine/definitions.h"
#include "tests/support/temp_dir.h"

// Readable failure messages for Qt's strings.
#include <QString>
#include <QStringList>
#include <ostream>
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace natalis_test {

// FIELD=VALUE pairs of one row, values as the engine parses text ("1971-03-15", "true").
using Row = std::vector<std::pair<std::string, std::string>>;

// An active address with a birthday (empty: none) and its number.
Row adresse(int lftNr, const std::string& vorname, const std::string& name, const std::string& gebtag,
            const std::string& aktiv = "true");
// The address row with its telephones.
Row mitTelefon(Row r, const std::string& vorwahl1, const std::string& telefon1,
               const std::string& vorwahl2 = "", const std::string& telefon2 = "");
// A further person of address lftNr.
Row person(int lftNr, const std::string& name, const std::string& gebtag, const std::string& funk = "");

constexpr talvik::Date datum(int y, unsigned m, unsigned d) {
    return talvik::Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
}

class NatalisTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes adressen.DB and AdrPlus.db in `folder` (default: data()) holding these rows (besides
    // the address table's first record, which has no birthday), protected.
    void tabellen(const std::vector<Row>& adressen, const std::vector<Row>& weitere, std::string folder = {});
    // Replaces the suite's settings file with these lines of its general section.
    void einstellungen(const std::string& zeilen);

    std::string data() const { return dir_.file("daten"); }
    std::string spool() const { return dir_.file("spool"); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    std::string settingsPath() const { return dir_.file("config/Talvik/AMPLEX.conf"); }

private:
    talvik::test::TempDir dir_{"natalis"};
    std::string oldXdg_;
    bool hadXdg_ = false;
};

}  // namespace natalis_test
