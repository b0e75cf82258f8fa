#pragma once
// The file side of the preview window's Save and Load commands (the commands themselves are the
// window's SaveClick and LoadClick, defined in qrfilecommands.cpp): the check that refuses to save
// over a file in use, the translation of the report pack's filter strings into Qt's, and the open
// dialog that finds a typed name whatever the letter case of its extension.

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QMimeData;

namespace talvik {

// False when no file of that name exists. True when it cannot be opened for reading and writing
// (the file is read-only: no write permission for anyone, or none for this user), when it is no
// regular file, or when another process holds a lock on it: a record lock (fcntl, also an open
// file description lock) or a whole-file lock (flock). The probe takes no lock that outlives it.
bool FileIsLocked(const QString& name);

// "Name|*.EXT|Name2|*.E2" as the report pack writes dialog filters, in Qt's form: one entry per
// pair, "Name (*.EXT)", or the name alone when it already ends with its pattern in brackets.
QStringList QtNameFilters(const QString& filter);

// The file a typed name means: the name itself when it exists; otherwise, for a name without an
// extension, the existing file of that name plus "." and defaultExtension in any letter case (the
// exact case first). Linux names are case-sensitive, but the suite's users type names as they
// did on Windows. The name itself when nothing matches.
QString ResolveTypedName(const QString& name, const QString& defaultExtension);

// An open dialog for an existing file that accepts a typed name through ResolveTypedName. Qt's
// own dialog, so that the typed name reaches it. Where the program keeps recent report files, it
// opens in the folder of the newest, offers them under "Recent files" (a choice fills in the
// name) and their folders in its history.
class TQROpenDialog : public QFileDialog {
public:
    TQROpenDialog(QWidget* parent, const QString& title, const QString& filter,
                  const QString& defaultExtension);
    void accept() override;

    QComboBox* RecentFiles = nullptr;  // none without recent files

private:
    QString defaultExtension_;
};

// The report file a drag carries: one local file with the extension .qrp in any letter case;
// empty for anything else.
QString DroppedReportFile(const QMimeData* data);

}  // namespace talvik
