#pragma once
// The database session: passwords presented to protected tables, standard aliases and the
// settings the suite makes for its own run. Nothing here is written anywhere.
//
// Besides its own aliases, every session sees the stored alias configuration, the aliases the
// suite's installer registered: the INI file Talvik/BDE.conf under the user's configuration folder,
// one section per alias named like it, with PATH=<absolute directory> and optionally
// DEFAULT DRIVER=<driver> (PARADOX when absent). The file is read at each lookup that reaches it,
// so a running process sees it change; it is never written. A missing file means no stored
// aliases.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvik {

class Session {
public:
    // Made and ended inside the engine's library, so that no program carries a copy of its own.
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The process-wide session that tables use when they are not given one.
    static Session& Default();

    // Configuration changes stay in this session; nothing ever writes the stored configuration,
    // so this only records the request.
    void SetConfigSessionOnly(bool on) { sessionOnly_ = on; }
    bool ConfigSessionOnly() const { return sessionOnly_; }

    // The Paradox network control directory (where a shared engine keeps its lock file).
    void SetNetFileDir(std::string dir) { netFileDir_ = std::move(dir); }
    const std::string& NetFileDir() const { return netFileDir_; }

    // Passwords offered to protected tables, in the order added.
    void AddPassword(std::string password);
    void RemovePassword(std::string_view password);
    void RemoveAllPasswords() { passwords_.clear(); }
    const std::vector<std::string>& Passwords() const { return passwords_; }

    // Standard alias: a name for a directory, with its driver ("PARADOX" when empty). Adding an
    // alias that exists (names compare without regard to case) replaces it.
    void AddStandardAlias(std::string name, std::string path, std::string driver = "PARADOX");
    // Removes an alias of this session; a stored alias of the same name stays visible.
    void DeleteAlias(std::string_view name);

    // Alias lookups: the session's own aliases first, then the stored ones, names compared
    // without regard to case. An empty name or one with a "/" is a path, never a stored alias.
    // A stored configuration that cannot be used for the name (a damaged or unreadable file, the
    // alias without PATH or with a relative one, two sections for the name) throws talvik::Error
    // rather than let the name pass for a directory of its own.
    bool IsAlias(std::string_view name) const;
    // Directory of the alias, or nothing when there is no such alias.
    std::optional<std::string> AliasPath(std::string_view name) const;
    std::optional<std::string> AliasDriver(std::string_view name) const;

    // The directory a DatabaseName stands for: an alias (also in the form ":Alias:"), else the
    // name taken as a directory path (empty means the current directory). Throws as the lookups do.
    std::string ResolveDatabase(std::string_view databaseName) const;

private:
    struct Alias {
        std::string name;
        std::string path;
        std::string driver;
    };
    const Alias* sessionAlias(std::string_view name) const;
    // The session's own alias, else the stored one, else nothing.
    std::optional<Alias> findAlias(std::string_view name) const;

    bool sessionOnly_ = false;
    std::string netFileDir_;
    std::vector<std::string> passwords_;
    std::vector<Alias> aliases_;
};

}  // namespace talvik
