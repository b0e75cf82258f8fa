#include "platform/dbengine/session.h"

#include <algorithm>

#include "platform/dbengine/definitions.h"

namespace talvik {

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

bool Session::IsAlias(std::string_view name) const {
    return AliasPath(name).has_value();
}

std::optional<std::string> Session::AliasPath(std::string_view name) const {
    for (const Alias& a : aliases_)
        if (sameName(a.name, name)) return a.path;
    return std::nullopt;
}

std::optional<std::string> Session::AliasDriver(std::string_view name) const {
    for (const Alias& a : aliases_)
        if (sameName(a.name, name)) return a.driver;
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
