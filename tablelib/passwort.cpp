#include <string>

#include "platform/dbengine/table.h"
#include "tablelib/include/tabsmith.h"
#include "tablelib/text.h"

namespace {

// Longest master password a Paradox table holds, and longest table name the restructure takes.
constexpr std::size_t kMaxPasswordLength = 31;
constexpr std::size_t kMaxTableNameLength = 260;

}  // namespace

extern "C" bool TablePasswort(talvik::Table& table, const char16_t* password) {
    using namespace talvik;

    // The restructure needs the table to itself: close a shared open, reopen exclusively to learn
    // the database, then let go again. Errors here (another program holds the table) reach the
    // caller.
    if (table.Active() && !table.Exclusive()) table.SetActive(false);
    if (!table.Exclusive()) table.SetExclusive(true);
    if (!table.Active()) table.SetActive(true);
    const DatabaseHandle handle = table.DBHandle();
    table.SetActive(false);

    // A password the table cannot hold is refused rather than cut short: a shortened password
    // would protect the table with something the caller never chose.
    const std::optional<std::size_t> length = tabsmith::windows1252Length(password);
    if (!length || *length == 0 || *length > kMaxPasswordLength) return false;
    if (tabsmith::truncateUtf8(table.TableName(), kMaxTableNameLength) != table.TableName()) return false;

    CRTblDesc desc;
    desc.szTblName = table.TableName();
    desc.szTblType = "PARADOX";
    desc.szPassword = *tabsmith::utf8FromUtf16(password);
    desc.bProtected = true;
    desc.bPack = true;
    try {
        DbiDoRestructure(handle, desc);
    } catch (const std::exception&) {
        // The engine refused the rewrite; the original table is untouched.
        return false;
    }
    return true;
}
