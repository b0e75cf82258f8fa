// Foliant: shows one saved report file in the print preview, then ends.
//
// The main window takes the file from the first argument or from its open dialog, the handler
// loads it into a printer object, the standard preview window shows it modally; closing the
// preview ends the program. An error of loading or previewing is shown in a message box and the
// program ends with status 1.

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QSettings>
#include <cstdio>
#include <cstring>

#include "preview/previewsettings.h"
#include "preview/qrexport.h"
#include "preview/qrpreview.h"
#include "viewer/unit1.h"

int main(int argc, char** argv) {
    // Only the first argument counts: it names the report, whatever follows it.
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts(
            "usage: foliant [REPORT.qrp]\n"
            "Shows a saved report file in the print preview. Without a file, or with a name\n"
            "that is no existing file, the main window offers an open dialog.");
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("foliant"));
    // No display name: Qt would append it to every window title, and the titles are the
    // program's own.
    QApplication::setDesktopFileName(QStringLiteral("foliant"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("foliant"), QIcon(QStringLiteral(":/viewer/foliant.svg"))));
    talvik::InstallStandardPreview();
    talvik::RegisterStandardExportFilters();
    // Foliant's own memory (window place, recent files), in $XDG_CONFIG_HOME/Foliant/foliant.conf;
    // the suite's settings are the business of the suite's programs.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Foliant"),
                       QStringLiteral("foliant"));
    talvik::PreviewSettings = &settings;

    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();
    talvik::TForm1 Form1(arguments);
    Form1.show();
    app.exec();
    if (!Form1.FatalError().isEmpty()) {
        QMessageBox::critical(nullptr, QStringLiteral("Schnellbetrachter für gespeicherte QRP Dateien"),
                              Form1.FatalError());
        std::fprintf(stderr, "foliant: %s\n", Form1.FatalError().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
