#include "tools/common/json_text.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <algorithm>

namespace talvik::tools {

void appendJsonString(std::string& out, std::string_view utf8) {
    // Most text needs no escaping and goes straight through; the rest takes Qt's writer, which
    // also decides how text that is not UTF-8 is replaced.
    const bool plain = std::all_of(utf8.begin(), utf8.end(),
                                   [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
    if (plain) {
        out += '"';
        out += utf8;
        out += '"';
        return;
    }
    const QJsonArray one{QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))};
    const QByteArray array = QJsonDocument(one).toJson(QJsonDocument::Compact);
    out.append(array.constData() + 1, static_cast<std::size_t>(array.size() - 2));  // without the brackets
}

std::string jsonString(std::string_view utf8) {
    std::string out;
    appendJsonString(out, utf8);
    return out;
}

}  // namespace talvik::tools
