// The incoming-text pipeline: every chunk from the server, and every status message of our
// own, is decoded once and then logged, checked for login prompts and shown, in that order.

#include "Kelvor.h"
#include "ui_Kelvor.h"

#include "Config.h"
#include "Crypto.h"
#include "QTelnet.h"
#include "QTextConsole.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QSettings>
#include <QTextCodec>
#include <QTextCursor>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// Text that could not be written is kept for the next write up to this size; beyond it, it is
// dropped and the log gets a note where text is missing.
constexpr int MaxPendingLog = 1 << 20;

// Appends the bytes to the file at path, creating it readable and writable by its owner only:
// a session log holds private conversations. Returns 0, or the error number of the failure
// and, in written, how many bytes made it to the file before it.
int appendToFile(const QString &path, const QByteArray &bytes, qint64 *written)
{
    *written = 0;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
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

QString logFailureReason(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Datenträger voll");
    case EFBIG:
        return QStringLiteral("Datei zu groß");
    case EACCES:
    case EPERM:
        return QStringLiteral("keine Schreibberechtigung");
    case EROFS:
        return QStringLiteral("Datenträger schreibgeschützt");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Ordner logs nicht vorhanden");
    case EIO:
        return QStringLiteral("Ein-/Ausgabefehler");
    default:
        return QStringLiteral("Schreibfehler (Fehler %1)").arg(error);
    }
}

const QString &namePrompt()
{
    static const QString text = QStringLiteral("Spieler) ?");
    return text;
}

const QString &passwordPrompt()
{
    static const QString text = QStringLiteral("Password");
    return text;
}

} // namespace

void Kelvor::addText(const char *msg, int count)
{
    // The decoder keeps a character cut by the end of one read until the next read brings
    // the rest. NUL is dropped after decoding, so it can neither cut the chunk short nor
    // glue the halves of a broken sequence into a character.
    QString text = (msg && count > 0) ? decoder->toUnicode(msg, count) : QString();
    text.remove(QChar(0));

    if (logging)
        WriteLog(text);

    autoLogin(text);

    ui->txtConsole->insertAnsiText(text);
    ui->txtConsole->scrollToBottom();
}

void Kelvor::autoLogin(const QString &text)
{
    // Runs inside the group "User"; the values are read afresh for every chunk, so a change
    // in the settings dialog counts from the next chunk on.
    if (Config::number(config, Config::userKey(Config::Autologin)) != 1)
        return;
    if (Config::text(config, Config::userKey(Config::Login)).isEmpty())
        return;
    if (Config::text(config, Config::userKey(Config::Pass)).isEmpty())
        return;

    // The password answers a prompt only after our own name has gone out on this connection,
    // in an earlier chunk or earlier in this one, and only until the player sends a command of
    // their own: "Password" in chat before the login, or after a login by hand, is not a prompt.
    int passwordFrom = 0;
    if (!nameSent) {
        const int at = text.indexOf(namePrompt());
        if (at >= 0) {
            nameSent = true;
            TelnetCommand(Config::text(config, Config::userKey(Config::Login)));
            if (telnet->isConnected()) {
                loginPending = true;
                passwordFrom = at + namePrompt().size();
            }
        }
    }

    if (loginPending && !passwordSent && telnet->isConnected() &&
        text.indexOf(passwordPrompt(), passwordFrom) >= 0) {
        passwordSent = true;
        loginPending = false;
        // Straight to the socket: the password is never logged, shown or kept.
        const QString stored = Config::text(config, Config::userKey(Config::Pass));
        QByteArray bytes = crypto->DecryptBase64(stored).toUtf8();
        telnet->sendData(bytes);
        telnet->sendData(QByteArray(1, '\n'));
        bytes.fill('\0');
    }
}

void Kelvor::moveCursorToEnd()
{
    // A selection the player made stays: our texts go to the end of the document anyway.
    QTextCursor cursor = ui->txtConsole->textCursor();
    if (cursor.hasSelection())
        return;
    cursor.movePosition(QTextCursor::End, QTextCursor::MoveAnchor);
    ui->txtConsole->setTextCursor(cursor);
}

void Kelvor::logChanged(int val)
{
    if (val == Qt::Checked) {
        // The path is fixed now; the file appears with the first write.
        logging = true;
        const QString stamp =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss-zzz"));
        delete logFile;
        logFile = new QFile(QDir::currentPath() + QStringLiteral("/logs/") + stamp + QStringLiteral(".log"));
        logState = LogState();
    } else if (val == Qt::Unchecked) {
        logging = false;
    }
}

void Kelvor::WriteLog(QString text)
{
    // Our own failure message passes addText like any status message; writing it would only
    // fail again.
    if (!logFile || logState.reporting)
        return;

    // Opened per write, so the file can be copied or moved while logging is on. What a failed
    // write could not put into the file stays pending and goes first next time, so the text
    // carries on exactly where it was cut (a short write on a full disk included).
    // UTF-8 whatever the locale says: a C locale would turn umlauts into '?'.
    logState.pending += text.toUtf8();
    if (logState.pending.size() > MaxPendingLog) {
        logState.pending.clear();
        logState.lost = true;
    }
    QByteArray out;
    if (logState.lost) {
        if (logState.midLine)
            out += '\n';
        out += "<Kelvor> Hier fehlt Text: das Log konnte nicht geschrieben werden\n";
    }
    out += logState.pending;

    qint64 written = 0;
    const int error = appendToFile(logFile->fileName(), out, &written);
    if (written > 0)
        logState.midLine = out.at(int(written) - 1) != '\n';
    if (error == 0) {
        logState.pending.clear();
        logState.lost = false;
        logState.failing = false;
        return;
    }
    // Whatever part of the note made it stays in the file; the rest of the text waits.
    const qint64 noteSize = out.size() - logState.pending.size();
    if (written >= noteSize) {
        logState.lost = false;
        logState.pending.remove(0, int(written - noteSize));
    }
    reportLogFailure(error);
}

void Kelvor::reportLogFailure(int error)
{
    // Once per episode: the next successful write ends it.
    if (logState.failing)
        return;
    logState.failing = true;
    logState.reporting = true;
    setStatusText(tr("\n<Kelvor> Log kann nicht geschrieben werden: %1").arg(logFailureReason(error)), true);
    logState.reporting = false;
}
