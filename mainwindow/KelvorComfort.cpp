// The comforts beyond the classic client: word completion in the command line, the switch
// "Eingabe wie in anderen Clients", "Neu verbinden" and the automatic reconnect.

#include "mainwindow/Kelvor.h"
#include "ui_Kelvor.h"

#include "completion/WordMemory.h"
#include "input/CommandLineKeys.h"
#include "input/QCmdWidget.h"
#include "mainwindow/OtherClientsInput.h"
#include "mainwindow/ReconnectControl.h"
#include "telnet/QTelnet.h"

#include <QAction>
#include <QMenu>

void Kelvor::setUpComfort()
{
    // Words from every received line but those that came while the server hid the typing,
    // and from the player's typed commands (onCommand).
    m_words = std::make_unique<WordMemory>();
    connect(
        session, &GameSession::lineReceived, this,
        [this](const QString &line, bool secret) {
            if (!secret)
                m_words->learnReceived(line);
        },
        Qt::DirectConnection);
    connect(
        session, &GameSession::serverEchoChanged, this, [this](bool on) { m_words->setServerEcho(on); },
        Qt::DirectConnection);
    m_lineKeys = new CommandLineKeys(ui->cbCmd, m_words.get());

    // The entries sit in the "Datei" menu between the dialogs and "Beenden", a group of their own.
    QAction *beforeQuit = ui->menuDatei->insertSeparator(ui->actionBeenden);
    m_reconnect = new ReconnectControl(this, ui->menuDatei, beforeQuit);
    m_otherInput = new OtherClientsInput(this, ui->menuDatei, beforeQuit, ui->actionBeenden, m_lineKeys,
                                         [this] { return telnet->isEstablished(); });

    const auto tell = [this](const QString &message) { setStatusText(message, true); };
    connect(m_reconnect, &ReconnectControl::problem, this, tell);
    connect(m_otherInput, &OtherClientsInput::problem, this, tell);
    connect(m_reconnect, &ReconnectControl::message, this, tell, Qt::DirectConnection);
    connect(m_reconnect, &ReconnectControl::reconnectRequested, this, &Kelvor::reconnectByPlayer);
    connect(m_reconnect->policy(), &ReconnectPolicy::reconnectNow, this, &Kelvor::connectToGame,
            Qt::DirectConnection);
    // While a reconnect waits, the connect button ends the wait.
    connect(m_reconnect->policy(), &ReconnectPolicy::waitingChanged, this, [this](bool waiting) {
        if (waiting)
            ui->btConnect->setText(tr("Abbrechen"));
        else if (telnet->state() == QAbstractSocket::UnconnectedState)
            ui->btConnect->setText(tr("Verbinde"));
    });
}

void Kelvor::reconnectByPlayer()
{
    // The player's own doing: a wait ends, the connection that stands goes, a new one starts.
    m_reconnect->policy()->playerDisconnects();
    if (telnet->isEstablished())
        telnet->disconnectFromHost();
    m_reconnect->policy()->playerConnects();
    connectToGame();
}
