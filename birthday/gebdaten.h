#pragma once
// The birthday window: the list of coming birthdays, which closes itself after the display time.
//
// init reads the settings and finds the data; fuellen reads the two tables into the sorted list,
// sizes the window to it and starts the close timer; the menu opens the settings dialog (then
// refills and stops the timer), prints the list, runs the greeting pass, or ends the program.

#include <QMainWindow>
#include <QString>
#include <memory>
#include <optional>

#include "birthday/natalisdaten.h"

class QAction;
class QListWidget;
class QTimer;

namespace talvik::natalis {

class TGebDat : public QMainWindow {
    Q_OBJECT
public:
    // `sms`: the program was started with the argument "SMS". `heute`: stands in for today's date.
    TGebDat(bool sms, std::optional<Date> heute, QWidget* parent = nullptr);
    ~TGebDat() override;

    // Reads the settings and finds the data directory; sets oeffnen. Throws talvik::Error when a
    // setting cannot be read. `programmOrdner` is the folder of the program file.
    void init(const QString& programmOrdner);
    // Fills the list from the tables, sizes the window, runs the greeting pass when the program was
    // started with "SMS" and someone was found, and starts the close timer. Throws talvik::Error
    // when the tables cannot be read or a greeting cannot be handed over.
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
    QStringList gesucht;  // the folders init looked in

    QListWidget* ListBox1;
    QTimer* Timer1;
    QAction* Einstellung1;
    QAction* Drucken1;
    QAction* SMS1;
    QAction* Ende1;

    // Opens the settings dialog modally; tests replace it.
    std::function<void(const Einstellungen&, QWidget*)> zeigeEinstellungen;

private:
    Date heute() const;
    // The greeting pass; shows a non-modal notice of what was handed over.
    void grussPassMitHinweis();
    void zeigeFehler(const QString& text);
    // Sizes the window so that the list gets this height and the window's width.
    void setzeListenHoehe(int hoehe);

    bool sms_;
    std::optional<Date> heute_;
    Einstellungen einstellungen_;
    std::unique_ptr<GebDatenbank> daten_;
};

}  // namespace talvik::natalis
