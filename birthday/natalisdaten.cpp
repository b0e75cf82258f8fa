#include "birthday/natalisdaten.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "platform/settings/amplex.h"

namespace talvik::natalis {

namespace {

constexpr const char* kAdressen = "adressen.DB";
constexpr const char* kAdrPlus = "AdrPlus.db";

bool hatAdressen(const QString& ordner) {
    const QDir dir(ordner);
    if (!dir.exists()) return false;
    const QStringList eintraege = dir.entryList(QDir::Files | QDir::Hidden);
    return std::any_of(eintraege.begin(), eintraege.end(), [](const QString& name) {
        return name.compare(QLatin1String(kAdressen), Qt::CaseInsensitive) == 0;
    });
}

}  // namespace

Einstellungen leseEinstellungen() {
    const SettingsStore store(QString::fromLatin1(amplex::kOrganization),
                              QString::fromLatin1(amplex::kApplication));
    Einstellungen e;
    e.daten = store.value(amplex::kDaten);
    e.tage = store.value(amplex::kGebtage);
    e.dauer = store.value(amplex::kDauer);
    e.smsText = store.value(amplex::kSmsText);
    e.smsSpool = store.value(amplex::kSmsSpool);
    e.smsLand = store.value(amplex::kSmsLand);
    return e;
}

Datenordner findeDatenordner(const QString& daten, const QString& programmOrdner) {
    const QString eigener = QDir(programmOrdner).filePath(QStringLiteral("daten"));
    Datenordner d;
    // DATEN names a folder; the suite writes it with a trailing separator, which changes nothing here.
    for (const QString& ordner : {daten.isEmpty() ? eigener : daten, eigener}) {
        if (d.gesucht.contains(ordner)) continue;
        d.gesucht << ordner;
        if (hatAdressen(ordner)) {
            d.ordner = ordner;
            break;
        }
    }
    return d;
}

GebDatenbank::GebDatenbank(const QString& ordner) {
    const std::string dir = QFileInfo(ordner).absoluteFilePath().toStdString();
    session_.SetConfigSessionOnly(true);
    session_.SetNetFileDir(dir);
    session_.AddPassword(amplex::masterPassword().toStdString());
    session_.AddStandardAlias("Datenbank", dir, "PARADOX");
    for (auto [table, name] : {std::pair{&table1_, kAdressen}, std::pair{&table2_, kAdrPlus}}) {
        table->SetDatabaseName("Datenbank");
        table->SetTableName(name);
        table->SetTableType(TTableType::ttParadox);
        table->SetReadOnly(true);
        table->SetUniDirectional(true);
    }
}

bool GebDatenbank::Table1FilterRecord(Table& table) {
    TField& aktiv = table.FieldByName("aktiv");
    return !aktiv.IsNull() && aktiv.AsBoolean();
}

void GebDatenbank::oeffnen() {
    table1_.SetOnFilterRecord(&GebDatenbank::Table1FilterRecord);
    table1_.SetFiltered(true);
    if (!table1_.Active()) table1_.Open();
    if (!table2_.Active()) table2_.Open();
}

void GebDatenbank::ganzLesen() {
    for (Table* table : {&table1_, &table2_}) {
        table->Close();
        table->SetUniDirectional(false);
    }
    oeffnen();
}

}  // namespace talvik::natalis
