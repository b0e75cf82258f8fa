// dBase tables: a .DBF with whatever .DBT and .MDX come with it, opened read-only and walked, every
// field of every record read, and walked again in the order of each index it names.

#include <cstdint>

#include "platform/core/error.h"
#include "platform/dbengine/session.h"
#include "platform/dbengine/table.h"
#include "tests/fuzz/unpack.h"
#include "tests/support/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const talvik::test::TempDir folder("talvik-fuzz");
    const std::vector<std::string> names = talvik::fuzz::unpack(data, size, folder.path());
    if (names.empty()) return 0;
    talvik::Session session;
    talvik::Table t(&session);
    try {
        t.SetDatabaseName(folder.path());
        t.SetTableName(names[0]);
        t.SetTableType(talvik::TTableType::ttDBase);
        t.SetReadOnly(true);
        t.SetActive(true);
        for (int pass = -1; pass < t.IndexDefs().Count(); ++pass) {
            if (pass >= 0) t.SetIndexName(t.IndexDefs()[pass].Name);
            for (t.First(); !t.Eof(); t.Next())
                for (int i = 0; i < t.FieldCount(); ++i) (void)t.Fields(i).AsString();
        }
    } catch (const talvik::Error&) {
    }
    return 0;
}
