// The preview window's Save and Load commands, and what they need of files and dialogs.

#include "preview/qrfilecommands.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpression>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>
#include <cerrno>

#include "preview/previewsettings.h"
#include "preview/qrexport.h"
#include "preview/qrprev.h"
#include "reportstore/qrprinter.h"

namespace talvik {

bool FileIsLocked(const QString& name) {
    const QByteArray path = QFile::encodeName(name);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) return errno != ENOENT && errno != ENOTDIR;
    // Nothing but a regular file can be replaced by a saved report; a file without any write
    // permission is read-only also for a user whom permissions do not stop (root).
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) return true;
    const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return true;
    bool locked = false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &probe) != 0) {
        locked = true;
    } else {
        probe.l_type = F_UNLCK;
        ::fcntl(fd, F_OFD_SETLK, &probe);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            locked = true;
        else
            ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return locked;
}

QStringList QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& name = parts[i];
        const QString& pattern = parts[i + 1];
        const QString bracketed = QLatin1Char('(') + pattern + QLatin1Char(')');
        filters << (name.endsWith(bracketed) ? name : name + QLatin1Char(' ') + bracketed);
    }
    return filters;
}

QString ResolveTypedName(const QString& name, const QString& defaultExtension) {
    const QFileInfo typed(name);
    if (typed.exists() || name.isEmpty() || !typed.suffix().isEmpty() ||
        typed.fileName().endsWith(QLatin1Char('.')))
        return name;
    const QString stem = typed.fileName() + QLatin1Char('.');
    const QDir dir = typed.dir();
    if (dir.exists(stem + defaultExtension)) return dir.filePath(stem + defaultExtension);
    // Only the extension is matched without regard to case; the name is as typed.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries)
        if (entry.size() == stem.size() + defaultExtension.size() && entry.startsWith(stem) &&
            QStringView(entry).mid(stem.size()).compare(defaultExtension, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return name;
}

TQROpenDialog::TQROpenDialog(QWidget* parent, const QString& title, const QString& filter,
                             const QString& defaultExtension)
    : QFileDialog(parent, title), defaultExtension_(defaultExtension) {
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFile);
    setNameFilters(QtNameFilters(filter));
    const QStringList recent = RecentReportFiles();
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (recent.isEmpty() || !grid) return;
    setDirectory(QFileInfo(recent.first()).absolutePath());
    QStringList folders;
    for (const QString& file : recent)
        if (!folders.contains(QFileInfo(file).absolutePath())) folders << QFileInfo(file).absolutePath();
    setHistory(folders);
    RecentFiles = new QComboBox(this);
    RecentFiles->setObjectName(QStringLiteral("recentFiles"));
    RecentFiles->addItem(QString());
    for (const QString& file : recent) RecentFiles->addItem(QDir::toNativeSeparators(file), file);
    auto* label = new QLabel(QStringLiteral("Recent files:"), this);
    label->setBuddy(RecentFiles);
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0);
    grid->addWidget(RecentFiles, row, 1, 1, grid->columnCount() - 1);
    connect(RecentFiles, &QComboBox::activated, this, [this](int index) {
        const QString file = RecentFiles->itemData(index).toString();
        if (file.isEmpty()) return;
        setDirectory(QFileInfo(file).absolutePath());
        selectFile(file);
        if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(QFileInfo(file).fileName());
    });
}

QString DroppedReportFile(const QMimeData* data) {
    if (!data || data->urls().size() != 1 || !data->urls().first().isLocalFile()) return QString();
    const QString file = data->urls().first().toLocalFile();
    return QFileInfo(file).suffix().compare(QStringLiteral("qrp"), Qt::CaseInsensitive) == 0 ? file
                                                                                             : QString();
}

void TQROpenDialog::accept() {
    const QStringList files = selectedFiles();
    if (files.size() == 1) {
        const QString resolved = ResolveTypedName(files.first(), defaultExtension_);
        // The dialog takes the name from its line edit, which selectFile() leaves alone while
        // the user is typing in it.
        if (resolved != files.first()) {
            selectFile(resolved);
            if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(resolved);
        }
    }
    QFileDialog::accept();
}

namespace {

const QString kSaveTitle = QStringLiteral("Save report");

QString FileExtension(const QString& name) {
    const QString base = QFileInfo(name).fileName();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : base.mid(dot).toUpper();
}

QString WithoutLeadingDot(QString s) {
    if (s.startsWith(QLatin1Char('.'))) s.remove(0, 1);
    return s;
}

}  // namespace

bool TQRStandardPreview::ExecFileDialog(QFileDialog& dialog) {
    if (RunFileDialog) return RunFileDialog(dialog);
    return dialog.exec() == QDialog::Accepted;
}

void TQRStandardPreview::SaveClick() {
    if (!Finished()) return;
    const QString E = SaveTypeExtension(PreviewReport ? PreviewReport->PreviewDefaultSaveType : stPDF);
    const TQRExportFilterLibrary& library = QRExportFilterLibrary();
    // The dialog's entries and the extension each gives a name typed without one: the default
    // type, the report file, then the registered filters. A filter for the default type is listed
    // once, in the first entry, under its own name.
    struct Entry {
        QString filter;
        QString extension;
    };
    // The registry's filter string holds the report file's pair, then one per registered filter.
    const QStringList pairs = library.GetSaveDialogFilterString().split(QLatin1Char('|'));
    const auto pair = [&pairs](size_t i) {
        return pairs.value(qsizetype(2 * i)) + QLatin1Char('|') + pairs.value(qsizetype(2 * i + 1));
    };
    std::vector<Entry> entries{{E + QStringLiteral("|*") + E, E}, {pair(0), QStringLiteral("QRP")}};
    for (size_t i = 0; i < library.Filters().size(); ++i) {
        const QString& extension = library.Filters()[i].Extension;
        if (QLatin1Char('.') + extension.toUpper() == E.toUpper())
            entries[0].filter = pair(i + 1);
        else
            entries.push_back({pair(i + 1), extension});
    }
    QStringList nameFilters;
    for (const Entry& entry : entries) nameFilters << QtNameFilters(entry.filter);
    QFileDialog dialog(this, kSaveTitle);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog sees the name before the command adds its extension; the command asks itself.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(nameFilters);
    // Beside the report shown and under its name, with the default type's extension (which the
    // dialog changes with the type chosen); a report of unknown origin gets the default type's
    // pattern.
    if (!PreviewFileName.isEmpty()) {
        const QFileInfo shown(PreviewFileName);
        dialog.setDirectory(shown.absolutePath());
        dialog.selectFile(shown.completeBaseName() + E);
    } else {
        dialog.selectFile(QLatin1Char('*') + E);
    }
    if (!ExecFileDialog(dialog) || dialog.selectedFiles().isEmpty()) return;
    QString N = dialog.selectedFiles().first();
    const qsizetype entry = nameFilters.indexOf(dialog.selectedNameFilter());
    const QString lockedMessage = QStringLiteral("The file is read-only or in use - save abandoned.");
    if (N.isEmpty() || FileIsLocked(N)) {
        if (!N.isEmpty()) ShowError(kSaveTitle, lockedMessage);
        return;
    }
    QString X = FileExtension(N);
    if (X.isEmpty()) {
        X = entry >= 0 ? entries[size_t(entry)].extension : E;
        X = WithoutLeadingDot(X);
        N += QLatin1Char('.') + X;
        // The name with its extension is a file of its own, and may be one that must be kept.
        if (FileIsLocked(N)) {
            ShowError(kSaveTitle, lockedMessage);
            return;
        }
    }
    X = WithoutLeadingDot(X);
    // Saving the shown report over its own file is what the user means; any other existing file
    // may be one a mistyped name hits, and is replaced only when the user says so.
    const QFileInfo target(N);
    if (target.exists() && target.canonicalFilePath() != QFileInfo(PreviewFileName).canonicalFilePath() &&
        !ConfirmReplace(N))
        return;
    const std::string path = QFile::encodeName(N).toStdString();
    try {
        if (X.compare(QStringLiteral("QRP"), Qt::CaseInsensitive) == 0) {
            FQRPrinter->Save(path);
            return;
        }
        const TQRExportFilterLibraryEntry* filter = library.GetFilterByExtension(X);
        if (!filter) {
            ShowError(kSaveTitle, QStringLiteral("No export filter for .%1 files - nothing saved.").arg(X));
            return;
        }
        filter->ExportFilterClass()->ExportReport(*FQRPrinter, path);
    } catch (const std::exception& e) {
        ShowError(kSaveTitle, QString::fromUtf8(e.what()));
    }
}

void TQRStandardPreview::LoadClick() {
    if (!FQRPrinter || Busy()) return;
    TQROpenDialog dialog(this, QStringLiteral("Load report"), QStringLiteral("QRP report file (*.QRP)|*.QRP"),
                         QStringLiteral("QRP"));
    if (!ExecFileDialog(dialog) || dialog.selectedFiles().isEmpty()) return;
    LoadFile(ResolveTypedName(dialog.selectedFiles().first(), QStringLiteral("QRP")));
}

void TQRStandardPreview::LoadFile(const QString& name) {
    if (!FQRPrinter || Busy()) return;
    if (!QFileInfo(name).isFile()) {
        ShowError(QStringLiteral("Load report"), QStringLiteral("File does not exist"));
        return;
    }
    ClearSearchResults();
    ResetPrintRange();
    try {
        FQRPrinter->Load(QFile::encodeName(name).toStdString());
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("Load report"), QString::fromUtf8(e.what()));
        // The printer object holds no pages now. The window stays open with nothing to page
        // through, print or save, and ready for another report; the old page is no longer shown.
        PreviewTitle.clear();
        PreviewFileName.clear();
        UpdateCaption();
        SetThumbRows(0);
        QRPreview->PreviewImage()->SetPageNumber(1);
        for (QToolButton* b : {PrintSetup, Print, SaveReport, FindButton, copybutton, SpeedButton1,
                               GotoPageButton, FirstPage, nextPage, PreviousPage, LastPage})
            b->setEnabled(false);
        LoadReport->setEnabled(true);
        UpdateInfo();
        return;
    }
    PreviewTitle = name;
    PreviewFileName = name;
    UpdateCaption();
    RememberReportFile(name);
    QRPreview->SetPageNumber(1);
    // Page 1 of the new report even when page 1 was shown already.
    QRPreview->PreviewImage()->SetPageNumber(1);
    FReportOrientation = FQRPrinter->Orientation();
    if (PreviewReport) {
        PreviewReport->Page().SetPaperSize(FQRPrinter->PaperSize());
        PreviewReport->Page().SetOrientation(FQRPrinter->Orientation());
    }
    QRPreview->UpdateZoom();
    ResizeThumb();
    QRPreviewPageAvailable(this, 1);
    ThumbGrid->setCurrentCell(0, 0);
    ReportFileLoaded = true;
}

}  // namespace talvik
