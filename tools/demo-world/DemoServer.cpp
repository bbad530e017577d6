/*
 * Accepts telnet players on a loopback address and gives each admitted one a Session, all sharing
 * the same constant World. start() has to succeed first; after that the newConnection signal
 * drives everything. A session reports back through loggedIn and finished, and those reports keep
 * the client count and the log messages up to date. If a transcript was asked for, the raw bytes
 * of the sessions go into one file owned by the server.
 */
#include "tools/demo-world/DemoServer.h"
#include "tools/demo-world/Session.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <fcntl.h>
#include <unistd.h>

DemoServer::DemoServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &DemoServer::onNewConnection);
}

DemoServer::~DemoServer() = default;

// The steps run from cheapest to most visible: address check, transcript, then listening. A
// transcript that cannot be opened therefore leaves no port open.
bool DemoServer::start(const Options &options)
{
    m_options = options;
    if (!options.host.isLoopback()) {
        // Any name and password get in, so this server is for the local machine only.
        m_error = QStringLiteral("%1 is not a loopback address; the demo world listens on loopback only")
                      .arg(options.host.toString());
        return false;
    }
    if (!options.transcript.isEmpty()) {
        // The transcript holds passwords typed by clients: readable by its owner only.
        const int fd = ::open(QFile::encodeName(options.transcript).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) {
            m_error = QStringLiteral("cannot open transcript %1").arg(options.transcript);
            return false;
        }
        // The QFile takes over the descriptor through AutoCloseHandle, so it must not be closed
        // separately once this open has succeeded.
        m_transcript = std::make_unique<QFile>();
        if (!m_transcript->open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                                QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            m_error = QStringLiteral("cannot open transcript %1").arg(options.transcript);
            return false;
        }
    }
    if (!m_server->listen(options.host, options.port)) {
        m_error = m_server->errorString();
        return false;
    }
    // port() is asked after listening because a requested port of 0 lets the system pick one.
    emit message(QStringLiteral("listening on %1:%2").arg(options.host.toString()).arg(port()));
    return true;
}

quint16 DemoServer::port() const
{
    return m_server->serverPort();
}

void DemoServer::onNewConnection()
{
    // One signal may stand for several waiting clients, so the queue is emptied until it returns
    // null.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        const int id = m_nextId++;
        if (m_sessions >= m_options.maxClients) {
            emit message(QStringLiteral("client %1 turned away: full").arg(id));
            // A refused socket gets no Session to own it, so it deletes itself once the goodbye is
            // written and the connection has closed.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->write("Skarvenn ist gerade voll. Versuch es spaeter noch einmal.\r\n");
            socket->disconnectFromHost();
            continue;
        }
        ++m_sessions;
        emit message(QStringLiteral("client %1 connected from %2:%3")
                         .arg(id)
                         .arg(socket->peerAddress().toString())
                         .arg(socket->peerPort()));
        auto *session = new Session(id, socket, m_world, this);
        session->setTellInterval(m_options.tellSeconds);
        session->setMonsterInterval(m_options.monsterSeconds);
        if (m_transcript) {
            QFile *file = m_transcript.get();
            session->onReceived = [file](const QByteArray &bytes) { file->write(bytes); };
        }
        connect(session, &Session::loggedIn, this,
                [this](int sid) { emit message(QStringLiteral("client %1 logged in").arg(sid)); });
        // The count drops once per session, as Session emits finished a single time. deleteLater
        // is needed because the signal comes from inside the session's own code.
        connect(session, &Session::finished, this, [this, session](int sid) {
            --m_sessions;
            emit message(QStringLiteral("client %1 disconnected").arg(sid));
            session->deleteLater();
            if (m_options.once) {
                m_server->close();
                emit done();
            }
        });
        // Started last, so the intervals, the transcript hook and both signal handlers are in
        // place before the first byte is exchanged.
        session->start();
    }
}
