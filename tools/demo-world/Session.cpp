/*
 * Carries one player from connection to goodbye over a telnet socket. Received bytes pass through
 * the framer, which turns them into events; option events update the negotiation tables, while
 * line events are interpreted according to the current phase. The phase moves from name to
 * password to playing and finally to closing, and in the playing phase lines go to the World,
 * whose answer is sent back followed by a prompt. Timers can put tells and attacks between the
 * answers. All output ends in sendRaw, which writes only while the socket is connected.
 */
#include "tools/demo-world/Session.h"

#include <QTcpSocket>
#include <QTimer>

namespace
{

constexpr unsigned char IAC = TelnetFramer::IAC;
constexpr unsigned char EOR = 239;
constexpr unsigned char TelnetIs = 0;
constexpr unsigned char TelnetSend = 1;
constexpr int MaxNameLength = 20;
constexpr int MaxTerminalLength = 40;
// Serves both as the socket's buffer limit and as the largest piece taken in one read.
constexpr qint64 ReadBufferSize = 64 * 1024;

const QString NamePrompt = QStringLiteral("Wie heißt Du? (Name oder 'neu' für neue Spieler) ? ");

} // namespace

Session::Session(int id, QTcpSocket *socket, const World &world, QObject *parent)
    : QObject(parent), m_id(id), m_socket(socket), m_world(world)
{
    // The session becomes the socket's parent, so deleting the session deletes the socket too.
    m_socket->setParent(this);
    // Bounds what one client can make us hold before we get to read it.
    m_socket->setReadBufferSize(ReadBufferSize);
    connect(m_socket, &QTcpSocket::readyRead, this, &Session::onReadyRead);
    // m_finished makes sure that finished is emitted once at most, since the server lowers its
    // client count on that signal.
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        if (!m_finished) {
            m_finished = true;
            emit finished(m_id);
        }
    });
    // A remote close is an orderly end that leads to disconnected by itself. Other errors abort
    // the socket instead, which drops unsent output.
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError err) {
        if (err != QAbstractSocket::RemoteHostClosedError)
            m_socket->abort();
    });
}

// Each state is set to WantYes before its request goes out, so the client's answer is taken as
// agreement and not as a new offer that needs a reply.
void Session::start()
{
    // Ask for the terminal type and offer end-of-record prompt marks, as the game does.
    m_him[TerminalType] = Negotiation::WantYes;
    sendCommand(TelnetFramer::DO, TerminalType);
    m_us[EndOfRecord] = Negotiation::WantYes;
    sendCommand(TelnetFramer::WILL, EndOfRecord);

    sendText(QStringLiteral("\n\x1b[1;34m   ~~~  S K A R V E N N  ~~~\x1b[0m\n"
                            "\x1b[34m   Die Demo-Welt für Kelvor\x1b[0m\n\n"
                            "Nebel zieht vom Hafen herauf, und irgendwo schlägt eine Glocke.\n\n"));
    askName();
}

void Session::askName()
{
    m_phase = Phase::Name;
    sendPrompt(NamePrompt);
}

void Session::askPassword()
{
    m_phase = Phase::Password;
    // The client must not show what is typed next.
    if (m_us[Echo] == Negotiation::No || m_us[Echo] == Negotiation::WantNo) {
        // By announcing that the server will echo, we make the client stop showing its own input.
        // In the states Yes and WantYes the offer is already made, so it is not repeated.
        m_us[Echo] = Negotiation::WantYes;
        sendCommand(TelnetFramer::WILL, Echo);
    }
    sendPrompt(QStringLiteral("Schön, Dich zu sehen, %1.\nPassword: ").arg(m_player.name));
}

void Session::enterGame()
{
    if (m_us[Echo] == Negotiation::Yes || m_us[Echo] == Negotiation::WantYes) {
        // Gives echoing back to the client. The state stays WantNo until the client's DONT arrives
        // and receivedDo sets it to No.
        m_us[Echo] = Negotiation::WantNo;
        sendCommand(TelnetFramer::WONT, Echo);
    }
    m_phase = Phase::Playing;
    // The client echoed nothing of the password line, its line end included.
    sendText(QStringLiteral("\nWillkommen in Skarvenn, %1! Tipp 'hilfe' für eine Übersicht.\n\n")
                 .arg(m_player.name));
    sendText(m_world.look(m_player.room));
    sendGamePrompt();
    // The intervals are read here, at login, so setting one later starts no timer. The password
    // phase is left once, so there is one timer of each kind at most.
    if (m_tellInterval > 0) {
        m_tellTimer = new QTimer(this);
        connect(m_tellTimer, &QTimer::timeout, this, &Session::sendTell);
        m_tellTimer->start(m_tellInterval * 1000);
    }
    if (m_monsterInterval > 0) {
        m_monsterTimer = new QTimer(this);
        connect(m_monsterTimer, &QTimer::timeout, this, &Session::sendAttack);
        // The lower bound matters for tiny intervals: 0.0005 seconds would become 0 milliseconds,
        // and a zero timer fires on each pass of the event loop. It becomes 1 millisecond instead.
        m_monsterTimer->start(qMax(1, int(m_monsterInterval * 1000)));
    }
    emit loggedIn(m_id);
}

void Session::setMonsterInterval(double seconds)
{
    m_monsterInterval = seconds;
}

// The timer keeps running after the player has said goodbye, so the phase is checked before
// anything is sent or any hit points are lost.
void Session::sendAttack()
{
    if (m_phase != Phase::Playing)
        return;
    sendText(QStringLiteral("\n") + World::attack(m_player));
    sendGamePrompt();
}

void Session::sendGamePrompt()
{
    // The choice depends on the configured interval, not on whether an attack has already
    // happened.
    sendPrompt(m_monsterInterval > 0 ? World::hitPointPrompt(m_player) : QStringLiteral("> "));
}

void Session::setTellInterval(int seconds)
{
    m_tellInterval = seconds;
}

// Called by the repeating timer and by the single shot that follows a wave. Both advance the same
// m_tells counter, so the messages take turns whichever caller comes first.
void Session::sendTell()
{
    if (m_phase != Phase::Playing)
        return;
    sendText(QStringLiteral("\n") + World::tell(m_tells++));
    sendGamePrompt();
}

void Session::onReadyRead()
{
    // Loops because one readyRead may cover more than a single read returns. The framer keeps
    // unfinished lines and commands between rounds, so the pieces may be cut anywhere.
    while (m_socket->bytesAvailable() > 0) {
        const QByteArray bytes = m_socket->read(ReadBufferSize);
        if (bytes.isEmpty())
            break;
        if (onReceived)
            onReceived(bytes);
        if (m_phase == Phase::Closing)
            continue; // said goodbye; what follows is not read any more
        std::vector<TelnetFramer::Event> events;
        m_framer.feed(bytes, events);
        // Handling an event can end the session, in which case the rest of the batch is dropped:
        // after "ende" and "schau" in one packet, the second command is not run.
        for (const TelnetFramer::Event &event : events) {
            handle(event);
            if (m_phase == Phase::Closing || m_socket->state() != QAbstractSocket::ConnectedState)
                break;
        }
        // Checked after each piece read, so a burst of commands cannot pile up far more than the
        // limit of 1 << 20 = 1048576 bytes before the connection is cut.
        if (m_socket->bytesToWrite() > MaxPendingOutput) {
            // A client that sends commands but reads no answers.
            m_socket->abort();
            return;
        }
    }
}

void Session::handle(const TelnetFramer::Event &event)
{
    using Event = TelnetFramer::Event;
    switch (event.kind) {
    case Event::Line:
        handleLine(event.data, event.truncated);
        break;
    case Event::Will:
    case Event::Wont:
        receivedWill(event.option, event.kind == Event::Will);
        break;
    case Event::Do:
    case Event::Dont:
        receivedDo(event.option, event.kind == Event::Do);
        break;
    case Event::Subnegotiation:
        handleSubnegotiation(event.option, event.data);
        break;
    }
}

// Follows an option on the client's side. An answer goes out only where the state calls for one;
// replying to a mere confirmation could make both ends answer each other forever.
void Session::receivedWill(int option, bool will)
{
    // The option comes from a single byte, so it lies between 0 and 255 and fits the table of 256
    // states.
    Negotiation &state = m_him[size_t(option)];
    if (will) {
        switch (state) {
        case Negotiation::Yes:
            return;
        case Negotiation::WantYes:
            state = Negotiation::Yes;
            break;
        case Negotiation::WantNo: // the client insists; we asked it to stop, so keep asking
            state = Negotiation::No;
            sendCommand(TelnetFramer::DONT, static_cast<unsigned char>(option));
            return;
        // An offer we did not ask for: the terminal type is accepted, anything else is refused and
        // its state stays No.
        case Negotiation::No:
            if (option != TerminalType) {
                sendCommand(TelnetFramer::DONT, static_cast<unsigned char>(option));
                return;
            }
            state = Negotiation::Yes;
            sendCommand(TelnetFramer::DO, TerminalType);
            break;
        }
        // Reached only when the option has just become active, so a repeated WILL does not ask for
        // the terminal name again.
        if (option == TerminalType)
            sendRaw(QByteArray("\xff\xfa\x18\x01\xff\xf0", 6)); // IAC SB TTYPE SEND IAC SE
    } else {
        // A WONT in state WantYes is a refusal and in WantNo a confirmation; neither needs a
        // reply. Only switching off an active option is acknowledged.
        if (state == Negotiation::Yes)
            sendCommand(TelnetFramer::DONT, static_cast<unsigned char>(option));
        state = Negotiation::No;
    }
}

// The mirror image of receivedWill for options on our side, except that an unrequested DO is
// refused for all options, the terminal type included.
void Session::receivedDo(int option, bool doIt)
{
    Negotiation &state = m_us[size_t(option)];
    if (doIt) {
        switch (state) {
        case Negotiation::Yes:
            return;
        case Negotiation::WantYes:
            state = Negotiation::Yes;
            return;
        // This happens when the client's DO crosses our WONT, for instance if the password arrives
        // before the answer to our echo offer. We repeat the refusal and settle on No.
        case Negotiation::WantNo:
            state = Negotiation::No;
            sendCommand(TelnetFramer::WONT, static_cast<unsigned char>(option));
            return;
        case Negotiation::No:
            // We offer only what we asked for ourselves.
            sendCommand(TelnetFramer::WONT, static_cast<unsigned char>(option));
            return;
        }
    } else {
        if (state == Negotiation::Yes)
            sendCommand(TelnetFramer::WONT, static_cast<unsigned char>(option));
        state = Negotiation::No;
    }
}

void Session::handleSubnegotiation(int option, const QByteArray &data)
{
    // The first byte must say that a name follows; the rest is the name. The bytes 0, 'x', 't',
    // 'e', 'r', 'm' give "xterm".
    if (option != TerminalType || data.isEmpty() || static_cast<unsigned char>(data.at(0)) != TelnetIs)
        return;
    QString name;
    // Keeps visible ASCII without spaces, up to 40 characters, because the name is later printed
    // on the info page: "xterm 256" becomes "xterm256".
    for (char c : data.mid(1)) {
        if (c > ' ' && c < 127 && name.size() < MaxTerminalLength)
            name.append(QLatin1Char(c));
    }
    m_player.terminal = name;
}

QString Session::cleanLine(const QByteArray &bytes)
{
    // Invalid UTF-8 becomes U+FFFD; control characters (escape sequences among them) are
    // dropped so that nothing a player types can restyle another terminal.
    const QString decoded = QString::fromUtf8(bytes);
    QString clean;
    clean.reserve(decoded.size());
    for (QChar c : decoded) {
        // A tab is a control character too, so it is tested first. As a space it still separates
        // words: "sag", tab, "Hallo" stays a command with a text.
        if (c == QLatin1Char('\t'))
            clean.append(QLatin1Char(' '));
        else if (c.category() != QChar::Other_Control)
            clean.append(c);
    }
    return clean;
}

void Session::handleLine(const QByteArray &bytes, bool truncated)
{
    switch (m_phase) {
    case Phase::Name:
    case Phase::NewName: {
        const QString name = cleanLine(bytes).trimmed();
        // An overlong name is refused with a message, an empty one just brings the same question
        // again. Past this point the name has at least one character.
        if (truncated || name.isEmpty()) {
            if (truncated)
                sendText(QStringLiteral("So lange Namen gibt es in Skarvenn nicht.\n"));
            if (m_phase == Phase::NewName)
                sendPrompt(QStringLiteral("Wie soll Dein neuer Charakter heißen? "));
            else
                askName();
            return;
        }
        // The word counts only at the first question, in any letter case. Once a new name is being
        // asked for, "neu" is itself accepted as a name.
        if (m_phase == Phase::Name && name.compare(QLatin1String("neu"), Qt::CaseInsensitive) == 0) {
            m_phase = Phase::NewName;
            sendPrompt(QStringLiteral("Wie soll Dein neuer Charakter heißen? "));
            return;
        }
        QString shown = name.left(MaxNameLength);
        shown[0] = shown[0].toUpper();
        m_player.name = shown;
        askPassword();
        return;
    }
    case Phase::Password:
        // A demo: every password opens the door. It is not kept anywhere.
        enterGame();
        return;
    case Phase::Playing: {
        if (truncated) {
            sendText(QStringLiteral("Die Zeile war zu lang (mehr als %1 Bytes) und wurde verworfen.\n")
                         .arg(TelnetFramer::MaxLine));
            sendGamePrompt();
            return;
        }
        const World::Result result = m_world.command(m_player, cleanLine(bytes));
        sendText(result.text);
        if (result.tellAfterMs >= 0)
            QTimer::singleShot(result.tellAfterMs, this, &Session::sendTell);
        if (result.quit) {
            // The phase changes before the disconnect, so that further input and timer messages
            // are ignored while the queued farewell is still going out. No prompt follows it.
            m_phase = Phase::Closing;
            m_socket->disconnectFromHost(); // sends what is queued, then closes
            return;
        }
        sendGamePrompt();
        return;
    }
    case Phase::Closing:
        return;
    }
}

void Session::sendRaw(const QByteArray &bytes)
{
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(bytes);
}

void Session::sendCommand(unsigned char verb, unsigned char option)
{
    const char bytes[3] = {char(IAC), char(verb), char(option)};
    sendRaw(QByteArray(bytes, 3));
}

void Session::sendText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray wire;
    wire.reserve(utf8.size() + utf8.size() / 16 + 2);
    // Converts to the telnet wire format: a line feed becomes CR LF, and a byte 255 is doubled
    // because a single one would start a command.
    for (char c : utf8) {
        if (c == '\n')
            wire.append("\r\n", 2);
        else if (static_cast<unsigned char>(c) == IAC)
            wire.append("\xff\xff", 2);
        else
            wire.append(c);
    }
    sendRaw(wire);
}

// The end mark is sent once the client has agreed to it. The first name prompt goes out without
// one, since start() sends it before any answer has been read.
void Session::sendPrompt(const QString &text)
{
    sendText(text);
    if (m_us[EndOfRecord] == Negotiation::Yes)
        sendRaw(QByteArray("\xff\xef", 2)); // IAC EOR: the prompt ends here
}
