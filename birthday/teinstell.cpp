/*
 * Backs the settings dialog: pruefeEingabe turns the six typed strings into Einstellungen or one
 * error sentence, schreibeEinstellungen stores a checked set, and TEinstell::accept runs the two
 * in that order. The line edits start from the current values. Only a set that passes the check
 * and is written closes the dialog; any fault goes to the red Fehler label instead.
 */
#include "birthday/teinstell.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/core/error.h"
#include "platform/settings/amplex.h"
#include "platform/settings/settings_writer.h"

namespace talvik::natalis {

namespace {

// Parses the trimmed text as an int within 0..bis, or returns a sentence naming was: with bis 366,
// " 7 " gives 7, while "367", "-1" or "7x" give the message.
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
    // The chooser opens at the edit's current text. A cancelled dialog returns an empty string and
    // leaves the edit unchanged, while a chosen folder is stored with a trailing '/'. Using zeile
    // as the context object ties the connection to the row's lifetime.
    QObject::connect(knopf, &QPushButton::clicked, zeile, [edit, zeile, titel] {
        const QString ordner = QFileDialog::getExistingDirectory(zeile, titel, edit->text());
        if (!ordner.isEmpty()) edit->setText(QDir::toNativeSeparators(ordner) + QLatin1Char('/'));
    });
    return zeile;
}

}  // namespace

// The checks run in a fixed order and only the first fault is returned. An empty daten passes, and
// smsText is kept untrimmed while the other strings are trimmed.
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
    e.smsSpool = eingabe.smsSpool.trimmed();
    e.smsLand = eingabe.smsLand.trimmed();
    // pruefeSms is asked before the spool folder is tested for emptiness, so a fault in the text
    // or country code is reported ahead of a missing folder.
    if (const auto fehler = pruefeSms(e.smsText, e.smsLand)) return *fehler;
    if (e.smsSpool.isEmpty()) return QStringLiteral("Der SMS-Ausgangsordner fehlt.");
    return e;
}

void schreibeEinstellungen(const Einstellungen& e) {
    SettingsWriter w(QString::fromLatin1(amplex::kOrganization), QString::fromLatin1(amplex::kApplication));
    w.set(amplex::kDaten, e.daten);
    w.set(amplex::kGebtage, e.tage);
    w.set(amplex::kDauer, e.dauer);
    w.set(amplex::kSmsText, e.smsText);
    w.set(amplex::kSmsSpool, e.smsSpool);
    w.set(amplex::kSmsLand, e.smsLand);
    w.commit();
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

// A failed check, or a talvik::Error from writing, puts its text in Fehler and returns before
// QDialog::accept, so the dialog stays open with the input intact. Other exception types are not
// caught here.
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
