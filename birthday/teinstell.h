#pragma once
// The settings dialog "Einstellungen": one page with the values Natalis reads. It checks what the
// user typed and stores it in Talvik/AMPLEX.conf only when every value is sound.

#include <QDialog>
#include <QString>
#include <variant>

#include "birthday/natalisdaten.h"

class QLabel;
class QLineEdit;

namespace talvik::natalis {

// The values as typed.
struct Eingabe {
    QString daten, tage, dauer, smsText, smsSpool, smsLand;
};
// The values as settings, or what is wrong with them, as one sentence.
std::variant<Einstellungen, QString> pruefeEingabe(const Eingabe& eingabe);

// Stores the values in the key Talvik/AMPLEX. The file is replaced only when complete; its other
// values and sections stay. Throws talvik::Error when it cannot be written.
void schreibeEinstellungen(const Einstellungen& e);

class TEinstell : public QDialog {
    Q_OBJECT
public:
    TEinstell(const Einstellungen& jetzt, QWidget* owner);

    QLineEdit* Daten;
    QLineEdit* Tage;
    QLineEdit* Dauer;
    QLineEdit* SmsText;
    QLineEdit* SmsSpool;
    QLineEdit* SmsLand;
    QLabel* Fehler;  // what is wrong with the values, in red; empty when nothing is

    // OK: checks, stores and closes; on a fault says what is wrong and stays open.
    void accept() override;
};

}  // namespace talvik::natalis
