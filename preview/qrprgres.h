#pragma once
// The progress window of a print run: a small dialog, always on top, with a gauge, a line of text
// and a Cancel button. While the run lasts it is the printer object's client; on each progress
// message it shows the printer object's Progress when that is a multiple of 5.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace talvik {

class TQRPrinter;

// The width a small window needs for the window manager to show its whole caption: the caption in
// a bold face of the application's font, with room for the frame's buttons. Window managers draw
// their own title font; this errs on the wide side.
int WidthForCaption(const QString& caption);

class TQRProgressForm : public QDialog {
public:
    explicit TQRProgressForm(QWidget* parent = nullptr);

    // The printer object served; not owned.
    TQRPrinter* QRPrinter() const { return FQRPrinter; }
    void SetQRPrinter(TQRPrinter* value) { FQRPrinter = value; }

    // Sets the report's UserCancel and asks the printer object to cancel.
    void CancelButtonClick();

    QProgressBar* Gauge = nullptr;
    QLabel* Info = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    // Escape and the window's close button cancel the run like the Cancel button.
    void reject() override;

private:
    void ProgressUpdate();

    TQRPrinter* FQRPrinter = nullptr;
};

// Makes Print show a TQRProgressForm (ProgressFormClass of the printer object).
void InstallProgressForm();

}  // namespace talvik
