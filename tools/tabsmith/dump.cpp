// tabsmith dump TABLE: the records of a table, as text or as JSON, each written as it is read.

#include <QByteArray>
#include <QJsonValue>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/error.h"
#include "platform/dbengine/table.h"
#include "tools/common/json_text.h"
#include "tools/tabsmith/commands.h"
#include "tools/tabsmith/tables.h"

namespace tabsmith_cli {

namespace {

using talvik::Error;
using talvik::tools::appendJsonString;

bool isBinary(talvik::TFieldType t) {
    using enum talvik::TFieldType;
    return t == ftGraphic || t == ftBlob || t == ftBytes || t == ftVarBytes || t == ftParadoxOle;
}

// A field's value as one document of the records would hold it, written as Qt writes it, without
// building a document per record.
void appendJsonValue(std::string& out, talvik::TField& f) {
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
            out += std::to_string(f.AsInteger());
            return;
        case ftFloat:
        case ftCurrency: {
            // Qt keeps a whole number as an integer and writes it so.
            const QJsonValue v(f.AsFloat());
            if (v.toVariant().typeId() == QMetaType::LongLong) {
                out += std::to_string(v.toInteger());
            } else if (std::isfinite(v.toDouble())) {
                out += QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest).toStdString();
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
        appendJsonString(
            out, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString());
        return;
    }
    appendJsonString(out, f.AsString());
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

// A table cut short is dumped as far as it goes; the reader learns from standard error that
// there was more. Returns the exit status: a dump that lost records is no success.
int warnIfCut(const talvik::Table& table, const std::string& path) {
    std::cout.flush();
    std::fflush(stdout);
    if (!table.Warning().empty())
        std::cerr << "tabsmith: warning: " << path << ": " << table.Warning() << std::endl;
    return table.RecordsLost() ? 1 : 0;
}

}  // namespace

int runDump(const Args& args) {
    const ParsedArgs parsed =
        parseArgs(args, {{"--password", true}, {"--index", true}, {"--json"}, {"--salvage"}});
    if (parsed.positional().size() != 1)
        throw Usage("dump TABLE [--password P] [--index NAME] [--json] [--salvage]");
    const std::string& path = parsed.positional()[0];
    const std::optional<std::string> index = parsed.value("--index");
    talvik::Table table;
    locate(table, path);
    if (index) table.SetIndexName(*index);
    // An index order is the engine's to give, from the table read whole.
    table.SetUniDirectional(!index);
    openForReading(table, givenPassword(parsed.value("--password")), true);
    if (table.RecordsLost() && !parsed.has("--salvage"))
        throw Error(Error::Kind::Corrupt, path + ": " + table.Warning() +
                                              "; give --salvage to dump the records that could be read");

    // Each record is written as soon as it is read, so that no table is ever held whole; in
    // pieces large enough that writing costs few calls.
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    if (parsed.has("--json")) {
        // The layout of one document of them all, as Qt writes it: fields by name, indented.
        std::vector<std::pair<QString, int>> byName;
        for (int i = 0; i < table.FieldCount(); ++i)
            byName.emplace_back(QString::fromStdString(table.Fields(i).FieldName()), i);
        std::sort(byName.begin(), byName.end());
        std::vector<std::string> keys;
        for (const auto& [name, i] : byName) {
            std::string key = "        ";
            appendJsonString(key, name.toStdString());
            keys.push_back(key + ": ");
        }
        std::string text;
        bool first = true;
        for (table.First(); !table.Eof(); table.Next()) {
            text = first ? "[\n    {\n" : ",\n    {\n";
            for (size_t k = 0; k < byName.size(); ++k) {
                text += keys[k];
                appendJsonValue(text, table.Fields(byName[k].second));
                text += k + 1 < byName.size() ? ",\n" : "\n    }";
            }
            std::fwrite(text.data(), 1, text.size(), stdout);
            first = false;
        }
        std::fputs(first ? "[\n]\n" : "\n]\n", stdout);
        return warnIfCut(table, path);
    }
    for (int i = 0; i < table.FieldCount(); ++i) std::cout << (i ? "\t" : "") << table.Fields(i).FieldName();
    std::cout << "\n";
    for (table.First(); !table.Eof(); table.Next()) {
        for (int i = 0; i < table.FieldCount(); ++i)
            std::cout << (i ? "\t" : "") << textValue(table.Fields(i));
        std::cout << "\n";
    }
    return warnIfCut(table, path);
}

}  // namespace tabsmith_cli
