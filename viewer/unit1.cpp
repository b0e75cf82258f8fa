/*
 * Main-window behaviour for the viewer: the constructor builds a fixed-size window with one
 * button, and the first show queues FormShow, which views the first argument if it names an
 * existing file. The button asks OpenDialog1 for a file and views it. ViewReport runs the whole
 * sequence: load through a handler, copy the orientation, show the modal preview, store any error
 * in fatalError_, then free the handler and close the window.
 */
#include "viewer/unit1.h"

#include <QFileInfo>
#include <QFrame>
#include <QPushButton>
#include <QTimer>
#include <exception>
#include <memory>

#include "preview/previewsettings.h"
#include "preview/qrfilecommands.h"
#include "preview/qrprev.h"
#include "viewer/qrphandler.h"

namespace talvik {

TForm1::TForm1(QStringList arguments, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      arguments_(std::move(arguments)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Talviks QRP Viewer"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(317, 56);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setGeometry(0, 0, 317, 57);

    Button1 = new QPushButton(QStringLiteral("Report laden"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(24, 7, 257, 34);
    QFont buttonFont(QStringLiteral("Tahoma"));
    buttonFont.setPixelSize(16);
    buttonFont.setBold(true);
    Button1->setFont(buttonFont);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    // Tests may replace this; an empty function counts as a cancel in Button1Click.
    OpenDialog1 = RunOpenDialog;
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later show events, such as a restore after minimizing, must not start a second view.
    if (shown_) return;
    shown_ = true;
    // Once the window is on screen, before the user can reach its button.
    QTimer::singleShot(0, this, &TForm1::FormShow);
}

void TForm1::FormShow() {
    if (arguments_.isEmpty()) return;
    const QString first = arguments_.first();
    // A name that is no file leaves the window open, so the user can pick a file from the dialog.
    if (QFileInfo(first).isFile()) ViewReport(first);
}

void TForm1::Button1Click() {
    const QString fileName = OpenDialog1 ? OpenDialog1(this) : QString();
    if (fileName.isEmpty()) return;
    ViewReport(fileName);
}

void TForm1::ViewReport(const QString& fileName) {
    viewed_ = true;
    auto handler = std::make_unique<TQRPHandler>();
    try {
        handler->SetFilename(fileName);
        // The report's page takes its orientation from the loaded file before the preview opens.
        handler->Report()->Page().SetOrientation(handler->QRPrinter()->Orientation());
        PreviewFileName = fileName;
        RememberReportFile(fileName);
        handler->QRPrinter()->PreviewModal();
    } catch (const std::exception& e) {
        fatalError_ = QString::fromUtf8(e.what());
        // An empty what() is replaced so that FatalError stays non-empty and main still returns 1.
        if (fatalError_.isEmpty()) fatalError_ = QStringLiteral("Unbekannter Fehler");
    } catch (...) {
        fatalError_ = QStringLiteral("Unbekannter Fehler");
    }
    // The handler is freed explicitly before close(), so the printer and report go first even
    // after an error.
    handler.reset();
    close();
}

QString RunOpenDialog(QWidget* parent) {
    // A name typed without its extension finds NAME.qrp as well as NAME.QRP.
    TQROpenDialog dialog(parent, QString(), QStringLiteral("QRP Report|*.qrp"), QStringLiteral("QRP"));
    // Cancelling gives an empty text, which Button1Click treats as nothing to do.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

}  // namespace talvik
