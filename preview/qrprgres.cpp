/*
 * Shows a print run's progress in a small dialog that stays on top, and lets the user cancel the
 * run. The constructor places a gauge, a line of text and a Cancel button at fixed positions,
 * widening the dialog when the caption needs it; showEvent centres it on the screen. Progress
 * arrives as a queued message event, and event() reacts by reading the bound printer object's
 * Progress. Cancel, Escape and the close button all end in CancelButtonClick. InstallProgressForm
 * registers a factory that wraps one form in a ProgressWindow for each call.
 */
#include "preview/qrprgres.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "reportstore/customreport.h"
#include "reportstore/qrprinter.h"

namespace talvik {

int WidthForCaption(const QString& caption) {
    QFont font = QApplication::font();
    font.setBold(true);
    // Room for the frame's buttons added to the caption's own advance: a caption 120 pixels wide
    // asks for 230.
    constexpr int kFrameButtons = 110;
    return QFontMetrics(font).horizontalAdvance(caption) + kFrameButtons;
}

TQRProgressForm::TQRProgressForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Printing progress"));
    // As designed, or wider for the whole caption, the controls kept in the middle.
    const int width = std::max(149, WidthForCaption(windowTitle()));
    // Half the extra width shifts the gauge and button so they stay centred; a width of 189 gives
    // dx 20, gauge at x 36 and button at x 56.
    const int dx = (width - 149) / 2;
    setFixedSize(width, 97);
    Gauge = new QProgressBar(this);
    Gauge->setGeometry(16 + dx, 18, 114, 16);
    Gauge->setRange(0, 100);
    Gauge->setValue(0);
    Gauge->setTextVisible(false);
    Info = new QLabel(this);
    // The label spans nearly the whole width, so centred text needs no shift by dx.
    Info->setGeometry(0, 44, width - 4, 13);
    Info->setAlignment(Qt::AlignCenter);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setGeometry(36 + dx, 68, 75, 25);
    connect(CancelButton, &QPushButton::clicked, this, &TQRProgressForm::CancelButtonClick);
}

void TQRProgressForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Falls back to the primary screen when the widget has none; with neither, the position is
    // left as it is.
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
}

bool TQRProgressForm::event(QEvent* e) {
    if (TQRMessageEvent::isQRMessage(e)) {
        // Every QR message is consumed here, but only a progress update acts; the others never
        // reach QDialog.
        if (static_cast<TQRMessageEvent*>(e)->message() == CM_QRPROGRESSUPDATE) ProgressUpdate();
        return true;
    }
    return QDialog::event(e);
}

void TQRProgressForm::ProgressUpdate() {
    if (!FQRPrinter) return;
    const int value = FQRPrinter->Progress();
    // Only multiples of 5 repaint: a progress of 42 is ignored, 45 updates the gauge and the text.
    if (value % 5 != 0) return;
    Gauge->setValue(value);
    const TQRCustomReport* report = FQRPrinter->ParentReport();
    // "40%  Completed": the percentage with "% " and " Completed" run together.
    Info->setText(report && report->UseOptimisticProgress
                      ? QStringLiteral("...")
                      : QString::number(value) + QStringLiteral("% ") + QStringLiteral(" Completed"));
    // Pending events are processed so the new value is painted and a click on Cancel can be
    // handled before the run goes on.
    QCoreApplication::processEvents();
}

void TQRProgressForm::CancelButtonClick() {
    if (!FQRPrinter) return;
    // The report's flag is set before the printer object is asked to cancel.
    if (TQRCustomReport* report = FQRPrinter->ParentReport()) report->UserCancel = true;
    FQRPrinter->Cancel();
}

// Does not call QDialog::reject, so the dialog does not close itself; only Hide takes it away.
void TQRProgressForm::reject() {
    CancelButtonClick();
}

namespace {

class ProgressWindow : public TQRProgressWindow {
public:
    // A window shown while another runs modally (the preview) takes input only as that window's
    // child; without a parent its Cancel button would never be reached.
    explicit ProgressWindow(TQRPrinter* printer) : form_(QApplication::activeModalWidget()) {
        form_.SetQRPrinter(printer);
        form_.show();
    }
    QObject* Window() override { return &form_; }
    void Hide() override { form_.hide(); }

private:
    // Held by value, so the form lives and dies with its ProgressWindow.
    TQRProgressForm form_;
};

}  // namespace

void InstallProgressForm() {
    // The factory returns ownership, so the window lasts as long as the caller keeps it.
    ProgressFormClass = [](TQRPrinter* printer) { return std::make_unique<ProgressWindow>(printer); };
}

}  // namespace talvik
