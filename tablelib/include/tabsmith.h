/* Tabsmith: creates the office suite's Paradox tables.
 *
 * Calling form
 *   Every create export takes two zero-terminated UTF-16 strings and returns a bool:
 *     database   an alias of the database engine's stored configuration ($XDG_CONFIG_HOME/
 *                Talvik/BDE.conf, one section per alias with its PATH), such as u"Datenbank",
 *                or else the directory the table lives in (a relative path is taken from the
 *                process's current directory);
 *     tableName  the table's file name, such as u"adressen.DB".
 *   The result is true when the table was created and every step after creation ran; false
 *   when anything failed. No exception leaves an export: on false, TabsmithLastError() tells why
 *   (the kind and text of the error). A call that fails after the table was created takes back
 *   what it made, so a table that is to hold a first record or to be protected is never left
 *   behind without it.
 *   A protected table is not created at all when the master password is unusable (empty, over 31
 *   characters, or outside Windows-1252). The creating account's name in a first record is stored
 *   as far as the field holds it: characters outside Windows-1252 become '?', and it is cut to
 *   the field's length.
 *   Creating over an existing table replaces it, as the suite's programs expect; every file of
 *   the replaced table is kept beside it as FILE.replaced-YYYYMMDD-HHMMSS (local time), never
 *   deleted. A call that fails leaves the existing table as it was.
 *   Each call is self-contained: nothing is kept between calls, and loading the library runs
 *   nothing of Tabsmith's own. The library takes no locks; call it from one thread at a time.
 *
 *   Protected tables carry the suite's master password: the setting TABELLENPASSWORT of
 *   $XDG_CONFIG_HOME/Talvik/AMPLEX.conf, whose default is the password the suite has always used.
 *
 * Ordinals
 *   ELF has no ordinals. The suite numbers its exports; TabsmithExports lists that numbering (as
 *   does `tabsmith list-exports`), and TabsmithExportByOrdinal and TabsmithExportByName look an
 *   export up in it.
 */
#ifndef TABSMITH_H
#define TABSMITH_H

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
extern "C" {
#else
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <uchar.h>
#endif

#if defined(__GNUC__)
#define TABSMITH_API __attribute__((visibility("default")))
#else
#define TABSMITH_API
#endif

/* The form every create export has. */
typedef bool (*TabsmithCreateFunction)(const char16_t* database, const char16_t* tableName);

/* The form of AdressenDBase: a create export that also takes the dBase table level. */
typedef bool (*TabsmithCreateLevelFunction)(const char16_t* database, const char16_t* tableName,
                                            int32_t level);

typedef enum TabsmithExportKind {
    TABSMITH_CREATE = 1,         /* a TabsmithCreateFunction */
    TABSMITH_PASSWORD = 2,       /* TablePasswort; C++ only, see below */
    TABSMITH_CREATE_LEVEL = 3,   /* a TabsmithCreateLevelFunction */
    TABSMITH_STRUCTURE_COPY = 4, /* ParadoxzuDbase; C++ only, see below */
    TABSMITH_MAPPED_EXPORT = 5   /* ExportzuDbase; C++ only, see below */
} TabsmithExportKind;

typedef struct TabsmithExport {
    const char* name;        /* the export's name, such as "DatenbankAdrAnlegen" */
    int ordinal;             /* the suite's number for it */
    TabsmithExportKind kind; /* which form function has */
    void (*function)(void);  /* cast to the form that kind names before calling */
} TabsmithExport;

/* The export with this ordinal, or NULL when the suite gives no export that number. The result
 * points into static data of the library and stays valid while the library is loaded. */
TABSMITH_API const TabsmithExport* TabsmithExportByOrdinal(int ordinal);
/* The whole export table in the suite's numbering; *count receives the number of records. */
TABSMITH_API const TabsmithExport* TabsmithExports(size_t* count);
/* The export with this exact name, or NULL. */
TABSMITH_API const TabsmithExport* TabsmithExportByName(const char* name);

/* Why the last export called on this thread failed, as zero-terminated UTF-16; empty when it did
 * not fail or gave no reason. Valid until the next export call on this thread. */
TABSMITH_API const char16_t* TabsmithLastError(void);

/* The create exports. Those marked "directory made first" create the
 * database directory (one level) before the table; "level 7" tables are made at table level 7;
 * "protected" tables carry the master password. */
/* Currencies: level 7; first record "keine Währung". */
TABSMITH_API bool WaehrungDatenbank(const char16_t* database, const char16_t* tableName);
/* Log of incoming calls, without any index: level 7, protected. */
TABSMITH_API bool CallInDatenbank(const char16_t* database, const char16_t* tableName);
/* Insurers and their lines of business: directory made first, protected. */
TABSMITH_API bool DatenbankGesellschaftAnlegen(const char16_t* database, const char16_t* tableName);
/* Share transactions: level 7, protected. */
TABSMITH_API bool TransDatenbank(const char16_t* database, const char16_t* tableName);
/* Contact log of an address; directory made first. */
TABSMITH_API bool DatenbankKontakteAnlegen(const char16_t* database, const char16_t* tableName);
/* Correspondence of an address and one of its contracts; directory made first. */
TABSMITH_API bool DatenbankPostMaklerAnlegen(const char16_t* database, const char16_t* tableName);
/* Correspondence of an address; directory made first. */
TABSMITH_API bool DatenbankPostAnlegen(const char16_t* database, const char16_t* tableName);
/* Claims of an address and one of its contracts; directory made first. The memo
 * Schaden keeps 240 bytes in the record, the most Paradox holds. */
TABSMITH_API bool DatenbankSchadenAnlegen(const char16_t* database, const char16_t* tableName);
/* Address table: first record with the creating account's name, protected. */
TABSMITH_API bool DatenbankAdrAnlegen(const char16_t* database, const char16_t* tableName);
/* Postcodes. */
TABSMITH_API bool DatenbankPLZAnlegen(const char16_t* database, const char16_t* tableName);
/* Bank codes. */
TABSMITH_API bool DatenbankBLZAnlegen(const char16_t* database, const char16_t* tableName);
/* Call-by-call prefixes. */
TABSMITH_API bool DatenbankCallByAnlegen(const char16_t* database, const char16_t* tableName);
/* Employees: directory made first, protected; first record employee 0 with the
 * creating account's name and the password of the setting MITARBEITERPASSWORT. */
TABSMITH_API bool DatenbankMitarbeiterAnlegen(const char16_t* database, const char16_t* tableName);
/* Further persons of an address, read by the birthday monitor as AdrPlus.db;
 * directory made first. */
TABSMITH_API bool DatenbankPlusAnlegen(const char16_t* database, const char16_t* tableName);
/* Membership of addresses in projects; directory made first. */
TABSMITH_API bool DatenbankProjektAdrAnlegen(const char16_t* database, const char16_t* tableName);
/* Projects; directory made first. */
TABSMITH_API bool DatenbankProjektAnlegen(const char16_t* database, const char16_t* tableName);
/* Day table of appointments; directory made first. */
TABSMITH_API bool DatenbankTagAnlegen(const char16_t* database, const char16_t* tableName);
/* Insurance tax per line of business. */
TABSMITH_API bool DatenbankSteuerAnlegen(const char16_t* database, const char16_t* tableName);
/* Appointments; the database directory must exist. */
TABSMITH_API bool DatenbankTerminAnlegen(const char16_t* database, const char16_t* tableName);
/* Program calls and templates per kind. */
TABSMITH_API bool DatenbankProgAnlegen(const char16_t* database, const char16_t* tableName);
/* Zones of dialling codes. */
TABSMITH_API bool DatenbankZoneAnlegen(const char16_t* database, const char16_t* tableName);
/* Selections: level 7, protected. */
TABSMITH_API bool DatenbankSelektionAnlegen(const char16_t* database, const char16_t* tableName);
/* Contracts: directory made first, protected. */
TABSMITH_API bool DatenbankVertragAnlegen(const char16_t* database, const char16_t* tableName);
/* Form field texts per form, field and language: level 7, protected. */
TABSMITH_API bool DatenbankFelderAnlegen(const char16_t* database, const char16_t* tableName);

/* dBase exports
 *   They create structures only and copy no record. Unlike the create exports above they make
 *   no directory, write no first record and set no password, and they never throw: every
 *   failure returns false and leaves its reason (the engine's error kind and text, such as
 *   "not found: ...") in TabsmithLastError.
 *   level  the dBase table level, 3, 4, 5 or 7 (0: the engine's default, 4); any other value
 *          makes the creation fail.
 *   What each level stores (field types, names cut to 10 characters below level 7, the primary
 *   index as a distinct tag of a production .mdx, none at level 3) is in docs/formats/dbase.md. */

/* Field-mapping table: Amplex and Fremd, both required text of 25. The table's type
 * follows from the name: ".dbf" makes a dBase table, anything else a Paradox one (".DB" is added
 * to a name without extension). */
TABSMITH_API bool ExportDBase(const char16_t* database, const char16_t* tableName);
/* Field-mapping table with a third column: Fremd (required), Amplex, Makler. */
TABSMITH_API bool MExportDBase(const char16_t* database, const char16_t* tableName);
/* dBase address table of fixed structure, keyed by LftNr. */
TABSMITH_API bool AdressenDBase(const char16_t* database, const char16_t* tableName, int32_t level);

#ifdef __cplusplus
}  // extern "C"

namespace talvik {
class Table;
}

extern "C" {
/* Puts password on the Paradox table that table names (its DatabaseName and TableName
 * must be set); the table may be open or closed, shared or exclusive. The table is rewritten
 * protected and packed beside the original, which is replaced only when the rewrite is complete.
 *   password  zero-terminated UTF-16, 1 to 31 characters of the Windows-1252 character set.
 * Returns true when the table was rewritten, false when anything failed: an unusable password,
 * a table that cannot be opened exclusively (another program has it open, for instance), or a
 * rewrite the engine refused; TabsmithLastError() tells which, and the table's data is then left
 * as it was. No exception leaves it. On return the table is closed and its Exclusive property is
 * true.
 * The password is never logged or shown. */
TABSMITH_API bool TablePasswort(talvik::Table& table, const char16_t* password);

/* A dBase table with the fields of source (its FieldDefs: name, type and size, none
 * required) in their order, no index. source is the caller's table, normally open; it is only
 * read. */
TABSMITH_API bool ParadoxzuDbase(talvik::Table& source, const char16_t* database, const char16_t* tableName,
                                 int32_t level);
/* A dBase table whose field n is named by row n's Fremd of mapping and has the type and
 * size of the source field that the row's Amplex names (without regard to case). mapping may have
 * either mapping layout; it is opened when closed. After creating the table, each row whose Fremd
 * differs from the name the dBase table really gave its field gets that name written back, so
 * that Fremd then always holds the stored name. mapping is left open, after its last row.
 * Returns false (reason in TabsmithLastError) when a row's Amplex names no source field, when the
 * mapping cannot be opened or read, when the creation fails, and when a write-back fails (the
 * table stays then, and the rows before keep their corrected names). */
TABSMITH_API bool ExportzuDbase(talvik::Table& source, talvik::Table& mapping, const char16_t* database,
                                const char16_t* tableName, int32_t level);
}
#endif

#endif /* TABSMITH_H */
