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
#include <QTextStream>

namespace
{

// Far beyond any real document height; the scroll bar clamps it to its maximum.
constexpr int ScrollToBottom = 268435455;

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

    config->beginGroup(QLatin1String(Config::GroupUser));
    autoLogin(text);
    config->endGroup();

    ui->txtConsole->insertAnsiText(text);
    ui->txtConsole->verticalScrollBar()->setValue(ScrollToBottom);
}

void Kelvor::autoLogin(const QString &text)
{
    // Runs inside the group "User"; the values are read afresh for every chunk, so a change
    // in the settings dialog counts from the next chunk on.
    if (config->value(QLatin1String(Config::Autologin)).toInt() != 1)
        return;
    if (config->value(QLatin1String(Config::Login)).toString().isEmpty())
        return;
    if (config->value(QLatin1String(Config::Pass)).toString().isEmpty())
        return;

    // The password answers a prompt only after our own name has gone out on this connection,
    // in an earlier chunk or earlier in this one, and only until the player sends a command of
    // their own: "Password" in chat before the login, or after a login by hand, is not a prompt.
    int passwordFrom = 0;
    if (!nameSent) {
        const int at = text.indexOf(namePrompt());
        if (at >= 0) {
            nameSent = true;
            TelnetCommand(config->value(QLatin1String(Config::Login)).toString());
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
        const QString stored = config->value(QLatin1String(Config::Pass)).toString();
        QByteArray bytes = crypto->DecryptBase64(stored).toUtf8();
        telnet->sendData(bytes);
        telnet->sendData(QByteArray(1, '\n'));
        bytes.fill('\0');
    }
}

void Kelvor::moveCursorToEnd()
{
    QTextCursor cursor = ui->txtConsole->textCursor();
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
    } else if (val == Qt::Unchecked) {
        logging = false;
    }
}

void Kelvor::WriteLog(QString text)
{
    if (!logFile)
        return;
    // Opened per write, so the file can be copied or moved while logging is on. A file that
    // cannot be opened loses this text; the next write tries again.
    if (!logFile->open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    {
        QTextStream stream(logFile);
        // UTF-8 whatever the locale says: a C locale would turn umlauts into '?'.
        stream.setCodec("UTF-8");
        stream << text;
        stream.flush();
    }
    logFile->close();
}
