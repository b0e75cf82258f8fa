#pragma once
// Foliant's main window. Data flow: command line or open dialog → file name → view sequence
// (TQRPHandler loads the file into a printer object → the modal standard preview shows it) →
// handler freed → window closed → program ends. An error of loading or previewing is kept in
// FatalError for the program's top to report.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QFrame;
class QPushButton;

namespace talvik {

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // arguments: the program's command line without the program name.
    explicit TForm1(QStringList arguments, QWidget* parent = nullptr);

    void FormShow();
    void Button1Click();
    // Views one report file, then frees everything and closes the window, also after an error.
    void ViewReport(const QString& fileName);

    // The open dialog; replaceable for tests. Returns the chosen file, or an empty text when the
    // user cancels.
    std::function<QString(QWidget* parent)> OpenDialog1;

    // The text of the error that ended a view sequence; empty when there was none.
    const QString& FatalError() const { return fatalError_; }
    // Whether a view sequence has run (the program ends with it).
    bool Viewed() const { return viewed_; }

    QFrame* Panel1 = nullptr;
    QPushButton* Button1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QStringList arguments_;
    QString fatalError_;
    bool shown_ = false;
    bool viewed_ = false;
};

// The default open dialog: one filter entry, default extension "QRP".
QString RunOpenDialog(QWidget* parent);

}  // namespace talvik
