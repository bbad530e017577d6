// Connection control: the connect and quit buttons, the connection-row fields that write
// the configuration at once, and the state messages in console, status bar and button.

#include "mainwindow/Kelvor.h"
#include "ui_Kelvor.h"

#include "config/Config.h"
#include "console/QTextConsole.h"
#include "input/QCmdWidget.h"
#include "telnet/QTelnet.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSettings>

namespace
{

const QString &messagePrefix()
{
    static const QString prefix = QStringLiteral("\n<Kelvor> ");
    return prefix;
}

} // namespace

void Kelvor::on_btConnect_clicked()
{
    if (telnet->isEstablished()) {
        telnet->disconnectFromHost();
        return;
    }

    // Unconnected, or a lookup, attempt, TLS handshake or close still running: connecting
    // abandons that and starts afresh with what the fields say now.
    const QString host = ui->txtAddr->text();
    const quint16 port = static_cast<quint16>(ui->sbPort->value());
    requestedHost = host;
    if (ui->cbTLS->isChecked())
        telnet->connectToHostEncrypted(host, port);
    else
        telnet->connectToHost(host, port);
}

void Kelvor::btnClose()
{
    QCoreApplication::exit(0);
}

void Kelvor::addressChanged(QString txt)
{
    Config::setText(config, Config::userKey(Config::Address), txt);
}

void Kelvor::portChanged(int val)
{
    Config::setNumber(config, Config::userKey(Config::Port), val);
}

namespace
{

// A check box's state stored as "1" (checked) or "0" (unchecked); the partly checked state
// stores nothing.
void storeCheckState(QSettings *config, const char *key, int val)
{
    if (val != Qt::Checked && val != Qt::Unchecked)
        return;
    Config::setText(config, Config::userKey(key),
                    val == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace

void Kelvor::tlsChanged(int val)
{
    storeCheckState(config, Config::Tls, val);
}

void Kelvor::autologinChanged(int val)
{
    storeCheckState(config, Config::Autologin, val);
}

void Kelvor::setStatusText(QString msg, bool onMainWindow)
{
    if (onMainWindow) {
        session->showStatus(msg);
        if (!msg.endsWith(QLatin1Char('\n')))
            session->showStatus(QStringLiteral("\n"));
    }
    ui->statusBar->showMessage(msg.remove(messagePrefix()));
}

bool Kelvor::event(QEvent *e)
{
    // The status bar belongs to the connection messages: a menu's status tip (an empty one
    // whenever the mouse passes over the menu bar) would blank the last message.
    if (e->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(e);
}

void Kelvor::onStateChanged(QAbstractSocket::SocketState s)
{
    // The TLS socket passes on its TCP socket's states beside its own, so a close may be
    // reported twice in a row; the player hears of each change once.
    if (s == shownState)
        return;
    shownState = s;
    switch (s) {
    case QAbstractSocket::UnconnectedState:
        // The socket may be in the middle of its destruction here: touch nothing of it.
        session->connectionEnded();
        setStatusText(tr("\n<Kelvor> Getrennt"), true);
        ui->btConnect->setText(tr("Verbinde"));
        break;
    case QAbstractSocket::HostLookupState: {
        const QString name = telnet->peerName();
        setStatusText(tr("\n<Kelvor> DNS Auflösung %1").arg(name.isEmpty() ? requestedHost : name), true);
        ui->btConnect->setText(tr("Abbrechen"));
        break;
    }
    case QAbstractSocket::ConnectingState:
        break;
    case QAbstractSocket::ConnectedState:
        // The message and the caption follow in onConnected(), once the connection can carry
        // the game (for TLS: after the handshake and the certificate check); so does the
        // session's new stream: nothing typed before then is sent. No half escape sequence
        // from an earlier connection either.
        ui->txtConsole->resetAnsiStream();
        break;
    case QAbstractSocket::BoundState:
        setStatusText(tr("\n<Kelvor> Verlinkt"), true);
        ui->btConnect->setText(tr("- - - -"));
        break;
    case QAbstractSocket::ListeningState:
        setStatusText(tr("\n<Kelvor> Lausche"), true);
        ui->btConnect->setText(tr("- - - -"));
        break;
    case QAbstractSocket::ClosingState:
        setStatusText(tr("\n<Kelvor> Trenne Verbindung"), true);
        ui->btConnect->setText(tr("Schließen erzwingen"));
        break;
    }
}

void Kelvor::onConnected()
{
    session->connectionStarted();
    setStatusText(tr("\n<Kelvor> Verbunden zu %1").arg(telnet->peerInfo()), true);
    ui->btConnect->setText(tr("Trennen"));
    // What the player types next is for the game, not for the address field. Where the
    // player is busy elsewhere (the find bar, the reading pane) the focus stays.
    const QWidget *focus = focusWidget();
    const QWidget *const row[] = {ui->txtAddr, ui->sbPort,    ui->cbTLS,   ui->cbAutologin,
                                  ui->cbLog,   ui->btConnect, ui->btnClose};
    bool inRow = !focus;
    for (const QWidget *w : row)
        inRow = inRow || focus == w || w->isAncestorOf(focus);
    if (inRow)
        ui->cbCmd->setFocus();
}

void Kelvor::onEncryptionFailed(const QString &reason)
{
    setStatusText(tr("\n<Kelvor> TLS-Fehler: %1").arg(reason), true);
}
