#include <sys/stat.h>

#include "platform/dbengine/table.h"
#include "tablelib/include/tabsmith.h"
#include "tablelib/lasterror.h"
#include "tablelib/masterpassword.h"
#include "tablelib/schema.h"
#include "tablelib/text.h"

namespace talvik::tabsmith {

bool createTable(const char16_t* database, const char16_t* tableName, const TableSchema& schema) {
    clearLastError();
    const std::optional<std::string> databaseName = utf8FromUtf16(database);
    const std::optional<std::string> fileName = utf8FromUtf16(tableName);
    // An argument that is no text names no table: that is a creation that cannot succeed.
    if (!databaseName || !fileName) {
        setLastError("the database or table name is not valid UTF-16");
        return false;
    }

    Table table;
    if (schema.switches.makeDirectory) {
        // One level only, as the suite always asked for; whether it worked shows in the creation.
        // An alias stands for its directory: make that one, not a folder named like the alias here.
        // When the alias cannot be looked up, nothing is made and the creation fails on the same fault.
        try {
            (void)::mkdir(table.session().ResolveDatabase(*databaseName).c_str(), 0777);
        } catch (const std::exception&) {
        }
    }

    table.SetDatabaseName(*databaseName);
    table.SetTableName(*fileName);
    table.SetTableType(TTableType::ttParadox);
    if (schema.switches.level7) table.SetTableLevel(7);

    table.FieldDefs().Clear();
    for (const FieldSpec& f : schema.fields) table.FieldDefs().Add(f.name, f.type, f.size, f.required);
    table.IndexDefs().Clear();
    for (const IndexSpec& i : schema.indexes) table.IndexDefs().Add(i.name, i.fields, i.options);

    try {
        table.CreateTable();
    } catch (const std::exception& e) {
        // The suite's programs learn only that there is no table; the engine's text is kept for
        // callers that ask.
        setLastError(e.what());
        return false;
    }

    if (schema.fillFirstRecord != nullptr) {
        table.SetActive(true);
        table.Append();
        schema.fillFirstRecord(table);
        table.Post();
        table.SetActive(false);
    }

    if (schema.switches.password) {
        const std::u16string password = masterPassword();
        // A table left unprotected is still a table: the result does not change the export's.
        (void)TablePasswort(table, password.c_str());
    }
    return true;
}

}  // namespace talvik::tabsmith
