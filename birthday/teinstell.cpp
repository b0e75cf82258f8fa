#include "birthday/teinstell.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "platform/core/error.h"
#include "platform/settings/amplex.h"

namespace talvik::natalis {

namespace {

std::variant<int, QString> zahl(const QString& text, const QString& was, int bis) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < 0 || n > bis)
        return QStringLiteral("%1 muss eine ganze Zahl von 0 bis %2 sein.").arg(was).arg(bis);
    return n;
}

// A folder chooser beside a line edit.
QWidget* mitOrdnerwahl(QLineEdit* edit, QWidget* parent, const QString& titel) {
    auto* zeile = new QWidget(parent);
    auto* layout = new QHBoxLayout(zeile);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    auto* knopf = new QPushButton(QStringLiteral("Auswählen…"), zeile);
    layout->addWidget(knopf);
    QObject::connect(knopf, &QPushButton::clicked, zeile, [edit, zeile, titel] {
        const QString ordner = QFileDialog::getExistingDirectory(zeile, titel, edit->text());
        if (!ordner.isEmpty()) edit->setText(QDir::toNativeSeparators(ordner) + QLatin1Char('/'));
    });
    return zeile;
}

}  // namespace

std::variant<Einstellungen, QString> pruefeEingabe(const Eingabe& eingabe) {
    Einstellungen e;
    e.daten = eingabe.daten.trimmed();
    const auto tage = zahl(eingabe.tage, QStringLiteral("Die Anzahl der Tage"), 366);
    if (auto* f = std::get_if<QString>(&tage)) return *f;
    e.tage = std::get<int>(tage);
    const auto dauer = zahl(eingabe.dauer, QStringLiteral("Die Anzeigedauer"), 86400);
    if (auto* f = std::get_if<QString>(&dauer)) return *f;
    e.dauer = std::get<int>(dauer);
    e.smsText = eingabe.smsText;
    if (e.smsText.trimmed().isEmpty()) return QStringLiteral("Der Glückwunschtext darf nicht leer sein.");
    e.smsSpool = eingabe.smsSpool.trimmed();
    if (e.smsSpool.isEmpty()) return QStringLiteral("Der SMS-Ausgangsordner fehlt.");
    e.smsLand = eingabe.smsLand.trimmed();
    static const QRegularExpression landesvorwahl(QStringLiteral("^[1-9][0-9]{0,3}$"));
    if (!landesvorwahl.match(e.smsLand).hasMatch())
        return QStringLiteral(
            "Die Landesvorwahl besteht aus 1 bis 4 Ziffern ohne führende Null (49 für Deutschland).");
    return e;
}

void schreibeEinstellungen(const Einstellungen& e) {
    const QString pfad = SettingsStore::configHome() + QStringLiteral("/%1/%2.conf")
                                                           .arg(QString::fromLatin1(amplex::kOrganization),
                                                                QString::fromLatin1(amplex::kApplication));
    const auto fehler = [&](const QString& grund) {
        return Error(Error::Kind::Io,
                     ("Einstellungen können nicht gespeichert werden: " + pfad + ": " + grund).toStdString());
    };
    // QSettings writes the INI form the store reads; it works on a copy, so that the real file is
    // only ever replaced whole.
    QTemporaryDir arbeit;
    if (!arbeit.isValid()) throw fehler(arbeit.errorString());
    const QString kopie = arbeit.filePath(QStringLiteral("AMPLEX.conf"));
    if (QFile::exists(pfad) && !QFile::copy(pfad, kopie)) throw fehler(QStringLiteral("nicht lesbar"));
    {
        QSettings ini(kopie, QSettings::IniFormat);
        ini.setValue(QString::fromLatin1(amplex::kDaten.name), e.daten);
        ini.setValue(QString::fromLatin1(amplex::kGebtage.name), e.tage);
        ini.setValue(QString::fromLatin1(amplex::kDauer.name), e.dauer);
        ini.setValue(QString::fromLatin1(amplex::kSmsText.name), e.smsText);
        ini.setValue(QString::fromLatin1(amplex::kSmsSpool.name), e.smsSpool);
        ini.setValue(QString::fromLatin1(amplex::kSmsLand.name), e.smsLand);
        ini.sync();
        if (ini.status() != QSettings::NoError) throw fehler(QStringLiteral("ungültige Einstellungsdatei"));
    }
    QFile neu(kopie);
    if (!neu.open(QIODevice::ReadOnly)) throw fehler(neu.errorString());
    const QByteArray inhalt = neu.readAll();
    if (!QDir().mkpath(QFileInfo(pfad).absolutePath())) throw fehler(QStringLiteral("Ordner fehlt"));
    QSaveFile datei(pfad);
    if (!datei.open(QIODevice::WriteOnly) || datei.write(inhalt) != inhalt.size() || !datei.commit())
        throw fehler(datei.errorString());
}

TEinstell::TEinstell(const Einstellungen& jetzt, QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Einstellungen"));
    // A desktop dialog in the desktop's font, not in the small font of the list window that owns it.
    setFont(QApplication::font());
    setModal(true);
    Daten = new QLineEdit(jetzt.daten, this);
    Tage = new QLineEdit(QString::number(jetzt.tage), this);
    Dauer = new QLineEdit(QString::number(jetzt.dauer), this);
    SmsText = new QLineEdit(jetzt.smsText, this);
    SmsSpool = new QLineEdit(jetzt.smsSpool, this);
    SmsLand = new QLineEdit(jetzt.smsLand, this);
    Daten->setPlaceholderText(QStringLiteral("leer: der Ordner „daten“ beim Programm"));
    Daten->setMinimumWidth(280);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Datenverzeichnis:"),
                 mitOrdnerwahl(Daten, this, QStringLiteral("Datenverzeichnis wählen")));
    form->addRow(QStringLiteral("&Tage im Voraus (0–366):"), Tage);
    form->addRow(QStringLiteral("&Anzeigedauer in Sekunden (0 = bleibt offen):"), Dauer);
    form->addRow(QStringLiteral("&Glückwunschtext:"), SmsText);
    form->addRow(QStringLiteral("&SMS-Ausgangsordner:"),
                 mitOrdnerwahl(SmsSpool, this, QStringLiteral("SMS-Ausgangsordner wählen")));
    form->addRow(QStringLiteral("&Landesvorwahl:"), SmsLand);

    Fehler = new QLabel(this);
    Fehler->setStyleSheet(QStringLiteral("color: #b00000"));
    Fehler->setWordWrap(true);

    auto* knoepfe = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(knoepfe, &QDialogButtonBox::accepted, this, &TEinstell::accept);
    connect(knoepfe, &QDialogButtonBox::rejected, this, &TEinstell::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Fehler);
    layout->addWidget(knoepfe);
}

void TEinstell::accept() {
    const auto geprueft = pruefeEingabe(
        {Daten->text(), Tage->text(), Dauer->text(), SmsText->text(), SmsSpool->text(), SmsLand->text()});
    if (const auto* fehler = std::get_if<QString>(&geprueft)) {
        Fehler->setText(*fehler);
        return;
    }
    try {
        schreibeEinstellungen(std::get<Einstellungen>(geprueft));
    } catch (const Error& e) {
        Fehler->setText(QString::fromStdString(e.what()));
        return;
    }
    QDialog::accept();
}

}  // namespace talvik::natalis
