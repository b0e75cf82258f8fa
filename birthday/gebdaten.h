#pragma once
// The birthday window: the list of coming birthdays, which closes itself after the display time.
//
// init reads the settings and finds the data (a Lauf); fuellen runs the list pass into the sorted
// list, sizes the window to it (within the screen) and starts the close timer; the menu opens the
// settings dialog (then refills and stops the timer), prints the list, runs the greeting pass, or
// ends the program. What fails is shown in the window or in a message box, never only on standard
// error, and a window that shows a failure stays until the user closes it.

#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "birthday/lauf.h"

class QAction;
class QListWidget;
class QTimer;

namespace talvik::natalis {

// The application's title, also the title of its message boxes.
inline constexpr const char* kAnwendungsTitel = "Geburtstagsüberwachung für Amplex";

class TGebDat : public QMainWindow {
    Q_OBJECT
public:
    // `sms`: the program was started with the argument "SMS". `heute`: stands in for today's date.
    TGebDat(bool sms, std::optional<Date> heute, QWidget* parent = nullptr);
    ~TGebDat() override;

    // Reads the settings and finds the data directory; sets oeffnen. When that fails it says why in
    // a message box (and on standard error); a setting that cannot be used or a data folder without
    // the address table offers the settings dialog, after which it tries again.
    // `programmOrdner` is the folder of the program file.
    void init(const QString& programmOrdner);
    // Fills the list, sizes the window, runs the greeting pass when the program was started with
    // "SMS" and someone was found, and starts the close timer.
    void fuellen();

    void Einstellung1Click();
    void Drucken1Click();
    void SMS1Click();
    void Timer1Timer();
    void Ende1Click();

    // State (read by tests too).
    int tage = 7;
    int dauer = 15;
    QString SMSTEXT;
    bool oeffnen = false;
    // Something failed that the user was told about; the program ends with status 1.
    bool fehlerGemeldet = false;
    // Start-up failures go to a message box as well as to standard error: on by default on a
    // platform that shows windows to someone (not under the offscreen or minimal platform).
    bool startFehlerZeigen;

    QListWidget* ListBox1;
    QTimer* Timer1;
    QAction* Einstellung1;
    QAction* Drucken1;
    QAction* SMS1;
    QAction* Ende1;

    // Opens the settings dialog modally; tests replace it.
    std::function<void(const Einstellungen&, QWidget*)> zeigeEinstellungen;

private:
    void uebernehmen();
    // The greeting pass; shows a non-modal notice of what came of it, or of its failure.
    void grussPassMitHinweis();
    void hinweis(QMessageBox::Icon art, const QString& text);
    void zeigeFehler(const QString& text);
    // Sizes the window to its lines, within the screen, and centres it there.
    void anpassen();

    bool sms_;
    std::optional<Date> heute_;
    std::unique_ptr<Lauf> lauf_;
};

}  // namespace talvik::natalis
