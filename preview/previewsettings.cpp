/*
 * Keeps the preview's recent report files and window geometry in the QSettings that
 * PreviewSettings points to. Every function does nothing, or returns empty or false, while that
 * pointer is null.
 */
#include "preview/previewsettings.h"

#include <QFileInfo>
#include <QSettings>
#include <QWidget>

namespace talvik {

QSettings* PreviewSettings = nullptr;

namespace {

const QString kRecentFiles = QStringLiteral("preview/recentFiles");
const QString kWindowPlace = QStringLiteral("preview/geometry");
constexpr int kRecentFileCount = 10;

}  // namespace

QStringList RecentReportFiles() {
    return PreviewSettings ? PreviewSettings->value(kRecentFiles).toStringList() : QStringList();
}

void RememberReportFile(const QString& name) {
    if (!PreviewSettings || name.isEmpty()) return;
    const QString path = QFileInfo(name).absoluteFilePath();
    QStringList files = RecentReportFiles();
    // removeAll followed by prepend keeps each path once and moves it to the front; the list is
    // then cut to ten entries.
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kRecentFileCount) files.removeLast();
    PreviewSettings->setValue(kRecentFiles, files);
    // sync writes the change to storage now rather than when the QSettings object is destroyed.
    PreviewSettings->sync();
}

bool RestoreWindowPlace(QWidget& window) {
    if (!PreviewSettings) return false;
    const QByteArray place = PreviewSettings->value(kWindowPlace).toByteArray();
    return !place.isEmpty() && window.restoreGeometry(place);
}

void RememberWindowPlace(const QWidget& window) {
    if (!PreviewSettings) return;
    PreviewSettings->setValue(kWindowPlace, window.saveGeometry());
    PreviewSettings->sync();
}

}  // namespace talvik
