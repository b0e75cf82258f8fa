#pragma once
// What the preview remembers between runs of the program that shows it: the window's place and
// size, and the report files opened last. Kept in the program's own settings (Foliant's, in the
// XDG configuration folder), never in the suite's; a program that names no settings (the tests,
// another program showing a report) keeps nothing.

#include <QString>
#include <QStringList>

class QSettings;
class QWidget;

namespace talvik {

// The settings the preview keeps its memory in; none (the default) keeps nothing. Not owned.
extern QSettings* PreviewSettings;

// The report files opened last, the newest first.
QStringList RecentReportFiles();
// Puts a report file that was opened at the front of the recent files (as an absolute path, once).
void RememberReportFile(const QString& name);

// Gives the window the place and size it had when it was last closed; false when none is known.
bool RestoreWindowPlace(QWidget& window);
void RememberWindowPlace(const QWidget& window);

}  // namespace talvik
