/*
 * Writes greetings as message files into the SMS gateway's spool folder and turns phone numbers
 * into the form they need. inSpoolLegen checks the folder and writes the text from spoolNachricht
 * into a hidden temporary file. It makes the file readable and synced, and only then gives it a
 * random visible name through link, or through rename where hard links are refused, so a message
 * appears under its final name only when it is complete. internationaleNummer reduces a number as
 * typed to digits with the country code, or gives nothing. Each failure throws an Io Error that
 * names the folder and the system's reason.
 */
#include "birthday/smsspool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "platform/core/error.h"

namespace talvik::natalis {

namespace {

[[noreturn]] void fehler(const std::string& ordner, const char* was, int err) {
    throw Error(Error::Kind::Io,
                "SMS-Ausgangsordner " + ordner + ": " + was + " (" + std::strerror(err) + ")");
}

// A name no other message in the folder has; link() refuses to replace one that exists.
std::string zufallsName() {
    // Seeded once per process; later calls continue the same sequence.
    static std::mt19937_64 zufall{std::random_device{}()};
    static constexpr char zeichen[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = "natalis-";
    // sizeof minus one leaves out the terminating null, so each of the 12 picks is one of the 62
    // letters and digits.
    for (int i = 0; i < 12; ++i) name += zeichen[zufall() % (sizeof zeichen - 1)];
    return name;
}

}  // namespace

// Example with landesvorwahl "49": "0171 / 123-4567" loses its separators to "01711234567", then
// its single leading zero gives way to the code, giving "491711234567"; "+49 171…" and "0049 171…"
// only lose the prefix.
std::optional<QString> internationaleNummer(const QString& nummer, const QString& landesvorwahl) {
    QString n;
    for (const QChar c : nummer) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('/') || c == QLatin1Char('-') ||
            c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('[') ||
            c == QLatin1Char(']') || c == QLatin1Char('\t'))
            continue;
        n += c;
    }
    if (n.startsWith(QLatin1Char('+'))) {
        n.remove(0, 1);
    } else if (n.startsWith(QLatin1String("00"))) {
        n.remove(0, 2);
    } else if (n.startsWith(QLatin1Char('0'))) {
        n = landesvorwahl + n.mid(1);
    }
    // Fewer than 7 digits, or any remaining non-digit such as a letter or an inner '+', gives
    // nothing.
    if (n.size() < 7) return std::nullopt;
    for (const QChar c : n) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    }
    return n;
}

QByteArray spoolNachricht(const QString& nummer, const QString& text) {
    // The gateway sends everything after the empty line, a final line break included.
    return "To: " + nummer.toUtf8() + "\nAlphabet: UTF-8\n\n" + text.toUtf8();
}

void pruefeSpoolOrdner(const QString& ordner) {
    const std::string dir = ordner.toStdString();
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0)
        fehler(dir, errno == ENOENT ? "nicht gefunden" : "nicht erreichbar", errno);
    // stat follows symbolic links, so a link that points to a folder is accepted.
    if (!S_ISDIR(st.st_mode)) fehler(dir, "ist kein Ordner", ENOTDIR);
}

QString inSpoolLegen(const QString& ordner, const QString& nummer, const QString& text) {
    pruefeSpoolOrdner(ordner);
    const std::string dir = ordner.toStdString();

    // The temporary file sits in the spool folder itself, so link and rename stay on one file
    // system; its leading dot separates it from the "natalis-" names.
    std::string temp = dir + "/.natalis-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) fehler(dir, "nicht beschreibbar", errno);
    // errno is saved first because close and unlink may overwrite it before the error is built.
    const auto aufgeben = [&](const char* was) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        fehler(dir, was, err);
    };
    const QByteArray bytes = spoolNachricht(nummer, text);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // An interrupted write is retried, and a short write continues from done until every byte
        // is out.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) aufgeben("Nachricht kann nicht geschrieben werden");
        done += n;
    }
    // mkstemp makes the file private; the gateway runs as a user of its own and must read it.
    if (::fchmod(fd, 0644) != 0) aufgeben("Rechte können nicht gesetzt werden");
    // The data reaches the disk before the file gets a name the gateway would pick up.
    if (::fsync(fd) != 0) aufgeben("Nachricht kann nicht gesichert werden");
    // aufgeben is not used here because it would close fd a second time.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        fehler(dir, "Nachricht kann nicht geschrieben werden", err);
    }
    for (;;) {
        const std::string ziel = dir + "/" + zufallsName();
        // link fails with EEXIST when the name is taken, which the loop answers with a new name;
        // on success only the temporary name is removed.
        if (::link(temp.c_str(), ziel.c_str()) == 0) {
            ::unlink(temp.c_str());
            return QString::fromStdString(ziel);
        }
        if (errno == EPERM || errno == EOPNOTSUPP) {
            // A file system without hard links: a rename under a name nobody has taken yet.
            struct stat vorhanden {};
            // rename would replace an existing message, so a name that is already present is
            // skipped first.
            if (::lstat(ziel.c_str(), &vorhanden) == 0) continue;
            if (::rename(temp.c_str(), ziel.c_str()) == 0) return QString::fromStdString(ziel);
        }
        // Only a name collision loops again; any other failure removes the temporary file and
        // throws.
        if (errno != EEXIST) {
            const int err = errno;
            ::unlink(temp.c_str());
            fehler(dir, "Nachricht kann nicht abgelegt werden", err);
        }
    }
}

}  // namespace talvik::natalis
