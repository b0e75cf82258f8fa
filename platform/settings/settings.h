#pragma once
// Read-only named values of one settings key, each with its type and default declared once.
//
// A key is one INI file: the key Talvik/AMPLEX lives in $XDG_CONFIG_HOME/Talvik/AMPLEX.conf
// (~/.config when XDG_CONFIG_HOME is unset or not absolute). Values sit in the file's general
// section under their names; other sections are groups of text values read by name. A missing file
// or a missing value gives the declared default; a value that is present but does not have the
// declared type throws talvik::Error (Kind::Invalid), a file that cannot be parsed throws
// Kind::Corrupt and one that is there but cannot be read throws Kind::Io. Nothing here writes; the
// dialogs write through SettingsWriter (settings_writer.h).
//
// A text value of the general section reads exactly as the file has it after "NAME=" (without the
// spaces around it): commas, semicolons and backslashes are part of it. Only a value wholly in
// double quotes is unquoted, with the escapes of QSettings' INI format; SettingsWriter quotes every
// value that has a character of that kind and refuses one that begins with '@'.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <string>

class QSettings;

namespace talvik {

// One named value of a key and what it is when the key does not carry it. Text values are
// Setting<const char*> with a UTF-8 default, so that settings are constant data that need no
// initialisation when a program or library loads; they read as QString.
template <typename T>
struct Setting {
    const char* name;
    T defaultValue;
};

class SettingsStore {
public:
    // Opens the INI file of the key organization/application under the user's configuration folder.
    SettingsStore(const QString& organization, const QString& application);
    // Opens the given INI file directly.
    explicit SettingsStore(const QString& iniPath);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Where the user's configuration files live: $XDG_CONFIG_HOME, else $HOME/.config.
    static QString configHome();

    const QString& path() const { return path_; }
    // Whether the key exists at all (the INI file is there).
    bool exists() const;
    bool contains(const char* name) const;

    QString value(const Setting<const char*>& setting) const;
    int value(const Setting<int>& setting) const;
    bool value(const Setting<bool>& setting) const;

    // The sections of the file other than the general one, named as written (the file's names are
    // case-sensitive).
    QStringList groups() const;
    // Text value `name` of section `group`, or nothing when the section does not carry it. An
    // unquoted value with a comma reads back as a list, which would come back altered: that is
    // Kind::Invalid, as is a value of another type.
    std::optional<QString> groupText(const QString& group, const char* name) const;

private:
    QVariant raw(const char* name) const;
    // Throws when the file is damaged or cannot be read.
    void checkReadable() const;

    QString path_;
    std::unique_ptr<QSettings> settings_;
};

}  // namespace talvik
