#include "telnet/QTelnet.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QSslConfiguration>

char QTelnet::_arrCR[2] = {13, 0};
char QTelnet::_arrCRLF[2] = {13, 10};
char QTelnet::_sendCodeArray[2] = {char(telnet::IAC), 0};
int QTelnet::_attemptTimeoutMs = 20000;
int QTelnet::_turnTimeMs = QTelnet::TurnMilliseconds;

constexpr int QTelnet::BufferSize;
constexpr int QTelnet::TurnBudget;
constexpr int QTelnet::TurnMilliseconds;
constexpr qint64 QTelnet::ReadBufferLimit;
constexpr qint64 QTelnet::PendingWriteLimit;

QTelnet::QTelnet(QObject *parent) : QSslSocket(parent)
{
    resetProtocol();
    // The socket holds at most this much unread; beyond it TCP makes the server wait.
    setReadBufferSize(ReadBufferLimit);
    connect(this, &QTelnet::readyRead, this, &QTelnet::onReadyRead);

    _attemptTimer.setSingleShot(true);
    connect(&_attemptTimer, &QTimer::timeout, this, &QTelnet::onAttemptTimeout);
    _holdTimer.setSingleShot(true);
    _holdTimer.setInterval(HoldLimitMs);
    connect(&_holdTimer, &QTimer::timeout, this, [this] { holdReading(false); });

    // These are connected first, so that their work (the rest of the text, a TLS failure)
    // reaches every receiver before any later receiver of stateChanged() sees the change.
    connect(this, &QAbstractSocket::stateChanged, this, &QTelnet::onStateChanged);
    connect(this, &QSslSocket::connected, this, [this] {
        if (_tlsPhase == TlsPhase::Connecting) {
            tlsEvent(TlsEvent::TcpUp);
            return;
        }
        _attemptTimer.stop();
        emit established();
    });
    connect(this, &QSslSocket::encrypted, this, [this] { tlsEvent(TlsEvent::Succeeded); });
    connect(this, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
            &QTelnet::onSslErrors);
    connect(this, &QAbstractSocket::errorOccurred, this, &QTelnet::onErrorOccurred);
    // A server that floods requests has its replies taken before we read on.
    connect(this, &QIODevice::bytesWritten, this, [this] {
        if (_waitingForWrite && bytesToWrite() <= m_pendingWriteLimit / 2) {
            _waitingForWrite = false;
            queueDrain();
        }
    });
}

QTelnet::~QTelnet()
{
    // The base destructor closes the socket and reports the state change; by then this is
    // no longer a QTelnet, so our own handlers must not be reached any more.
    disconnect(this, nullptr, this, nullptr);
}

void QTelnet::setAttemptTimeout(int ms)
{
    _attemptTimeoutMs = ms;
}

int QTelnet::attemptTimeout()
{
    return _attemptTimeoutMs;
}

void QTelnet::setTurnTime(int ms)
{
    _turnTimeMs = ms;
}

void QTelnet::setPendingWriteLimit(qint64 bytes)
{
    m_pendingWriteLimit = bytes;
}

qint64 QTelnet::pendingWriteLimit() const
{
    return m_pendingWriteLimit;
}

void QTelnet::connectToHost(const QString &host, quint16 port)
{
    startAttempt(host, port, false);
}

void QTelnet::connectToHostEncrypted(const QString &host, quint16 port)
{
    startAttempt(host, port, true);
}

void QTelnet::startAttempt(const QString &host, quint16 port, bool encrypted)
{
    if (isEstablished())
        return;
    resetProtocol();
    // A handshake given up for a new attempt is a cancellation, not a TLS failure.
    tlsEvent(TlsEvent::Closing);
    // Whatever the old connection still held unread is not shown: it belongs to a
    // connection the player has given up, and the protocol state it needs is gone.
    ++_attempt;
    _drainQueued = false;
    _waitingForWrite = false;
    _held = false;
    _holdTimer.stop();
    _discarding = true;
    abort();
    _discarding = false;
    tlsEvent(TlsEvent::Down);
    // The time-out in force when the attempt starts holds for its connect and its handshake.
    _attemptTimer.start(_attemptTimeoutMs);
    if (!encrypted) {
        QSslSocket::connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
        return;
    }
    // Taken afresh from the defaults each time, so the system trust store (and whatever the
    // application added to it) is what the server's certificate is checked against.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    setSslConfiguration(conf);
    tlsEvent(TlsEvent::Started);
    QSslSocket::connectToHostEncrypted(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void QTelnet::onAttemptTimeout()
{
    // No answer in time. A connect that is still pending ends like any failed attempt; a
    // stalled handshake is a TLS failure and is explained as one.
    if (_tlsPhase == TlsPhase::Handshaking)
        tlsEvent(TlsEvent::Failed, QStringLiteral("Zeitüberschreitung beim TLS-Aufbau"));
    else if (state() != QAbstractSocket::HostLookupState && state() != QAbstractSocket::ConnectingState)
        return;
    abort();
}

bool QTelnet::isConnected() const
{
    return state() == QAbstractSocket::ConnectedState;
}

bool QTelnet::isEstablished() const
{
    return isConnected() && (_tlsPhase == TlsPhase::None || _tlsPhase == TlsPhase::Encrypted);
}

QString QTelnet::peerInfo() const
{
    return QStringLiteral("%1 %2:%3").arg(peerName(), peerAddress().toString()).arg(peerPort());
}

void QTelnet::sendData(const QByteArray &data)
{
    if (!isConnected())
        return;
    transpose(data.constData(), data.size());
}

bool QTelnet::testBinaryMode() const
{
    return _engine.binaryMode();
}

void QTelnet::setCustomCR(char c1, char c2)
{
    _arrCR[0] = c1;
    _arrCR[1] = c2;
}

void QTelnet::setCustomCRLF(char c1, char c2)
{
    _arrCRLF[0] = c1;
    _arrCRLF[1] = c2;
}

void QTelnet::sendTelnetControl(char code)
{
    _sendCodeArray[1] = code;
    QIODevice::write(_sendCodeArray, 2);
}

void QTelnet::socketError(QAbstractSocket::SocketError err)
{
    Q_UNUSED(err)
    disconnectFromHost();
}

void QTelnet::holdReading(bool hold)
{
    if (hold) {
        _held = true;
        _holdTimer.start();
        return;
    }
    _holdTimer.stop();
    _held = false;
}

void QTelnet::onReadyRead()
{
    // A continuation already waiting takes the new data in its turn; until then the read
    // buffer fills up and TCP holds the rest back.
    if (_drainQueued || _waitingForWrite)
        return;
    drain(_held ? BufferSize : TurnBudget);
}

void QTelnet::drain(qint64 budget)
{
    if (_draining) {
        // Reached from inside a receiver of newData(): the running loop goes on, and takes
        // everything if the socket is closing.
        if (budget < 0)
            _drainRest = true;
        return;
    }
    _draining = true;
    emit draining(true);
    qint64 done = 0;
    QElapsedTimer turn;
    turn.start();
    // A receiver of newData() may close the socket; a closed socket has nothing left to read.
    while (isOpen()) {
        const bool all = budget < 0 || _drainRest;
        if (!all && (done >= budget || turn.elapsed() >= _turnTimeMs))
            break;
        if (!all && bytesToWrite() > m_pendingWriteLimit) {
            _waitingForWrite = true;
            break;
        }
        // A read that finds the buffer empty is what lets a live socket read on; a closed one
        // would only report the end.
        if (state() != QAbstractSocket::ConnectedState && bytesAvailable() <= 0)
            break;
        const qint64 got = read(_rawBuffer, BufferSize);
        if (got == 0)
            break;
        if (got < 0) {
            // Past the end of a closing connection there is simply nothing more; a failed
            // read on a live one ends it.
            if (state() == QAbstractSocket::ConnectedState)
                disconnectFromHost();
            break;
        }
        done += got;
        const qint64 text = doTelnetInProtocol(got);
        if (text > 0)
            emit newData(_dataBuffer, int(text));
    }
    _draining = false;
    _drainRest = false;
    emit draining(false);
    if (!_waitingForWrite && isOpen() && bytesAvailable() > 0)
        queueDrain();
}

void QTelnet::queueDrain()
{
    if (_drainQueued)
        return;
    _drainQueued = true;
    const quint64 attempt = _attempt;
    QMetaObject::invokeMethod(
        this,
        [this, attempt] {
            // A new attempt has started since: its own reads take over.
            if (attempt != _attempt || !_drainQueued)
                return;
            _drainQueued = false;
            drain(_held ? BufferSize : TurnBudget);
        },
        Qt::QueuedConnection);
}

void QTelnet::resetProtocol()
{
    _engine.reset();
}

qint64 QTelnet::doTelnetInProtocol(qint64 len)
{
    return qint64(_engine.feed(reinterpret_cast<const unsigned char *>(_rawBuffer), std::size_t(len),
                               reinterpret_cast<unsigned char *>(_dataBuffer)));
}

void QTelnet::transpose(const char *data, int len)
{
    const bool binary = testBinaryMode();
    QByteArray out;
    out.reserve(len * 2);
    for (int i = 0; i < len; ++i) {
        const char c = data[i];
        if (c == '\n' && !binary)
            out.append(_arrCRLF, 2);
        else if (c == '\r' && !binary)
            out.append(_arrCR, 2);
        else if (uchar(c) == telnet::IAC)
            out.append(c).append(c);
        else
            out.append(c);
    }
    QIODevice::write(out);
}

namespace
{

// A certificate refused by the check, named by its most fundamental fault.
QString certificateReason(const QList<QSslError> &errors)
{
    bool untrusted = false, expired = false, notYet = false, mismatch = false, revoked = false;
    for (const QSslError &e : errors) {
        switch (e.error()) {
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::CertificateUntrusted:
        case QSslError::CertificateRejected:
        case QSslError::InvalidCaCertificate:
            untrusted = true;
            break;
        case QSslError::CertificateExpired:
            expired = true;
            break;
        case QSslError::CertificateNotYetValid:
            notYet = true;
            break;
        case QSslError::HostNameMismatch:
            mismatch = true;
            break;
        case QSslError::CertificateRevoked:
            revoked = true;
            break;
        default:
            break;
        }
    }
    if (untrusted)
        return QStringLiteral("Das Zertifikat des Servers ist nicht vertrauenswürdig");
    if (revoked)
        return QStringLiteral("Das Zertifikat des Servers wurde widerrufen");
    if (expired)
        return QStringLiteral("Das Zertifikat des Servers ist abgelaufen");
    if (notYet)
        return QStringLiteral("Das Zertifikat des Servers ist noch nicht gültig");
    if (mismatch)
        return QStringLiteral("Der Servername passt nicht zum Zertifikat");
    return QStringLiteral("Das Zertifikat des Servers ist ungültig");
}

// The TLS library's reason for a failed handshake, as the player should read it. The
// library's own text is English and only used to tell the cases apart.
QString handshakeReason(const QString &libraryText)
{
    static const char *const notTls[] = {"wrong version number",   "unknown protocol",
                                         "packet length too long", "http request",
                                         "record layer failure",   "record_layer_failure"};
    for (const char *marker : notTls) {
        if (libraryText.contains(QLatin1String(marker), Qt::CaseInsensitive))
            return QStringLiteral("Der Server spricht kein TLS");
    }
    if (libraryText.contains(QLatin1String("unexpected eof"), Qt::CaseInsensitive))
        return QStringLiteral("Der Server hat die Verbindung beim TLS-Aufbau beendet");
    if (libraryText.contains(QLatin1String("protocol version"), Qt::CaseInsensitive) ||
        libraryText.contains(QLatin1String("unsupported protocol"), Qt::CaseInsensitive))
        return QStringLiteral("Der Server bietet keine sichere TLS-Version an");
    return QStringLiteral("Der TLS-Aufbau ist fehlgeschlagen");
}

} // namespace

void QTelnet::onSslErrors(const QList<QSslError> &errors)
{
    if (errors.isEmpty())
        return;
    tlsEvent(TlsEvent::Failed, certificateReason(errors));
}

void QTelnet::onErrorOccurred(QAbstractSocket::SocketError err)
{
    // Errors before the TCP connection stands (refused, host not found) are ordinary
    // connection failures; anything after it and before encryption is the handshake failing.
    if (_tlsPhase != TlsPhase::Handshaking)
        return;
    if (err == QAbstractSocket::RemoteHostClosedError)
        tlsEvent(TlsEvent::Failed, QStringLiteral("Der Server hat die Verbindung beim TLS-Aufbau beendet"));
    else if (err == QAbstractSocket::SslHandshakeFailedError)
        tlsEvent(TlsEvent::Failed, handshakeReason(errorString()));
    else
        tlsEvent(TlsEvent::Failed, QStringLiteral("Der TLS-Aufbau ist fehlgeschlagen"));
}

void QTelnet::onStateChanged(QAbstractSocket::SocketState state)
{
    if (state == QAbstractSocket::ClosingState) {
        _attemptTimer.stop();
        // An orderly close (ours, or the server's end of stream) stops reading: what the
        // socket still holds comes before anyone hears of it. An abort skips this state and
        // throws the unread text away with the connection.
        if (!_discarding)
            drain(-1);
        tlsEvent(TlsEvent::Closing);
    } else if (state == QAbstractSocket::UnconnectedState) {
        _attemptTimer.stop();
        tlsEvent(TlsEvent::Down);
    }
}

void QTelnet::tlsEvent(TlsEvent event, const QString &reason)
{
    switch (event) {
    case TlsEvent::Started:
        _tlsPhase = TlsPhase::Connecting;
        break;
    case TlsEvent::TcpUp:
        if (_tlsPhase == TlsPhase::Connecting) {
            _tlsPhase = TlsPhase::Handshaking;
            // The handshake gets its own time, as long as the connect had.
            _attemptTimer.start();
        }
        break;
    case TlsEvent::Succeeded:
        if (_tlsPhase == TlsPhase::Handshaking) {
            _tlsPhase = TlsPhase::Encrypted;
            _attemptTimer.stop();
            emit established();
        }
        break;
    case TlsEvent::Failed:
        // Told once per attempt, however many error signals the failure produces.
        if (_tlsPhase == TlsPhase::Connecting || _tlsPhase == TlsPhase::Handshaking) {
            _tlsPhase = TlsPhase::None;
            emit encryptionFailed(reason);
        }
        break;
    case TlsEvent::Closing:
        // Closed by us or the player during the handshake: a cancellation, not a failure.
        if (_tlsPhase == TlsPhase::Handshaking)
            _tlsPhase = TlsPhase::None;
        break;
    case TlsEvent::Down:
        // A handshake that ended without any error signal still has to be explained.
        if (_tlsPhase == TlsPhase::Handshaking)
            emit encryptionFailed(QStringLiteral("Der TLS-Aufbau ist fehlgeschlagen"));
        _tlsPhase = TlsPhase::None;
        break;
    }
}

void QTelnet::EngineEvents::sendBytes(const unsigned char *data, std::size_t len)
{
    m_owner.QIODevice::write(reinterpret_cast<const char *>(data), qint64(len));
}

void QTelnet::EngineEvents::endOfRecord()
{
    emit m_owner.endOfRecord();
}

void QTelnet::EngineEvents::echoLocal(bool echo)
{
    emit m_owner.echoLocal(echo);
}

void QTelnet::EngineEvents::serverEcho(bool on)
{
    emit m_owner.serverEcho(on);
}

bool QTelnet::EngineEvents::linkUp() const
{
    return m_owner.isConnected();
}
