/*
 * Reads Natalis's settings from the suite's store, finds the data folder that holds the address
 * table, and sets up the GebDatenbank session over it. lies starts each field from its setting's
 * default, overwrites it with the stored value, then checks the SMS values with pruefeSms. In the
 * lenient mode, a store or value that cannot be read leaves the default in place. findeDatenordner
 * tries DATEN and then the program's own "daten" folder. GebDatenbank configures both tables once,
 * opens them when first needed, switches them to full reads in ganzLesen when a walk is refused,
 * and reports short reads in unvollstaendig.
 */
#include "birthday/natalisdaten.h"

#include <dirent.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>

#include "platform/settings/amplex.h"

namespace talvik::natalis {

namespace {

constexpr const char* kAdressen = "adressen.DB";
constexpr const char* kAdrPlus = "AdrPlus.db";

// Whether `ordner` holds the address table; otherwise why not, when that is more than its absence.
bool hatAdressen(const QString& ordner, QString& warumNicht) {
    DIR* dir = ::opendir(QFile::encodeName(ordner).constData());
    // errno still holds opendir's failure here; only ENOENT is treated as plain absence, and any
    // other reason is passed back for gesucht.
    if (dir == nullptr) {
        // A folder the user may not read is not a missing one: say which it is.
        if (errno != ENOENT) warumNicht = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    bool gefunden = false;
    while (const dirent* e = ::readdir(dir)) {
        // The name on disk may be written in any case, so "ADRESSEN.DB" is also found.
        if (QFile::decodeName(e->d_name).compare(QLatin1String(kAdressen), Qt::CaseInsensitive) == 0) {
            gefunden = true;
            break;
        }
    }
    ::closedir(dir);
    return gefunden;
}

// These overloads let the generic lambda in lies start every field from its setting's default
// whatever the type; a char* default becomes a QString through UTF-8.
QString vorgabe(const Setting<const char*>& s) {
    return QString::fromUtf8(s.defaultValue);
}
int vorgabe(const Setting<int>& s) {
    return s.defaultValue;
}

Einstellungen lies(bool nurLesbare) {
    std::optional<SettingsStore> store;
    try {
        // The store's constructor may throw Error; the strict mode passes it on, while the lenient
        // mode goes on without a store, so every field keeps its default.
        store.emplace(QString::fromLatin1(amplex::kOrganization), QString::fromLatin1(amplex::kApplication));
    } catch (const Error&) {
        if (!nurLesbare) throw;
    }
    const auto wert = [&](auto& ziel, const auto& setting) {
        // The default is assigned first, so a failing read in the lenient mode leaves it standing.
        ziel = vorgabe(setting);
        if (!store) return;
        try {
            ziel = store->value(setting);
        } catch (const Error&) {
            if (!nurLesbare) throw;
        }
    };
    Einstellungen e;
    wert(e.daten, amplex::kDaten);
    wert(e.tage, amplex::kGebtage);
    wert(e.dauer, amplex::kDauer);
    wert(e.smsText, amplex::kSmsText);
    wert(e.smsSpool, amplex::kSmsSpool);
    wert(e.smsLand, amplex::kSmsLand);
    // The check runs in both modes but throws only in the strict one; store is always engaged
    // there, because a failed construction was already rethrown.
    if (const auto fehler = pruefeSms(e.smsText, e.smsLand); fehler && !nurLesbare)
        throw Error(Error::Kind::Invalid, (store->path() + QStringLiteral(": ") + *fehler).toStdString());
    return e;
}

}  // namespace

Einstellungen leseEinstellungen() {
    return lies(false);
}

Einstellungen leseLesbareEinstellungen() {
    return lies(true);
}

std::optional<QString> pruefeSms(const QString& smsText, const QString& smsLand) {
    // The text is trimmed before the test, so a text of blanks is refused like an empty one.
    if (smsText.trimmed().isEmpty())
        return QStringLiteral("Der Glückwunschtext (SMSTEXT) darf nicht leer sein.");
    // One to four digits without a leading zero: "49" and "1" pass, "049", "12345" and "+49" do
    // not.
    static const QRegularExpression landesvorwahl(QStringLiteral("^[1-9][0-9]{0,3}$"));
    if (!landesvorwahl.match(smsLand).hasMatch())
        return QStringLiteral(
            "Die Landesvorwahl (SMSLAND) besteht aus 1 bis 4 Ziffern ohne führende Null (49 für "
            "Deutschland).");
    return std::nullopt;
}

Datenordner findeDatenordner(const QString& daten, const QString& programmOrdner) {
    const QString eigener = QDir(programmOrdner).filePath(QStringLiteral("daten"));
    Datenordner d;
    // DATEN names a folder; the suite writes it with a trailing separator, which changes nothing here.
    QStringList ordnerFolge{daten.isEmpty() ? eigener : daten};
    if (ordnerFolge.front() != eigener) ordnerFolge << eigener;
    for (const QString& ordner : ordnerFolge) {
        QString warumNicht;
        if (hatAdressen(ordner, warumNicht)) {
            d.gesucht << ordner;
            d.ordner = ordner;
            break;
        }
        // A folder that failed for a reason other than absence is listed with it, as in
        // "/srv/daten (Permission denied)"; the folder found is always the last entry.
        d.gesucht << (warumNicht.isEmpty() ? ordner
                                           : ordner + QStringLiteral(" (") + warumNicht + QLatin1Char(')'));
    }
    return d;
}

GebDatenbank::GebDatenbank(const QString& ordner) {
    const std::string dir = QFileInfo(ordner).absoluteFilePath().toStdString();
    session_.SetConfigSessionOnly(true);
    session_.SetNetFileDir(dir);
    session_.AddPassword(amplex::masterPassword().toStdString());
    session_.AddStandardAlias("Datenbank", dir, "PARADOX");
    // Both tables get the same alias, read-only mode and uni-directional walking; ganzLesen later
    // lifts the walking mode.
    for (auto [table, name] : {std::pair{&table1_, kAdressen}, std::pair{&table2_, kAdrPlus}}) {
        table->SetDatabaseName("Datenbank");
        table->SetTableName(name);
        table->SetTableType(TTableType::ttParadox);
        table->SetReadOnly(true);
        table->SetUniDirectional(true);
    }
    // Only active addresses are accepted, and only their further persons are seen.
    table1_.SetOnFilterRecord([this](Table& t) { return Table1FilterRecord(t); });
    table1_.SetFiltered(true);
    // Table2 follows Table1 on LftNr, so it shows only the further persons of the address Table1
    // stands on.
    table2_.SetMasterSource(&table1_);
    table2_.SetMasterFields("LftNr");
}

bool GebDatenbank::Table1FilterRecord(Table& table) {
    // The pointer is looked up once per open and reset by oeffnen, because a reopened table has
    // new fields.
    if (aktiv_ == nullptr) aktiv_ = &table.FieldByName("aktiv");
    return !aktiv_->IsNull() && aktiv_->AsBoolean();
}

void GebDatenbank::oeffnen() {
    if (!table1_.Active()) {
        aktiv_ = nullptr;  // each open has fields of its own
        table1_.Open();
    }
    // Table2 opens after Table1, its master source.
    if (!table2_.Active()) table2_.Open();
}

bool GebDatenbank::ganzLesen(const Error& e) {
    // Only an Unsupported error is retried, and only while a table is still uni-directional; after
    // one switch both are full reads, so a second Unsupported ends durchlauf's loop instead of
    // repeating it.
    if (e.kind() != Error::Kind::Unsupported || !(table1_.UniDirectional() || table2_.UniDirectional()))
        return false;
    for (Table* table : {&table1_, &table2_}) {
        // Closing makes Active false, so the next oeffnen reopens both tables and also resets
        // aktiv_.
        table->Close();
        table->SetUniDirectional(false);
    }
    return true;
}

QString GebDatenbank::unvollstaendig() const {
    QStringList fehlt;
    for (size_t i = 0; i < 2; ++i) {
        const Table& t = i == 0 ? table1_ : table2_;
        const QString name = QString::fromStdString(t.TableName());
        // A table's own warning takes the place of the count check; otherwise, for example, 980
        // records read out of 1000 counted gives "adressen.DB: nur 980 von 1000 Datensätzen
        // lesbar". Both complete gives an empty string.
        if (!t.Warning().empty()) {
            fehlt << name + QStringLiteral(": ") + QString::fromStdString(t.Warning());
        } else if (t.RecordsRead() < t.RecordCount()) {
            fehlt << QStringLiteral("%1: nur %2 von %3 Datensätzen lesbar")
                         .arg(name)
                         .arg(t.RecordsRead())
                         .arg(t.RecordCount());
        }
    }
    return fehlt.join(QStringLiteral("; "));
}

}  // namespace talvik::natalis
