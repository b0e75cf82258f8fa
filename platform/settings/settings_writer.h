#pragma once
// Writes named values into a settings key's INI file (see settings.h for where a key lives), for
// the programs' settings dialogs. The values set replace theirs in the file's general section;
// every other line (other values, other sections, comments) stays as it was. The file is replaced
// whole or not at all.
//
// A text value is written as it stands when nothing in it has a meaning in an INI file, else in
// double quotes with backslash, quote and line breaks escaped: a reader that takes the raw text
// and one that takes QSettings' lists both read it back unchanged. A text that no reader would give
// back unchanged (one that begins with "@") is refused.

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/settings/settings.h"

namespace talvik {

class SettingsWriter {
public:
    // The INI file of the key organization/application under the user's configuration folder.
    SettingsWriter(const QString& organization, const QString& application);
    explicit SettingsWriter(QString iniPath);

    const QString& path() const { return path_; }

    // Throws talvik::Error (Kind::Invalid) naming the setting for a text that cannot be stored
    // unchanged.
    void set(const Setting<const char*>& setting, const QString& value);
    void set(const Setting<int>& setting, int value);

    // Writes the file (its folder made when missing). Throws talvik::Error (Kind::Io) naming the
    // file when it cannot be read or written; the old file then stays.
    void commit();

    // The INI form of one text value.
    static QString quoted(const QString& value);

private:
    QString path_;
    std::vector<std::pair<QString, QString>> values_;  // name, INI text
};

}  // namespace talvik
