// The dBase exports: the field-mapping tables that say which of the suite's fields go into an
// export under which foreign name, and the dBase tables of an export (the structure of a table of
// the caller, the fields a mapping selects, or the fixed address layout). They create structures
// only; no record is copied. None of them lets an exception reach its caller: a failure returns
// false and leaves its reason in TabsmithLastError.

#include <exception>
#include <string>

#include "platform/core/error.h"
#include "platform/dbengine/table.h"
#include "platform/dbengine/backup.h"
#include "tablelib/include/tabsmith.h"
#include "tablelib/lasterror.h"
#include "tablelib/schema.h"
#include "tablelib/text.h"

namespace talvik::tabsmith {

namespace {

using enum TFieldType;
using enum TIndexOption;

// clang-format off
constexpr FieldSpec kMappingFields[] = {
    {"Amplex",  ftString, 25, true},
    {"Fremd",   ftString, 25, true},
};

constexpr FieldSpec kMappingWithBrokerFields[] = {
    {"Fremd",   ftString, 25, true},
    {"Amplex",  ftString, 25, false},
    {"Makler",  ftString, 25, false},
};

constexpr FieldSpec kAddressFields[] = {
    // name           type         size  required
    {"LftNr",         ftString,     5,   true},
    {"KundenNr",      ftString,     5,   true},
    {"Name",          ftString,    60,   true},
    {"Vorname",       ftString,    20,   false},
    {"Mitarbeiter",   ftString,     3,   false},
    {"Gebtag",        ftDate,       0,   false},
    {"Anschrift1",    ftString,    80,   false},
    {"Anschrift2",    ftString,    80,   false},
    {"Land",          ftString,     3,   false},
    {"PLZ",           ftString,     5,   false},
    {"Stadt",         ftString,    40,   false},
    {"StrassePost",   ftString,    80,   false},
    {"LandPost",      ftString,     3,   false},
    {"PLZPost",       ftString,     5,   false},
    {"StadtPost",     ftString,    40,   false},
    {"Vorwahl1",      ftString,     8,   false},
    {"Telefon1",      ftString,    20,   false},
    {"Vorwahl2",      ftString,     8,   false},
    {"Telefon2",      ftString,    20,   false},
    {"Vorwahl3",      ftString,     8,   false},
    {"Fax",           ftString,    20,   false},
    {"Gewerbe",       ftBoolean,    0,   false},
    {"BLZ",           ftString,     8,   false},
    {"Konto",         ftString,    15,   false},
    {"Merkmal",       ftString,     5,   false},
    {"Bemerkung",     ftString,   120,   false},
    {"Anrede",        ftString,    15,   false},
    {"Kontaktname",   ftString,    40,   false},
    {"Funktion",      ftString,    40,   false},
    {"Aktiv",         ftBoolean,    0,   false},
    {"Aktdatum",      ftDateTime,   0,   false},
    {"Email",         ftString,   128,   false},
};

constexpr IndexSpec kAddressIndexes[] = {
    {"LftNr", "LftNr", {ixPrimary, ixUnique}},
};
// clang-format on

// Creates the table a component describes; a table it replaces is kept beside it under a backup
// name, as by every create export.
void createKeepingOld(Table& table) {
    TableBackup backup(table);
    try {
        table.CreateTable();
    } catch (...) {
        backup.discard();
        throw;
    }
}

// A table component for a new dBase table of the export, named by the arguments.
void target(Table& table, const char16_t* database, const char16_t* tableName, int32_t level) {
    table.SetDatabaseName(textArgument(database, "database"));
    table.SetTableName(textArgument(tableName, "table name"));
    table.SetTableType(TTableType::ttDBase);
    table.SetTableLevel(level);
    table.FieldDefs().Clear();
}

void addFields(Table& table, std::span<const FieldSpec> fields) {
    for (const FieldSpec& f : fields) table.FieldDefs().Add(f.name, f.type, f.size, f.required);
}

// A mapping table: no type or level is set, so the name's extension decides (".DB" when none).
bool createMapping(const char16_t* database, const char16_t* tableName, std::span<const FieldSpec> fields) {
    return runExport([&] {
        Table table;
        table.SetDatabaseName(textArgument(database, "database"));
        table.SetTableName(textArgument(tableName, "table name"));
        table.FieldDefs().Clear();
        addFields(table, fields);
        createKeepingOld(table);
        return true;
    });
}

}  // namespace

}  // namespace talvik::tabsmith

using namespace talvik;
using namespace talvik::tabsmith;

extern "C" bool ExportDBase(const char16_t* database, const char16_t* tableName) {
    return createMapping(database, tableName, kMappingFields);
}

extern "C" bool MExportDBase(const char16_t* database, const char16_t* tableName) {
    return createMapping(database, tableName, kMappingWithBrokerFields);
}

extern "C" bool AdressenDBase(const char16_t* database, const char16_t* tableName, int32_t level) {
    return runExport([&] {
        Table table;
        target(table, database, tableName, level);
        addFields(table, kAddressFields);
        table.IndexDefs().Clear();
        for (const IndexSpec& i : kAddressIndexes) table.IndexDefs().Add(i.name, i.fields, i.options);
        createKeepingOld(table);
        return true;
    });
}

extern "C" bool ParadoxzuDbase(Table& source, const char16_t* database, const char16_t* tableName,
                               int32_t level) {
    return runExport([&] {
        Table table;
        target(table, database, tableName, level);
        for (const TFieldDef& f : source.FieldDefs())
            table.FieldDefs().Add(f.Name, f.DataType, f.Size, false);
        createKeepingOld(table);
        return true;
    });
}

extern "C" bool ExportzuDbase(Table& source, Table& mapping, const char16_t* database,
                              const char16_t* tableName, int32_t level) {
    return runExport([&] {
        Table table;
        target(table, database, tableName, level);
        mapping.SetActive(true);
        mapping.First();
        // Row n of the mapping describes field n of the new table.
        for (; !mapping.Eof(); mapping.Next()) {
            const std::string amplex = mapping.FieldByName("Amplex").AsString();
            const int k = source.FieldDefs().IndexOf(amplex);
            if (k < 0)
                throw Error(Error::Kind::NotFound, "Mapping table " + mapping.TableName() + ": field \"" +
                                                       amplex + "\" (Amplex) is not a field of " +
                                                       source.TableName());
            const TFieldDef& f = source.FieldDefs()[k];
            table.FieldDefs().Add(mapping.FieldByName("Fremd").AsString(), f.DataType, f.Size, false);
        }

        // Creating the table and writing back the names it gave its fields fail quietly.
        try {
            createKeepingOld(table);
            mapping.First();
            table.SetActive(true);
            for (int i = 0; !mapping.Eof(); mapping.Next(), ++i) {
                TField& fremd = mapping.FieldByName("Fremd");
                const std::string stored = table.Fields(i).FieldName();
                if (stored != fremd.AsString()) {
                    mapping.Edit();
                    fremd.SetAsString(stored);
                    mapping.Post();
                }
            }
            table.SetActive(false);
        } catch (const std::exception& e) {
            setLastError(e.what());
            return false;
        }
        return true;
    });
}
