// tabsmith describe TABLE: a table's level, protection, fields, indexes and record count.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <utility>

#include "platform/dbengine/table.h"
#include "tools/tabsmith/commands.h"
#include "tools/tabsmith/tables.h"

namespace tabsmith_cli {

namespace {

// The names come out in the fixed order of the table below, not the order the set holds them; an
// index with none of these options gives an empty list.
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

void printJson(const QJsonObject& v) {
    const QByteArray bytes = QJsonDocument(v).toJson(QJsonDocument::Indented);
    // Written through stdio rather than std::cout; the indented form already ends in a newline.
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
}

}  // namespace

int runDescribe(const Args& args) {
    // --password takes a value; --json is a flag.
    const ParsedArgs parsed = parseArgs(args, {{"--password", true}, {"--json"}});
    if (parsed.positional().size() != 1) throw Usage("describe TABLE [--password P] [--json]");
    const std::string& path = parsed.positional()[0];
    talvik::Table table;
    locate(table, path);
    // The structure and the header's record count are all it needs: the first blocks at most are read.
    table.SetUniDirectional(true);
    // false: the records are not walked first, since describe reads none of them and needs only
    // the structure and the header's count.
    openForReading(table, givenPassword(parsed.value("--password")), false);

    // The JSON form returns here. QJsonObject keeps its keys sorted, so they come out in name
    // order, not in the order written below.
    if (parsed.has("--json")) {
        QJsonArray fields;
        for (const talvik::TFieldDef& f : table.FieldDefs()) {
            // size and required go out as a JSON number and boolean; type is the engine's name for
            // the field type.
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
        // table is the path exactly as given on the command line.
        printJson(QJsonObject{{"table", QString::fromStdString(path)},
                              {"level", table.TableLevel()},
                              {"protected", table.Protected()},
                              {"records", table.RecordCount()},
                              {"fields", fields},
                              {"indexes", indexes}});
        return 0;
    }
    std::cout << "table: " << path << "\n"
              << "level: " << table.TableLevel() << "\n"
              << "protected: " << (table.Protected() ? "yes" : "no") << "\n"
              << "records: " << table.RecordCount() << "\n"
              << "fields:\n";
    // Only the text form numbers the fields, starting at 1; in JSON their place in the array gives
    // the order.
    int n = 0;
    for (const talvik::TFieldDef& f : table.FieldDefs()) {
        std::cout << "  " << ++n << "\t" << f.Name << "\t" << talvik::fieldTypeName(f.DataType) << "\t"
                  << f.Size << (f.Required ? "\trequired" : "") << "\n";
    }
    std::cout << "indexes:\n";
    // An index with no listed option ends its line in a tab with nothing after it.
    for (const talvik::TIndexDef& i : table.IndexDefs())
        std::cout << "  " << i.Name << "\t" << i.Fields << "\t"
                  << optionNames(i.Options).join(QStringLiteral(", ")).toStdString() << "\n";
    return 0;
}

}  // namespace tabsmith_cli
