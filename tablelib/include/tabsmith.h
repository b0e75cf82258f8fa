/* Tabsmith: creates the office suite's Paradox tables.
 *
 * Calling form
 *   Every create export takes two zero-terminated UTF-16 strings and returns a bool:
 *     database   an alias of the database engine's stored configuration ($XDG_CONFIG_HOME/
 *                Talvik/BDE.conf, one section per alias with its PATH), such as u"Datenbank",
 *                or else the directory the table lives in (a relative path is taken from the
 *                process's current directory);
 *     tableName  the table's file name, such as u"adressen.DB".
 *   The result is true when the table was created and the steps after creation ran, false when
 *   creating the table failed; a failed creation writes nothing and raises nothing.
 *   Errors after creation (writing the first record, opening the table to protect it) are thrown
 *   to the caller as talvik::Error, a std::runtime_error; such a call only returns to C++ callers,
 *   so callers from C must be prepared for the process to end there.
 *   Each call is self-contained: nothing is kept between calls, and loading the library runs
 *   nothing of Tabsmith's own. The library takes no locks; call it from one thread at a time.
 *
 *   Protected tables carry the suite's master password: the setting TABELLENPASSWORT of
 *   $XDG_CONFIG_HOME/Talvik/AMPLEX.conf, whose default is the password the suite has always used.
 *
 * Ordinals
 *   ELF has no ordinals. The suite numbers its exports; TabsmithExportByOrdinal and
 *   TabsmithExportByName look an export up in that numbering. Exports that this build does not
 *   carry are not found (both return NULL).
 */
#ifndef TABSMITH_H
#define TABSMITH_H

#ifdef __cplusplus
#include <cstddef>
extern "C" {
#include <cstdint>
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

/* The export with this ordinal, or NULL when there is none in this build. The result points into
 * static data of the library and stays valid while the library is loaded. */
TABSMITH_API const TabsmithExport* TabsmithExportByOrdinal(int ordinal);
/* The export with this exact name, or NULL. */
TABSMITH_API const TabsmithExport* TabsmithExportByName(const char* name);

/* Why the last export called on this thread failed, as zero-terminated UTF-16; empty when it did
 * not fail or gave no reason. Valid until the next export call on this thread. */
TABSMITH_API const char16_t* TabsmithLastError(void);

/* Address table (ordinal 14): first record with the creating account's name, protected. */
TABSMITH_API bool DatenbankAdrAnlegen(const char16_t* database, const char16_t* tableName);
/* Correspondence of an address (ordinal 7); the database directory is made first. */
TABSMITH_API bool DatenbankPostAnlegen(const char16_t* database, const char16_t* tableName);
/* Correspondence of an address and one of its contracts (ordinal 6); directory made first. */
TABSMITH_API bool DatenbankPostMaklerAnlegen(const char16_t* database, const char16_t* tableName);
/* Claims of an address and one of its contracts (ordinal 13); directory made first. */
TABSMITH_API bool DatenbankSchadenAnlegen(const char16_t* database, const char16_t* tableName);
/* Contact log of an address (ordinal 5); directory made first. */
TABSMITH_API bool DatenbankKontakteAnlegen(const char16_t* database, const char16_t* tableName);
/* Further persons of an address, read by the birthday monitor as AdrPlus.db (ordinal 19);
 * directory made first. */
TABSMITH_API bool DatenbankPlusAnlegen(const char16_t* database, const char16_t* tableName);

/* dBase exports
 *   They create structures only and copy no record. Unlike the create exports above they make
 *   no directory, write no first record and set no password, and they never throw: every
 *   failure returns false and leaves its reason (the engine's error kind and text, such as
 *   "not found: ...") in TabsmithLastError.
 *   level  the dBase table level, 3, 4, 5 or 7 (0: the engine's default, 4); any other value
 *          makes the creation fail.
 *   What each level stores (field types, names cut to 10 characters below level 7, the primary
 *   index as a distinct tag of a production .mdx, none at level 3) is in docs/formats/dbase.md. */

/* Field-mapping table (ordinal 12): Amplex and Fremd, both required text of 25. The table's type
 * follows from the name: ".dbf" makes a dBase table, anything else a Paradox one (".DB" is added
 * to a name without extension). */
TABSMITH_API bool ExportDBase(const char16_t* database, const char16_t* tableName);
/* Field-mapping table with a third column (ordinal 11): Fremd (required), Amplex, Makler. */
TABSMITH_API bool MExportDBase(const char16_t* database, const char16_t* tableName);
/* dBase address table of fixed structure (ordinal 8), keyed by LftNr. */
TABSMITH_API bool AdressenDBase(const char16_t* database, const char16_t* tableName, int32_t level);

#ifdef __cplusplus
}  // extern "C"

namespace talvik {
class Table;
}

extern "C" {
/* Ordinal 31. Puts password on the Paradox table that table names (its DatabaseName and TableName
 * must be set); the table may be open or closed, shared or exclusive. The table is rewritten
 * protected and packed beside the original, which is replaced only when the rewrite is complete.
 *   password  zero-terminated UTF-16, 1 to 31 characters of the Windows-1252 character set.
 * Returns true when the table was rewritten, false when the rewrite was refused (an unusable
 * password included; the table is then left as it was). Errors while the table is closed and
 * opened exclusively first (another program has it open, for instance) are thrown as
 * talvik::Error. On return the table is closed and its Exclusive property is true.
 * The password is never logged or shown. */
TABSMITH_API bool TablePasswort(talvik::Table& table, const char16_t* password);

/* Ordinal 10. A dBase table with the fields of source (its FieldDefs: name, type and size, none
 * required) in their order, no index. source is the caller's table, normally open; it is only
 * read. */
TABSMITH_API bool ParadoxzuDbase(talvik::Table& source, const char16_t* database, const char16_t* tableName,
                                 int32_t level);
/* Ordinal 9. A dBase table whose field n is named by row n's Fremd of mapping and has the type and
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
