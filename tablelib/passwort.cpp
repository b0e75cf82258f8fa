#include <string>

#include "platform/core/error.h"
#include "platform/dbengine/table.h"
#include "tablelib/include/tabsmith.h"
#include "tablelib/lasterror.h"
#include "tablelib/masterpassword.h"
#include "tablelib/text.h"

namespace {

// Longest table name the restructure takes.
constexpr std::size_t kMaxTableNameLength = 260;

}  // namespace

extern "C" bool TablePasswort(talvik::Table& table, const char16_t* password) {
    using namespace talvik;
    return tabsmith::runExport([&] {
        // The restructure needs the table to itself: close a shared open, reopen exclusively to
        // learn the database, then let go again. Another program that holds the table makes this
        // fail.
        if (table.Active() && !table.Exclusive()) table.SetActive(false);
        if (!table.Exclusive()) table.SetExclusive(true);
        if (!table.Active()) table.SetActive(true);
        const DatabaseHandle handle = table.DBHandle();
        table.SetActive(false);

        // A password the table cannot hold is refused rather than cut short: a shortened password
        // would protect the table with something the caller never chose.
        if (!tabsmith::usablePassword(password))
            throw Error(Error::Kind::Invalid, "a password has 1 to 31 characters of Windows-1252");
        if (tabsmith::truncateUtf8(table.TableName(), kMaxTableNameLength) != table.TableName())
            throw Error(Error::Kind::Invalid, "the table name is longer than 260 characters");

        CRTblDesc desc;
        desc.szTblName = table.TableName();
        desc.szTblType = "PARADOX";
        desc.szPassword = *tabsmith::utf8FromUtf16(password);
        desc.bProtected = true;
        desc.bPack = true;
        // A refused rewrite leaves the original table untouched.
        DbiDoRestructure(handle, desc);
        return true;
    });
}
