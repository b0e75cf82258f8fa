// tabsmith: the table library on the command line.
//
// create runs one of libtabsmith's exports by name, exactly as the suite's programs call it.
// protect, describe, dump and insert open a table file through the table engine: the session
// is given the password from --password or TABSMITH_PASSWORD, or else the suite's master
// password, so that the suite's protected tables open. Passwords are never printed.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error.h"
#include "platform/dbengine/session.h"
#include "platform/dbengine/table.h"
#include "platform/settings/amplex.h"
#include "tabsmith.h"
#include "tools/tabsmith/commands.h"

namespace {

using talvik::Error;

// One entry per command: its synopsis, then what it does, indented.
struct CommandHelp {
    const char* name;
    const char* text;
};

constexpr CommandHelp kCommands[] = {
    {"create",
     "create EXPORT DATABASE TABLE [LEVEL] [--replace]\n"
     "        run the export EXPORT (such as DatenbankAdrAnlegen) for the table TABLE in the\n"
     "        directory DATABASE; prints true or false, and why on standard error. An existing\n"
     "        table is replaced only with --replace; its files are kept as FILE.replaced-DATE-TIME\n"
     "        The dBase exports take their arguments in order, tables as paths of table files and\n"
     "        the level as a number:\n"
     "          AdressenDBase DATABASE TABLE LEVEL\n"
     "          ParadoxzuDbase SOURCE DATABASE TABLE LEVEL\n"
     "          ExportzuDbase SOURCE MAPPING DATABASE TABLE LEVEL\n"},
    {"copy",
     "copy SOURCE TARGET [--level N] [--replace] [--salvage] [--unprotected]\n"
     "        a new table TARGET with every record of SOURCE, in its key order: a dBase table at\n"
     "        level N (3, 4, 5 or 7; default 4), or a Paradox table when TARGET ends in .db. An\n"
     "        existing TARGET is replaced only with --replace, and only once the copy is complete.\n"
     "        A value the target cannot hold exactly stops the copy. A SOURCE that lost records\n"
     "        gives no copy; with --salvage the records that could be read are copied, and the\n"
     "        exit status is still 1. A Paradox copy of a protected table gets the password that\n"
     "        opened SOURCE, unless --unprotected is given\n"},
    {"create-all",
     "create-all DATABASE [--replace]\n"
     "        run every create export of the suite's Paradox tables into DATABASE (made first when\n"
     "        missing), under the names the suite uses; one line per table with true or false\n"},
    {"list-exports",
     "list-exports\n"
     "        the library's exports: name, the suite's number, and whether this build carries it\n"},
    {"protect",
     "protect TABLE (--new-password P | --master) [--old-password P]\n"
     "        put a new master password on the table file TABLE: P, or the suite's master password.\n"
     "        A protected table opens with --old-password (and only with it), else with the suite's\n"
     "        master password\n"},
    {"describe",
     "describe TABLE [--password P] [--json]\n"
     "        level, protection, fields, indexes and record count of TABLE\n"},
    {"dump",
     "dump TABLE [--password P] [--index NAME] [--json] [--salvage]\n"
     "        the records of TABLE, in the order of index NAME when given. A table that lost\n"
     "        records is not dumped; with --salvage the records that could be read are, and the\n"
     "        exit status is still 1\n"},
    {"insert",
     "insert TABLE [--password P] FIELD=VALUE...\n"
     "        append one record; an empty VALUE leaves the field empty\n"},
    {"check",
     "check TABLE [--password P]\n"
     "        check the Paradox table's header, block chain, record count, index files against\n"
     "        its records and blob references; exit 0 when sound, 1 with the first fault\n"},
    {"repair",
     "repair TABLE [--password P]\n"
     "        write the Paradox table anew from the records it holds: the table file, its blob\n"
     "        file and every index rebuilt; the files replaced are kept as FILE.replaced-DATE-TIME\n"},
};

constexpr const char* kFooter =
    "\n"
    "TABLE is the path of a table file. describe, dump, insert, check and repair open a protected\n"
    "table with the password of --password or of the environment variable TABSMITH_PASSWORD (copy\n"
    "and the dBase exports: of that variable) and with no other, else with the suite's master\n"
    "password (setting TABELLENPASSWORT in $XDG_CONFIG_HOME/Talvik/AMPLEX.conf), which is read\n"
    "only when a table needs it. Passwords are never printed.\n"
    "Exit status: 0 on success, 1 when the command fails, 2 when the command line is wrong.\n"
    "Every command takes --help.\n";

// The usage of one command, or of them all when command names none.
void printUsage(const std::string& command) {
    for (const CommandHelp& c : kCommands)
        if (command == c.name) {
            std::cout << "usage: tabsmith " << c.text << kFooter;
            return;
        }
    std::cout << "usage: tabsmith COMMAND [ARGS]\n\ncommands:\n";
    for (const CommandHelp& c : kCommands) std::cout << "  " << c.text;
    std::cout << kFooter;
}

}  // namespace

namespace tabsmith_cli {

// Parses what follows the command; allowed says which options the command takes.
Options parse(int argc, char** argv, bool allowPassword, bool allowIndex, bool allowJson) {
    Options o;
    const std::string command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto valueOf = [&](const std::string& name) {
            if (i + 1 >= argc) throw Usage(name + " needs a value");
            return std::string(argv[++i]);
        };
        if (a == "--password" && allowPassword) {
            o.password = valueOf(a);
        } else if (a.rfind("--password=", 0) == 0 && allowPassword) {
            o.password = a.substr(11);
        } else if (a == "--index" && allowIndex) {
            o.index = valueOf(a);
        } else if (a.rfind("--index=", 0) == 0 && allowIndex) {
            o.index = a.substr(8);
        } else if (a == "--json" && allowJson) {
            o.json = true;
        } else if (a == "--replace" && (command == "create" || command == "create-all")) {
            o.replace = true;
        } else if (a == "--salvage" && command == "dump") {
            o.salvage = true;
        } else if (a == "--master" && command == "protect") {
            o.master = true;
        } else if (a == "--old-password" && command == "protect") {
            o.oldPassword = valueOf(a);
        } else if (a == "--new-password" && command == "protect") {
            o.newPassword = valueOf(a);
        } else if (a == "--") {
            for (++i; i < argc; ++i) o.positional.emplace_back(argv[i]);
        } else if (a.size() > 1 && a[0] == '-' && a.find('=') == std::string::npos) {
            throw Usage("unknown option " + a);
        } else {
            o.positional.push_back(a);
        }
    }
    return o;
}

std::u16string utf16(const std::string& s) {
    return QString::fromLocal8Bit(s.c_str()).toStdU16String();
}

std::string lastError() {
    return QString::fromStdU16String(TabsmithLastError()).toStdString();
}

// A database that cannot be reached holds no table to refuse: the create meets the same cause and
// reports it, or makes the directory where it does that.
bool tableExists(const std::string& database, const std::string& tableName, talvik::TTableType type) {
    talvik::Table table;
    table.SetDatabaseName(database);
    table.SetTableName(tableName);
    table.SetTableType(type);
    try {
        return !table.TableFiles().empty();
    } catch (const Error&) {
        return false;
    }
}

void refuseExisting(bool replace, const std::string& database, const std::string& tableName,
                    const std::string& howReplaced, talvik::TTableType type) {
    if (!replace && tableExists(database, tableName, type))
        throw Error(Error::Kind::Invalid,
                    "the table " + tableName + " exists; give --replace to replace it (" + howReplaced + ")");
}

const char* const kKeptAsBackups = "its files are kept as backups";

}  // namespace tabsmith_cli

namespace {

using namespace tabsmith_cli;

}  // namespace

namespace tabsmith_cli {

// The password the caller gave, on the command line or in the environment.
std::optional<std::string> givenPassword(const Options& o) {
    if (o.password) return o.password;
    if (const char* env = std::getenv("TABSMITH_PASSWORD"); env != nullptr && env[0] != '\0') return env;
    return std::nullopt;
}

// Opens the table with the password the caller named, and with no other: a wrong password must
// not pass because another one happens to open the table. Without one, a protected table gets the
// suite's master password, read only then, so that an unprotected table never depends on the
// settings.
std::optional<std::string> openWith(talvik::Table& table, const std::optional<std::string>& password) {
    std::optional<std::string> offered = password;
    if (!offered && table.Protected()) {
        try {
            offered = talvik::amplex::masterPassword().toStdString();
        } catch (const std::exception& e) {
            throw Error(Error::Kind::Invalid, "Table " + table.TableName() +
                                                  " is protected and the suite's master password could not "
                                                  "be read: " +
                                                  e.what());
        }
    }
    if (offered) {
        // Only the password meant for this table: one offered for an earlier table stays out.
        table.session().RemoveAllPasswords();
        table.session().AddPassword(*offered);
    }
    table.Open();
    return table.Protected() ? offered : std::nullopt;
}

// Points the table at the file TABLE: its directory becomes the database.
void locate(talvik::Table& table, const std::string& path) {
    const std::filesystem::path p(path);
    if (!p.has_filename()) throw Usage("TABLE must name a table file: " + path);
    table.SetDatabaseName(p.has_parent_path() ? p.parent_path().string() : std::string("."));
    table.SetTableName(p.filename().string());
}

}  // namespace tabsmith_cli

namespace {

QStringList optionNames(const talvik::TIndexOptions& options) {
    using talvik::TIndexOption;
    static const std::pair<TIndexOption, const char*> names[] = {
        {TIndexOption::ixPrimary, "ixPrimary"},       {TIndexOption::ixUnique, "ixUnique"},
        {TIndexOption::ixDescending, "ixDescending"}, {TIndexOption::ixCaseInsensitive, "ixCaseInsensitive"},
        {TIndexOption::ixExpression, "ixExpression"}, {TIndexOption::ixNonMaintained, "ixNonMaintained"},
    };
    QStringList out;
    for (const auto& [o, name] : names)
        if (options.contains(o)) out << QString::fromLatin1(name);
    return out;
}

bool isBinary(talvik::TFieldType t) {
    using enum talvik::TFieldType;
    return t == ftGraphic || t == ftBlob || t == ftBytes || t == ftVarBytes || t == ftParadoxOle;
}

// Text as Qt's JSON writer writes it: plain text directly, anything that needs escaping through
// Qt itself.
void appendJsonText(QByteArray& out, std::string_view utf8) {
    const bool plain = std::all_of(utf8.begin(), utf8.end(),
                                   [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
    if (plain) {
        out += '"';
        out.append(utf8.data(), static_cast<qsizetype>(utf8.size()));
        out += '"';
        return;
    }
    const QJsonArray one{QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))};
    const QByteArray array = QJsonDocument(one).toJson(QJsonDocument::Compact);
    out += array.mid(1, array.size() - 2);  // without the array's brackets
}

// A field's value as one document of the records would hold it, written as Qt writes it, without
// building a document per record.
void appendJsonValue(QByteArray& out, talvik::TField& f) {
    using enum talvik::TFieldType;
    if (f.IsNull()) {
        out += "null";
        return;
    }
    switch (f.DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
            out += QByteArray::number(f.AsInteger());
            return;
        case ftFloat:
        case ftCurrency: {
            // Qt keeps a whole number as an integer and writes it so.
            const QJsonValue v(f.AsFloat());
            if (v.toVariant().typeId() == QMetaType::LongLong) {
                out += QByteArray::number(v.toInteger());
            } else if (std::isfinite(v.toDouble())) {
                out += QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
            } else {
                out += "null";
            }
            return;
        }
        case ftBoolean:
            out += f.AsBoolean() ? "true" : "false";
            return;
        default:
            break;
    }
    if (isBinary(f.DataType())) {
        const std::string bytes = f.AsBlob();
        appendJsonText(
            out, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString());
        return;
    }
    appendJsonText(out, f.AsString());
}

// One value of the text dump: tabs, line breaks and backslashes escaped, so a record stays a line.
std::string textValue(talvik::TField& f) {
    if (f.IsNull()) return {};
    if (isBinary(f.DataType())) {
        const std::string bytes = f.AsBlob();
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
    }
    std::string out;
    for (char c : f.AsString()) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void printJson(const QJsonObject& v) {
    const QByteArray bytes = QJsonDocument(v).toJson(QJsonDocument::Indented);
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
}

// Opens the table read-only. A Paradox table in key order is walked a few blocks at a time, so
// that a table of any size needs little memory; one that cannot be walked that way (dBase, an
// index order, records not stored in key order) is read whole. 'walks' says whether the caller
// reads every record: the walk is then tried to the end first, because records out of order
// show only on the way and a dump must not stop halfway through its output.
void openForReading(talvik::Table& table, const Options& o, bool walks) {
    table.SetReadOnly(true);
    table.SetUniDirectional(!o.index);
    try {
        openWith(table, givenPassword(o));
        if (walks && table.UniDirectional())
            for (table.First(); !table.Eof(); table.Next()) {
            }
        return;
    } catch (const Error& e) {
        if (!table.UniDirectional() || e.kind() != Error::Kind::Unsupported) throw;
    }
    table.Close();
    table.SetUniDirectional(false);
    openWith(table, givenPassword(o));
}

int runCreate(int argc, char** argv) {
    const Options o = parse(argc, argv, false, false, false);
    const TabsmithExport* e = o.positional.empty() ? nullptr : TabsmithExportByName(o.positional[0].c_str());
    if (e != nullptr && e->kind != TABSMITH_CREATE)
        return runTableExport(*e, {o.positional.begin() + 1, o.positional.end()}, o.replace);
    if (o.positional.size() < 3 || o.positional.size() > 4)
        throw Usage("create EXPORT DATABASE TABLE [LEVEL] [--replace]");
    if (e == nullptr) throw Usage("no create export named " + o.positional[0]);
    if (o.positional.size() == 4) throw Usage(o.positional[0] + " takes no table level");
    refuseExisting(o.replace, o.positional[1], o.positional[2], kKeptAsBackups);
    const auto create = reinterpret_cast<TabsmithCreateFunction>(e->function);
    const std::u16string database = utf16(o.positional[1]);
    const std::u16string table = utf16(o.positional[2]);
    const bool ok = create(database.c_str(), table.c_str());
    std::cout << (ok ? "true" : "false") << std::endl;
    if (!ok) std::cerr << "tabsmith: " << lastError() << std::endl;
    return ok ? 0 : 1;
}

int runProtect(int argc, char** argv) {
    const Options o = parse(argc, argv, false, false, false);
    if (o.positional.size() != 1 || o.master == o.newPassword.has_value())
        throw Usage("protect TABLE (--new-password P | --master) [--old-password P]");
    talvik::Table table;
    locate(table, o.positional[0]);
    // The old password opens the table as it is now; without one, a protected table is tried with
    // the suite's master password.
    try {
        openWith(table, o.oldPassword);
    } catch (const talvik::Error& e) {
        if (o.oldPassword && std::string(e.what()).find("protected") != std::string::npos)
            throw Error(e.kind(), "the old password does not open " + o.positional[0]);
        throw;
    }
    const std::string password = o.master ? talvik::amplex::masterPassword().toStdString() : *o.newPassword;
    if (!TablePasswort(table, utf16(password).c_str()))
        throw Error(Error::Kind::Invalid, "the new password is refused: " + lastError());
    std::cout << "Table " << o.positional[0] << " protected with "
              << (o.master ? "the suite's master password" : "the new password") << std::endl;
    return 0;
}

int runDescribe(int argc, char** argv) {
    const Options o = parse(argc, argv, true, false, true);
    if (o.positional.size() != 1) throw Usage("describe TABLE [--password P] [--json]");
    talvik::Table table;
    locate(table, o.positional[0]);
    // The structure and the header's record count are all it needs: the first blocks at most are read.
    openForReading(table, o, false);

    if (o.json) {
        QJsonArray fields;
        for (const talvik::TFieldDef& f : table.FieldDefs()) {
            fields.append(QJsonObject{{"name", QString::fromStdString(f.Name)},
                                      {"type", QString::fromLatin1(talvik::fieldTypeName(f.DataType))},
                                      {"size", f.Size},
                                      {"required", f.Required}});
        }
        QJsonArray indexes;
        for (const talvik::TIndexDef& i : table.IndexDefs()) {
            indexes.append(QJsonObject{{"name", QString::fromStdString(i.Name)},
                                       {"fields", QString::fromStdString(i.Fields)},
                                       {"options", QJsonArray::fromStringList(optionNames(i.Options))}});
        }
        printJson(QJsonObject{{"table", QString::fromStdString(o.positional[0])},
                              {"level", table.TableLevel()},
                              {"protected", table.Protected()},
                              {"records", table.RecordCount()},
                              {"fields", fields},
                              {"indexes", indexes}});
        return 0;
    }
    std::cout << "table: " << o.positional[0] << "\n"
              << "level: " << table.TableLevel() << "\n"
              << "protected: " << (table.Protected() ? "yes" : "no") << "\n"
              << "records: " << table.RecordCount() << "\n"
              << "fields:\n";
    int n = 0;
    for (const talvik::TFieldDef& f : table.FieldDefs()) {
        std::cout << "  " << ++n << "\t" << f.Name << "\t" << talvik::fieldTypeName(f.DataType) << "\t"
                  << f.Size << (f.Required ? "\trequired" : "") << "\n";
    }
    std::cout << "indexes:\n";
    for (const talvik::TIndexDef& i : table.IndexDefs())
        std::cout << "  " << i.Name << "\t" << i.Fields << "\t"
                  << optionNames(i.Options).join(QStringLiteral(", ")).toStdString() << "\n";
    return 0;
}

// A table cut short is dumped as far as it goes; the reader learns from standard error that
// there was more. Returns the exit status: a dump that lost records is no success.
int warnIfCut(const talvik::Table& table, const std::string& path) {
    std::cout.flush();
    std::fflush(stdout);
    if (!table.Warning().empty())
        std::cerr << "tabsmith: warning: " << path << ": " << table.Warning() << std::endl;
    return table.RecordsLost() ? 1 : 0;
}

int runDump(int argc, char** argv) {
    const Options o = parse(argc, argv, true, true, true);
    if (o.positional.size() != 1)
        throw Usage("dump TABLE [--password P] [--index NAME] [--json] [--salvage]");
    talvik::Table table;
    locate(table, o.positional[0]);
    if (o.index) table.SetIndexName(*o.index);
    openForReading(table, o, true);
    if (table.RecordsLost() && !o.salvage)
        throw Error(Error::Kind::Corrupt, o.positional[0] + ": " + table.Warning() +
                                              "; give --salvage to dump the records that could be read");

    // Each record is written as soon as it is read, so that no table is ever held whole; in
    // pieces large enough that writing costs few calls.
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    if (o.json) {
        // The layout of one document of them all, as Qt writes it: fields by name, indented.
        std::vector<std::pair<QString, int>> byName;
        for (int i = 0; i < table.FieldCount(); ++i)
            byName.emplace_back(QString::fromStdString(table.Fields(i).FieldName()), i);
        std::sort(byName.begin(), byName.end());
        std::vector<QByteArray> keys;
        for (const auto& [name, i] : byName) {
            QByteArray key = "        ";
            appendJsonText(key, name.toStdString());
            keys.push_back(key + ": ");
        }
        QByteArray text;
        bool first = true;
        for (table.First(); !table.Eof(); table.Next()) {
            text = first ? "[\n    {\n" : ",\n    {\n";
            for (size_t k = 0; k < byName.size(); ++k) {
                text += keys[k];
                appendJsonValue(text, table.Fields(byName[k].second));
                text += k + 1 < byName.size() ? ",\n" : "\n    }";
            }
            std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
            first = false;
        }
        std::fputs(first ? "[\n]\n" : "\n]\n", stdout);
        return warnIfCut(table, o.positional[0]);
    }
    for (int i = 0; i < table.FieldCount(); ++i) std::cout << (i ? "\t" : "") << table.Fields(i).FieldName();
    std::cout << "\n";
    for (table.First(); !table.Eof(); table.Next()) {
        for (int i = 0; i < table.FieldCount(); ++i)
            std::cout << (i ? "\t" : "") << textValue(table.Fields(i));
        std::cout << "\n";
    }
    return warnIfCut(table, o.positional[0]);
}

int runInsert(int argc, char** argv) {
    const Options o = parse(argc, argv, true, false, false);
    if (o.positional.size() < 2) throw Usage("insert TABLE [--password P] FIELD=VALUE...");
    talvik::Table table;
    locate(table, o.positional[0]);
    openWith(table, givenPassword(o));
    table.Append();
    for (std::size_t i = 1; i < o.positional.size(); ++i) {
        const std::string& a = o.positional[i];
        const std::size_t eq = a.find('=');
        if (eq == std::string::npos || eq == 0) throw Usage("expected FIELD=VALUE, got " + a);
        talvik::TField& f = table.FieldByName(std::string_view(a).substr(0, eq));
        const std::string_view value = std::string_view(a).substr(eq + 1);
        if (value.empty()) {
            f.Clear();
        } else {
            f.SetAsString(value);
        }
    }
    table.Post();
    table.Close();
    return 0;
}

bool wantsHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") return false;
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (wantsHelp(argc, argv)) {
        printUsage(argv[1]);
        return 0;
    }
    try {
        if (argc < 2) throw Usage("no command given");
        const std::string command = argv[1];
        if (command == "create") return runCreate(argc, argv);
        if (command == "protect") return runProtect(argc, argv);
        if (command == "describe") return runDescribe(argc, argv);
        if (command == "dump") return runDump(argc, argv);
        if (command == "insert") return runInsert(argc, argv);
        if (command == "create-all") return runCreateAll(argc, argv);
        if (command == "list-exports") return runListExports(argc, argv);
        if (command == "copy") return runCopy(argc, argv);
        if (command == "check") return runCheck(argc, argv);
        if (command == "repair") return runRepair(argc, argv);
        throw Usage("unknown command " + command);
    } catch (const Usage& e) {
        std::cerr << "tabsmith: " << e.what() << " (see tabsmith --help)" << std::endl;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "tabsmith: " << e.what() << std::endl;
    }
    return 1;
}
