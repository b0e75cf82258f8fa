// Paradox tables: a .DB with whatever .PX, .MB, .X*/.Y* and .tvc files come with it, opened read-only
// (with the suite's master password at hand, so encrypted tables are read too) and walked in the
// order of every index, every field of every record read; then its files checked against each
// other.

#include <cstdint>

#include "platform/core/error.h"
#include "platform/dbengine/paradox/check.h"
#include "platform/dbengine/session.h"
#include "platform/dbengine/table.h"
#include "tests/fuzz/unpack.h"
#include "tests/support/temp_dir.h"

namespace {

void walk(talvik::Table& t) {
    for (t.First(); !t.Eof(); t.Next())
        for (int i = 0; i < t.FieldCount(); ++i) (void)t.Fields(i).AsString();
    for (t.Last(); !t.Bof(); t.Prior()) (void)t.Fields(0).AsString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const talvik::test::TempDir folder("talvik-fuzz");
    const std::vector<std::string> names = talvik::fuzz::unpack(data, size, folder.path());
    if (names.empty()) return 0;
    talvik::Session session;
    session.AddPassword("fuzz");
    talvik::Table t(&session);
    try {
        t.SetDatabaseName(folder.path());
        t.SetTableName(names[0]);
        t.SetReadOnly(true);
        t.SetActive(true);
        for (int pass = -1; pass < t.IndexDefs().Count(); ++pass) {
            if (pass >= 0) t.SetIndexName(t.IndexDefs()[pass].Name);
            walk(t);
        }
    } catch (const talvik::Error&) {
    }
    try {
        (void)talvik::paradox::checkTable(folder.path() + "/" + names[0], session.Passwords(), names[0]);
    } catch (const talvik::Error&) {
    }
    return 0;
}
