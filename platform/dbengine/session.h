#pragma once
// The database session: passwords presented to protected tables, standard aliases and the
// settings the suite makes for its own run. Nothing here is written anywhere.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvik {

class Session {
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The process-wide session that tables use when they are not given one.
    static Session& Default();

    // Configuration changes stay in this session; there is no stored configuration, so this
    // only records the request.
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
    void DeleteAlias(std::string_view name);
    bool IsAlias(std::string_view name) const;
    // Directory of the alias, or nothing when there is no such alias.
    std::optional<std::string> AliasPath(std::string_view name) const;
    std::optional<std::string> AliasDriver(std::string_view name) const;

    // The directory a DatabaseName stands for: an alias of this session, else the name taken
    // as a directory path (empty means the current directory).
    std::string ResolveDatabase(std::string_view databaseName) const;

private:
    struct Alias {
        std::string name;
        std::string path;
        std::string driver;
    };
    bool sessionOnly_ = false;
    std::string netFileDir_;
    std::vector<std::string> passwords_;
    std::vector<Alias> aliases_;
};

}  // namespace talvik
