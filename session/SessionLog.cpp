#include "session/SessionLog.h"

#include "session/WriteFailure.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

const char SessionLog::Note[] = "<Kelvor> Hier fehlt Text: das Log konnte nicht geschrieben werden\n";

namespace
{

// Appends the bytes to the file at path, creating it readable and writable by its owner only
// (a session log holds private conversations) and refusing a symbolic link in its place (a
// link would send the conversation wherever it points). Returns 0, or the error number of
// the failure and, in written, how many bytes made it to the file before it.
int appendToFile(const QString &path, const QByteArray &bytes, qint64 *written)
{
    *written = 0;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    int error = 0;
    while (*written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + *written, size_t(bytes.size() - *written));
        if (n > 0)
            *written += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else {
            error = n < 0 ? errno : EIO;
            break;
        }
    }
    ::close(fd);
    return error;
}

} // namespace

void SessionLog::start(const QString &newPath)
{
    // What the old file still owes goes there first; what cannot go there leads the new file.
    if (!path.isEmpty() && (!pending.isEmpty() || lost))
        flush();
    path = newPath;
    on = true;
    failing = false;
    midLine = false;
}

int SessionLog::write(const QString &text)
{
    // UTF-8 whatever the locale says: a C locale would turn umlauts into '?'.
    pending += text.toUtf8();
    if (pending.size() > MaxPending) {
        pending.clear();
        lost = true;
    }
    const int error = flush();
    if (error == 0) {
        failing = false;
        return 0;
    }
    // Once per episode: the next successful write ends it.
    if (failing)
        return 0;
    failing = true;
    return error;
}

int SessionLog::flush()
{
    QByteArray out;
    if (lost) {
        if (midLine)
            out += '\n';
        out += Note;
    }
    const int noteSize = out.size();
    out += pending;
    if (out.isEmpty())
        return 0;

    qint64 written = 0;
    const int error = appendToFile(path, out, &written);
    if (written > 0)
        midLine = out.at(int(written) - 1) != '\n';
    if (error == 0) {
        pending.clear();
        lost = false;
        return 0;
    }
    // Whatever part of the note made it stays in the file; the rest of the text waits.
    if (written >= noteSize) {
        lost = false;
        pending.remove(0, int(written - noteSize));
    }
    return error;
}

QString SessionLog::reason(int error)
{
    // Words of the log's own: its folder is logs/, a link in its place is refused (ELOOP), and a
    // failing disk is named; any other error is told with its number.
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Ordner logs nicht vorhanden");
    case ELOOP:
        return QStringLiteral("die Log-Datei ist ein Verweis");
    case EIO:
        return QStringLiteral("Ein-/Ausgabefehler");
    default:
        return WriteFailure::reason(error, QStringLiteral("Schreibfehler (Fehler %1)").arg(error));
    }
}
