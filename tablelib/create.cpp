#include <sys/stat.h>

#include "platform/core/error.h"
#include "platform/dbengine/backup.h"
#include "platform/dbengine/table.h"
#include "tablelib/include/tabsmith.h"
#include "tablelib/lasterror.h"
#include "tablelib/masterpassword.h"
#include "tablelib/schema.h"
#include "tablelib/text.h"

namespace talvik::tabsmith {

namespace {

bool create(const char16_t* database, const char16_t* tableName, const TableSchema& schema) {
    const std::string databaseName = textArgument(database, "database");
    const std::string fileName = textArgument(tableName, "table name");

    // A table that is to be protected is not made at all when the password cannot protect it:
    // checked before anything is written, so that a bad setting leaves nothing behind.
    std::u16string password;
    if (schema.switches.password) {
        password = masterPassword();
        if (!usablePassword(password.c_str()))
            throw Error(Error::Kind::Invalid,
                        "the master password (setting TABELLENPASSWORT) must have 1 to 31 characters of "
                        "Windows-1252");
    }

    Table table;
    if (schema.switches.makeDirectory) {
        // One level only, as the suite always asked for; whether it worked shows in the creation.
        // An alias stands for its directory: make that one, not a folder named like the alias here.
        // When the alias cannot be looked up, nothing is made and the creation fails on the same fault.
        try {
            (void)::mkdir(table.session().ResolveDatabase(databaseName).c_str(), 0777);
        } catch (const std::exception&) {
        }
    }

    table.SetDatabaseName(databaseName);
    table.SetTableName(fileName);
    table.SetTableType(talvik::TTableType::ttParadox);
    if (schema.switches.level7) table.SetTableLevel(7);

    table.FieldDefs().Clear();
    for (const FieldSpec& f : schema.fields) table.FieldDefs().Add(f.name, f.type, f.size, f.required);
    table.IndexDefs().Clear();
    for (const IndexSpec& i : schema.indexes) table.IndexDefs().Add(i.name, i.fields, i.options);

    TableBackup backup(table);
    try {
        table.CreateTable();
    } catch (...) {
        backup.discard();
        throw;
    }

    // From here on a failure takes back what this call made: a table without its first record, or
    // one that is to be protected and is not, reported as created would be worse than none.
    try {
        if (schema.fillFirstRecord != nullptr) {
            table.SetActive(true);
            table.Append();
            schema.fillFirstRecord(table);
            table.Post();
            table.SetActive(false);
        }
        if (schema.switches.password && !TablePasswort(table, password.c_str())) {
            const std::u16string reason = TabsmithLastError();
            throw Error(Error::Kind::Io, "the table could not be protected: " +
                                             utf8FromUtf16(reason.c_str()).value_or(std::string()));
        }
    } catch (...) {
        // The first failure is the reason; what goes wrong while cleaning up adds nothing to it.
        std::vector<std::string> created;
        try {
            table.SetActive(false);
            created = table.TableFiles();
        } catch (...) {
        }
        backup.restore(created);
        throw;
    }
    return true;
}

}  // namespace

bool createTable(const char16_t* database, const char16_t* tableName, const TableSchema& schema) {
    return runExport([&] { return create(database, tableName, schema); });
}

}  // namespace talvik::tabsmith
