/* A C caller of libtabsmith: the header is valid C, and an export found by its ordinal creates a
 * table when called through the generic function pointer. Exits 0 when all is well. */
#define _DEFAULT_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tabsmith.h"

static int fail(const char* what) {
    fprintf(stderr, "c_caller: %s\n", what);
    return 1;
}

int main(void) {
    char dir[] = "/tmp/tabsmith-c-XXXXXX";
    if (mkdtemp(dir) == NULL) return fail("mkdtemp");
    /* Only ASCII here, so the UTF-16 form is each byte widened. */
    char16_t database[64];
    size_t n = strlen(dir);
    for (size_t i = 0; i <= n; ++i) database[i] = (char16_t)(unsigned char)dir[i];

    const TabsmithExport* e = TabsmithExportByOrdinal(7);
    if (e == NULL || strcmp(e->name, "DatenbankPostAnlegen") != 0 || e->kind != TABSMITH_CREATE)
        return fail("ordinal 7 is not DatenbankPostAnlegen");
    if (TabsmithExportByOrdinal(28) != NULL) return fail("ordinal 28 exists");
    if (TabsmithExportByName("TablePasswort") == NULL ||
        TabsmithExportByName("TablePasswort")->kind != TABSMITH_PASSWORD)
        return fail("TablePasswort missing");

    TabsmithCreateFunction create = (TabsmithCreateFunction)e->function;
    if (!create(database, u"post.db")) return fail("create returned false");
    char file[128];
    snprintf(file, sizeof file, "%s/post.db", dir);
    struct stat st;
    if (stat(file, &st) != 0) return fail("no table file");

    /* A database that cannot be made: false, and no exception reaches C. */
    if (DatenbankPostAnlegen(u"/nonexistent-tabsmith/a/b", u"post.db"))
        return fail("impossible database gave true");

    /* A dBase export through its form, found by ordinal: the level is an int32_t. A level that
     * does not exist gives false and a reason, and nothing crosses into C. */
    const TabsmithExport* dbase = TabsmithExportByOrdinal(8);
    if (dbase == NULL || strcmp(dbase->name, "AdressenDBase") != 0 || dbase->kind != TABSMITH_CREATE_LEVEL)
        return fail("ordinal 8 is not AdressenDBase");
    TabsmithCreateLevelFunction createLevel = (TabsmithCreateLevelFunction)dbase->function;
    if (!createLevel(database, u"adressen.dbf", 4)) return fail("AdressenDBase returned false");
    snprintf(file, sizeof file, "%s/adressen.mdx", dir);
    if (stat(file, &st) != 0) return fail("no production index beside the dBase table");
    if (AdressenDBase(database, u"adr6.dbf", 6)) return fail("level 6 gave true");
    if (TabsmithLastError()[0] == 0) return fail("level 6 gave no reason");

    char command[160];
    snprintf(command, sizeof command, "rm -rf '%s'", dir);
    if (system(command) != 0) return fail("cleanup");
    return 0;
}
