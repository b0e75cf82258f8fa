/*
 * Rewrites a key's INI file line by line: set() records name and INI text pairs, and commit()
 * reads the old file, replaces or adds those names in its general section, copies every other line
 * and writes the whole through QSaveFile. Values recorded on one writer are kept, so each commit
 * writes all of them again.
 */
#include "platform/settings/settings_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

#include "platform/core/error.h"

namespace talvik {

namespace {

bool isSection(const QString& line) {
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'));
}

// The name of a value line "NAME=...", or an empty string for any other line.
QString nameOf(const QString& line) {
    // eq <= 0 rejects lines without '=' and lines that start with it; lines starting with ';' or
    // '#' are comments even when they hold '='.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0 || line.trimmed().startsWith(QLatin1Char(';')) || line.trimmed().startsWith(QLatin1Char('#')))
        return {};
    return line.left(eq).trimmed();
}

[[noreturn]] void ioError(const QString& path, const QString& why) {
    throw Error(Error::Kind::Io,
                ("Einstellungen können nicht gespeichert werden: " + path + ": " + why).toStdString());
}

}  // namespace

SettingsWriter::SettingsWriter(const QString& organization, const QString& application)
    : SettingsWriter(SettingsStore::configHome() + QLatin1Char('/') + organization + QLatin1Char('/') +
                     application + QStringLiteral(".conf")) {}

SettingsWriter::SettingsWriter(QString iniPath) : path_(std::move(iniPath)) {}

QString SettingsWriter::quoted(const QString& value) {
    // Blanks at either end force quotes as well. For example, a,b is written as "a,b" and a\b as
    // "a\\b", each inside quotes.
    bool plain = value.trimmed() == value;
    for (const QChar c : value) {
        if (c < QLatin1Char(' ') || c == QLatin1Char('"') || c == QLatin1Char('\\') ||
            c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('#') || c == QLatin1Char('='))
            plain = false;
    }
    if (plain) return value;
    QString out = QStringLiteral("\"");
    for (const QChar c : value) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\r')) {
            out += QStringLiteral("\\r");
        } else if (c == QLatin1Char('\t')) {
            out += QStringLiteral("\\t");
        } else {
            out += c;
        }
    }
    return out + QLatin1Char('"');
}

void SettingsWriter::set(const Setting<const char*>& setting, const QString& value) {
    // Refused before anything is recorded, so a failed set leaves the writer's earlier values as
    // they were.
    if (value.startsWith(QLatin1Char('@')))
        throw Error(Error::Kind::Invalid,
                    "Einstellung " + std::string(setting.name) +
                        ": ein Wert, der mit @ beginnt, kann nicht unverändert gespeichert werden");
    values_.emplace_back(QString::fromUtf8(setting.name), quoted(value));
}

void SettingsWriter::set(const Setting<int>& setting, int value) {
    values_.emplace_back(QString::fromUtf8(setting.name), QString::number(value));
}

void SettingsWriter::commit() {
    QStringList lines;
    QFile old(path_);
    if (old.exists()) {
        if (!old.open(QIODevice::ReadOnly)) ioError(path_, old.errorString());
        lines = QString::fromUtf8(old.readAll()).split(QLatin1Char('\n'));
        // Without this, the file's final newline would add one more blank line at the end on every
        // commit.
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    }
    // A later set of the same name wins.
    std::vector<std::pair<QString, QString>> pending;
    // A name keeps the place of its first set and the value of its last: A=1, B=2, A=3 gives A=3
    // then B=2.
    for (const auto& v : values_) {
        const auto it =
            std::find_if(pending.begin(), pending.end(), [&](const auto& p) { return p.first == v.first; });
        if (it != pending.end()) {
            it->second = v.second;
        } else {
            pending.push_back(v);
        }
    }
    std::vector<bool> written(pending.size());
    QStringList out;
    // The general section is the lines before the first section and those under [General]; new
    // values go after its last line.
    qsizetype insertAt = -1;
    bool inGeneral = true;
    for (const QString& line : lines) {
        if (isSection(line)) {
            inGeneral = line.trimmed() == QLatin1String("[General]");
            out << line;
            // A [General] header with no values under it still gives new values a place right
            // below it.
            if (inGeneral) insertAt = out.size();
            continue;
        }
        if (!inGeneral) {
            out << line;
            continue;
        }
        const QString name = nameOf(line);
        const auto it =
            std::find_if(pending.begin(), pending.end(), [&](const auto& p) { return p.first == name; });
        // Only the first line of a pending name is rewritten; later lines of the same name take
        // neither branch and are left out.
        if (name.isEmpty() || it == pending.end()) {
            out << line;
        } else if (const size_t k = size_t(it - pending.begin()); !written[k]) {
            // A second line of the same value would override the new one: it goes.
            out << it->first + QLatin1Char('=') + it->second;
            written[k] = true;
        }
        // Only non-blank lines move the insertion point: [General], A=1, blank, [x] with A and C
        // set gives [General], A=new, C=new, blank, [x].
        if (!line.trimmed().isEmpty()) insertAt = out.size();
    }
    QStringList added;
    for (size_t k = 0; k < pending.size(); ++k)
        if (!written[k]) added << pending[k].first + QLatin1Char('=') + pending[k].second;
    // There is no general section to extend, so a [General] header and the new values go at the
    // top, with a blank line before any other lines.
    if (!added.isEmpty() && insertAt < 0) {
        added.prepend(QStringLiteral("[General]"));
        if (!out.isEmpty()) added << QString();
        insertAt = 0;
    }
    for (const QString& a : added) out.insert(insertAt++, a);

    const QByteArray content = (out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (!QDir().mkpath(QFileInfo(path_).absolutePath()))
        ioError(path_, QStringLiteral("Ordner kann nicht angelegt werden"));
    // QSaveFile replaces the target only on commit(), so any failure here leaves the old file as
    // it was.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        ioError(path_, file.errorString());
}

}  // namespace talvik
