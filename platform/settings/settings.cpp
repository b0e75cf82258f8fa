#include "platform/settings/settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/core/error.h"

namespace talvik {

namespace {

std::string describe(const QString& path, const char* name) {
    return "Einstellung " + std::string(name) + " in " + path.toStdString();
}

// The text after "name=" on the general section's line for name, as the file holds it (without
// the spaces around it); the last such line counts, as it does for QSettings. Nothing when no line
// names it.
std::optional<QString> writtenText(const QString& path, const QString& name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    std::optional<QString> found;
    bool general = true;
    for (const QByteArray& bytes : file.readAll().split('\n')) {
        QString line = QString::fromUtf8(bytes).trimmed();
        if (line.startsWith(QChar(0xFEFF))) line.remove(0, 1);  // a byte order mark
        if (line.startsWith(QLatin1Char('['))) {
            general = line == QLatin1String("[General]") || line == QLatin1String("[%General]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (general && eq > 0 && !line.startsWith(QLatin1Char(';')) && line.left(eq).trimmed() == name)
            found = line.mid(eq + 1).trimmed();
    }
    return found;
}

}  // namespace

SettingsStore::SettingsStore(const QString& organization, const QString& application)
    : SettingsStore(configHome() + QLatin1Char('/') + organization + QLatin1Char('/') + application +
                    QStringLiteral(".conf")) {}

SettingsStore::SettingsStore(const QString& iniPath)
    : path_(iniPath), settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {
    // QSettings parses a section when it is first used and only then knows the status.
    (void)settings_->allKeys();
    checkReadable();
}

void SettingsStore::checkReadable() const {
    // QSettings keeps a parsed file for the whole process and reports a fault only to the object
    // that read it: a second store over the same unchanged file would see no fault and silently
    // give defaults. So a damaged file is remembered here, with the size and time under which
    // QSettings keeps it, until it changes.
    struct Damage {
        qint64 size;
        QDateTime modified;
        Error::Kind kind;
        std::string message;
    };
    static std::mutex mutex;
    static std::map<QString, Damage> damaged;

    const QFileInfo info(path_);
    const QString key = info.absoluteFilePath();
    std::lock_guard lock(mutex);
    switch (settings_->status()) {
        case QSettings::FormatError:
        case QSettings::AccessError: {
            const bool format = settings_->status() == QSettings::FormatError;
            // A file that is there but cannot be read must not pass for a missing one either.
            Damage d{info.size(), info.lastModified(), format ? Error::Kind::Corrupt : Error::Kind::Io,
                     (format ? "Einstellungsdatei ist ungültig: "
                             : "Einstellungsdatei kann nicht gelesen werden: ") +
                         path_.toStdString()};
            damaged.insert_or_assign(key, d);
            throw Error(d.kind, d.message);
        }
        case QSettings::NoError:
            break;
    }
    const auto it = damaged.find(key);
    if (it == damaged.end()) return;
    if (info.exists() && it->second.size == info.size() && it->second.modified == info.lastModified()) {
        throw Error(it->second.kind, it->second.message);
    }
    damaged.erase(it);
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::configHome() {
    // The XDG rule: a relative XDG_CONFIG_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        return QDir::cleanPath(QString::fromLocal8Bit(xdg));
    }
    const char* home = std::getenv("HOME");
    return QDir::cleanPath(QString::fromLocal8Bit(home != nullptr ? home : "") + QStringLiteral("/.config"));
}

bool SettingsStore::exists() const {
    return QFileInfo(path_).isFile();
}

bool SettingsStore::contains(const char* name) const {
    return settings_->contains(QString::fromUtf8(name));
}

QVariant SettingsStore::raw(const char* name) const {
    return settings_->value(QString::fromUtf8(name));
}

QString SettingsStore::value(const Setting<const char*>& setting) const {
    const QVariant v = raw(setting.name);
    if (!v.isValid()) return QString::fromUtf8(setting.defaultValue);
    // QSettings reads an unquoted comma as a list and a semicolon as a comment, and would hand a
    // password back altered. Only a value in double quotes is read with the escapes a writer puts
    // there; any other is taken exactly as written.
    const std::optional<QString> written = writtenText(path_, QString::fromUtf8(setting.name));
    const bool quoted = written && written->size() >= 2 && written->startsWith(QLatin1Char('"')) &&
                        written->endsWith(QLatin1Char('"'));
    if (written && !quoted) return *written;
    if (v.typeId() == QMetaType::QStringList)  // a line this reader did not find as written
        throw Error(Error::Kind::Invalid, describe(path_, setting.name) +
                                              " enthält ein Komma: der Wert gehört in Anführungszeichen");
    return v.toString();
}

int SettingsStore::value(const Setting<int>& setting) const {
    const QVariant v = raw(setting.name);
    if (!v.isValid()) return setting.defaultValue;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    if (!ok || v.typeId() == QMetaType::QStringList) {
        throw Error(Error::Kind::Invalid, describe(path_, setting.name) + " ist keine ganze Zahl");
    }
    return n;
}

bool SettingsStore::value(const Setting<bool>& setting) const {
    const QVariant v = raw(setting.name);
    if (!v.isValid()) return setting.defaultValue;
    const QString s = v.typeId() == QMetaType::QStringList ? QString() : v.toString().trimmed().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("1")) return true;
    if (s == QLatin1String("false") || s == QLatin1String("0")) return false;
    throw Error(Error::Kind::Invalid, describe(path_, setting.name) + " ist kein Wahrheitswert");
}

QStringList SettingsStore::groups() const {
    return settings_->childGroups();
}

std::optional<QString> SettingsStore::groupText(const QString& group, const char* name) const {
    const QVariant v = settings_->value(group + QLatin1Char('/') + QString::fromUtf8(name));
    if (!v.isValid()) return std::nullopt;
    const std::string where = "Einstellung " + std::string(name) + " im Abschnitt " + group.toStdString() +
                              " in " + path_.toStdString();
    if (v.typeId() == QMetaType::QStringList) {
        throw Error(Error::Kind::Invalid, where + " enthält ein Komma: der Wert gehört in Anführungszeichen");
    }
    if (v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray) {
        throw Error(Error::Kind::Invalid, where + " ist kein Text");
    }
    return v.toString();
}

}  // namespace talvik
