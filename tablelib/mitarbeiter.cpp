// The employee table: the employees who work with the suite, keyed by their number. A new table
// starts with employee 0, named after the account that creates it, with the site's default
// password for the first login.

#include "platform/core/error.h"
#include "platform/dbengine/table.h"
#include "platform/settings/amplex.h"
#include "tablelib/firstrecord.h"
#include "tablelib/tables.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kFields[] = {
    // name          type         size  required
    {"Nummer",        ftSmallint,    0,   true},
    {"Prio",          ftSmallint,    0,   false},
    {"Pass",          ftString,     12,   false},
    {"Name",          ftString,     35,   false},
    {"Strasse",       ftString,     35,   false},
    {"PLZ",           ftString,      5,   false},
    {"Stadt",         ftString,     30,   false},
    {"GebDat",        ftDate,        0,   false},
    {"Telefon",       ftString,     20,   false},
    {"Funk",          ftString,     20,   false},
    {"KundeVon",      ftInteger,     0,   false},
    {"KundeBis",      ftInteger,     0,   false},
    {"BLZ",           ftString,      8,   false},
    {"Konto",         ftString,     15,   false},
    {"Bemerkung",     ftString,     40,   false},
    {"Email",         ftString,    128,   false},
    {"STDatum",       ftDate,        0,   false},
    {"STImmer",       ftBoolean,     0,   false},
    {"MaxReserve",    ftInteger,     0,   false},
    {"STReserve",     ftSmallint,    0,   false},
    {"STReserve2",    ftSmallint,    0,   false},
    {"STReserve3",    ftSmallint,    0,   false},
    {"Mit1Prov",      ftFloat,       0,   false},
    {"Mit2Prov",      ftFloat,       0,   false},
    {"Fax",           ftString,     20,   false},
    {"Smtphost",      ftString,     40,   false},
    {"smtpUser",      ftString,     40,   false},
    {"SmtpPWD",       ftString,     40,   false},
    {"SmtpAuth",      ftString,     20,   false},
    {"PopHost",       ftString,     40,   false},
    {"PopUser",       ftString,     40,   false},
    {"PopPWD",        ftString,     40,   false},
    {"VemaKey",       ftString,     40,   false},
};

constexpr IndexSpec kIndexes[] = {
    // name      fields    options
    {"Mitarb",    "Nummer",    ixPrimary | ixUnique},
    {"IMName",    "Name",      ixCaseInsensitive},
    {"IMNumm",    "Nummer",    ixCaseInsensitive},
};
// clang-format on

void fillFirstRecord(Table& table) {
    setFittedText(table.FieldByName("Name"), accountName());
    const SettingsStore settings(QString::fromLatin1(amplex::kOrganization),
                                 QString::fromLatin1(amplex::kApplication));
    // The suite's programs compare it as typed: a password the field cannot hold whole fails the
    // export instead of being stored altered.
    // An empty one would let anyone in as the first employee: the table is not made with it.
    const QString password = settings.value(amplex::kMitarbeiterPasswort);
    if (password.isEmpty())
        throw Error(Error::Kind::Invalid,
                    "the first employee's password (setting MITARBEITERPASSWORT) is empty");
    table.FieldByName("Pass").SetAsString(password.toStdString());
    table.FieldByName("Nummer").SetAsInteger(0);
    table.FieldByName("Prio").SetAsInteger(0);
    table.FieldByName("KundeVon").SetAsInteger(1);
    table.FieldByName("KundeBis").SetAsInteger(9999);
}

}  // namespace

constinit const TableSchema kMitarbeiter{
    kFields, kIndexes, {.makeDirectory = true, .password = true}, fillFirstRecord};

}  // namespace talvik::tabsmith

extern "C" bool DatenbankMitarbeiterAnlegen(const char16_t* database, const char16_t* tableName) {
    return talvik::tabsmith::createTable(database, tableName, talvik::tabsmith::kMitarbeiter);
}
