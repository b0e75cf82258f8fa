/*
 * Records, per spool folder, which greetings went out, keyed by day number, LftNr and further
 * person. The constructor locks a file beside the journal and reads the journal into alt_ and the
 * key set. gesendet asks the set, eintragen adds to it and to neu_, and sichern writes the recent
 * old lines plus neu_ as a new file. The lock lasts until destruction, so one run's checks and
 * write are not interleaved with another's.
 */
#include "birthday/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

#include "platform/core/error.h"

namespace talvik::natalis {

namespace {

[[noreturn]] void fehler(const QString& pfad, const QString& was) {
    throw Error(Error::Kind::Io, ("Sendejournal " + pfad + ": " + was).toStdString());
}

int tagNummer(Date d) {
    // Counts days since 1 January 1970; for example, 2 January 1970 gives 1.
    return int(std::chrono::sys_days(d).time_since_epoch().count());
}

// The journal's own separators never appear inside a field.
QString feld(QString s) {
    // Used both when checking and when writing keys, so a Name with a tab or line break matches
    // the key read back from the file.
    return s.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

}  // namespace

QString GrussJournal::pfadFuer(const QString& spoolOrdner) {
    return QDir(spoolOrdner).filePath(QStringLiteral(".natalis-gesendet"));
}

GrussJournal::GrussJournal(QString pfad) : pfad_(std::move(pfad)) {
    const QByteArray sperrPfad = QFile::encodeName(pfad_ + QStringLiteral(".lock"));
    sperre_ = ::open(sperrPfad.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (sperre_ < 0)
        fehler(pfad_,
               QStringLiteral("keine Sperre möglich (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // Everyone who writes into the spool folder (its group) shares the lock and the journal.
    (void)::fchmod(sperre_, 0664);
    // A record lock: it also holds between computers on a network folder, and ends with the process.
    struct flock fl {};
    // The zeroed start and length cover the whole file, and F_SETLKW waits rather than failing
    // while another run holds the lock.
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    while (::fcntl(sperre_, F_SETLKW, &fl) != 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(sperre_);
        fehler(pfad_,
               QStringLiteral("keine Sperre möglich (%1)").arg(QString::fromLocal8Bit(std::strerror(err))));
    }
    QFile datei(pfad_);
    if (datei.exists()) {
        if (!datei.open(QIODevice::ReadOnly)) {
            ::close(sperre_);
            fehler(pfad_, datei.errorString());
        }
        alt_ = datei.readAll();
    }
    for (const QByteArray& zeile : alt_.split('\n')) {
        const QList<QByteArray> f = zeile.split('\t');
        // Short lines are skipped, such as the empty piece after the final line break; the number
        // field is not read back.
        if (f.size() < 3) continue;
        const QDate tag = QDate::fromString(QString::fromLatin1(f[0]), Qt::ISODate);
        bool ok = false;
        const int32_t lftNr = f[1].toInt(&ok);
        if (!tag.isValid() || !ok) continue;
        gesendet_.insert({tagNummer(alsDatum(tag)), lftNr, QString::fromUtf8(f[2])});
    }
}

GrussJournal::~GrussJournal() {
    if (sperre_ >= 0) ::close(sperre_);
}

bool GrussJournal::gesendet(Date tag, const Person& person) const {
    return gesendet_.count({tagNummer(tag), person.lftNr, feld(person.weitere)}) > 0;
}

void GrussJournal::eintragen(Date tag, const Person& person, const QString& nummer) {
    const QString weitere = feld(person.weitere);
    gesendet_.insert({tagNummer(tag), person.lftNr, weitere});
    const QDate d(int(tag.year()), int(unsigned(tag.month())), int(unsigned(tag.day())));
    neu_ += (d.toString(Qt::ISODate) + QLatin1Char('\t') + QString::number(person.lftNr) + QLatin1Char('\t') +
             weitere + QLatin1Char('\t') + feld(nummer) + QLatin1Char('\n'))
                .toUtf8();
}

void GrussJournal::sichern(Date heute) {
    if (neu_.isEmpty()) return;
    // Example: heute 31 March 2024 gives a limit of 29 February 2024. Earlier lines, and lines
    // that do not start with a date, are dropped.
    const QDate grenze =
        QDate(int(heute.year()), int(unsigned(heute.month())), int(unsigned(heute.day()))).addDays(-31);
    QByteArray inhalt;
    for (const QByteArray& zeile : alt_.split('\n')) {
        const QDate tag = QDate::fromString(QString::fromLatin1(zeile.left(10)), Qt::ISODate);
        if (tag.isValid() && tag >= grenze) inhalt += zeile + '\n';
    }
    inhalt += neu_;
    QSaveFile datei(pfad_);
    // QSaveFile writes aside, so a throw before commit leaves the old journal in place.
    if (!datei.open(QIODevice::WriteOnly) || datei.write(inhalt) != inhalt.size())
        fehler(pfad_, datei.errorString());
    datei.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                         QFile::ReadOther);
    if (!datei.commit()) fehler(pfad_, datei.errorString());
    alt_ = inhalt;
    neu_.clear();
}

}  // namespace talvik::natalis
