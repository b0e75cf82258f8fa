#include "platform/dbengine/session.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <algorithm>

#include "platform/core/error.h"
#include "platform/dbengine/definitions.h"
#include "platform/settings/settings.h"

namespace talvik {

namespace {

struct StoredAlias {
    std::string path;
    std::string driver;
};

constexpr const char* kPathKey = "PATH";
constexpr const char* kDriverKey = "DEFAULT DRIVER";

QString storedConfigurationPath() {
    return SettingsStore::configHome() + QStringLiteral("/Talvik/BDE.conf");
}

// The stored alias of that name. Read afresh each time: the file is small, and the suite's
// installer may change it while a program that loaded the library keeps running.
std::optional<StoredAlias> storedAlias(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    const QString file = storedConfigurationPath();
    // A dangling link or nothing at all: no stored configuration. Anything else in its place is
    // read, and the store refuses what it cannot read.
    if (!QFileInfo::exists(file)) return std::nullopt;
    const std::string alias(name);
    const std::string where = "Alias " + alias + " in " + file.toStdString();

    QStringList sections;
    std::optional<QString> path;
    std::optional<QString> driver;
    try {
        const SettingsStore store(file);
        for (const QString& group : store.groups())
            if (sameName(group.toStdString(), name)) sections.append(group);
        if (sections.size() == 1) {
            path = store.groupText(sections.front(), kPathKey);
            driver = store.groupText(sections.front(), kDriverKey);
        }
    } catch (const Error& e) {
        throw Error(e.kind(), "Alias " + alias + ": " + e.what());
    }
    if (sections.isEmpty()) return std::nullopt;
    // The file's section names are case-sensitive, aliases are not: two sections for one alias
    // leave no way to tell which directory is meant.
    if (sections.size() > 1)
        throw Error(Error::Kind::Corrupt, where + " is defined more than once (" +
                                              sections.join(QStringLiteral(", ")).toStdString() + ")");
    if (!path || path->isEmpty())
        throw Error(Error::Kind::Corrupt, where + " has no " + std::string(kPathKey));
    // A relative directory would depend on wherever the calling program happens to run.
    if (!path->startsWith(QLatin1Char('/')))
        throw Error(Error::Kind::Invalid,
                    where + ": " + path->toStdString() + " is not an absolute directory");
    return StoredAlias{path->toStdString(),
                       driver && !driver->isEmpty() ? driver->toStdString() : std::string("PARADOX")};
}

}  // namespace

Session::Session() = default;
Session::~Session() = default;

Session& Session::Default() {
    static Session session;
    return session;
}

void Session::AddPassword(std::string password) {
    if (std::find(passwords_.begin(), passwords_.end(), password) == passwords_.end())
        passwords_.push_back(std::move(password));
}

void Session::RemovePassword(std::string_view password) {
    std::erase_if(passwords_, [&](const std::string& p) { return p == password; });
}

void Session::AddStandardAlias(std::string name, std::string path, std::string driver) {
    if (driver.empty()) driver = "PARADOX";
    DeleteAlias(name);
    aliases_.push_back(Alias{std::move(name), std::move(path), std::move(driver)});
}

void Session::DeleteAlias(std::string_view name) {
    std::erase_if(aliases_, [&](const Alias& a) { return sameName(a.name, name); });
}

const Session::Alias* Session::sessionAlias(std::string_view name) const {
    for (const Alias& a : aliases_)
        if (sameName(a.name, name)) return &a;
    return nullptr;
}

std::optional<Session::Alias> Session::findAlias(std::string_view name) const {
    if (const Alias* own = sessionAlias(name)) return *own;
    if (auto stored = storedAlias(name))
        return Alias{std::string(name), std::move(stored->path), std::move(stored->driver)};
    return std::nullopt;
}

bool Session::IsAlias(std::string_view name) const {
    return findAlias(name).has_value();
}

std::optional<std::string> Session::AliasPath(std::string_view name) const {
    if (auto a = findAlias(name)) return std::move(a->path);
    return std::nullopt;
}

std::optional<std::string> Session::AliasDriver(std::string_view name) const {
    if (auto a = findAlias(name)) return std::move(a->driver);
    return std::nullopt;
}

std::string Session::ResolveDatabase(std::string_view databaseName) const {
    // BDE writes aliases with a leading colon in paths (":Datenbank:"); accept that form too.
    std::string_view name = databaseName;
    if (name.size() > 2 && name.front() == ':' && name.back() == ':') name = name.substr(1, name.size() - 2);
    if (auto path = AliasPath(name)) return *path;
    if (databaseName.empty()) return ".";
    return std::string(databaseName);
}

}  // namespace talvik
