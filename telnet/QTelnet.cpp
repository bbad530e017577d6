#include "QTelnet.h"

#include <QHostAddress>
#include <QSslConfiguration>

char QTelnet::_arrCR[2] = {13, 0};
char QTelnet::_arrCRLF[2] = {13, 10};
char QTelnet::_sendCodeArray[2] = {char(telnet::IAC), 0};

QTelnet::QTelnet(QObject *parent) : QSslSocket(parent)
{
    resetProtocol();
    connect(this, &QTelnet::readyRead, this, &QTelnet::onReadyRead);

    // TLS bookkeeping only; these are connected first so that encryptionFailed() reaches
    // every receiver before any later receiver of stateChanged() sees the socket go down.
    connect(this, &QSslSocket::connected, this, [this] {
        if (_tlsAttempt)
            _tlsHandshaking = true;
    });
    connect(this, &QSslSocket::encrypted, this, [this] {
        _tlsAttempt = false;
        _tlsHandshaking = false;
    });
    connect(this, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
            &QTelnet::onSslErrors);
    connect(this, &QAbstractSocket::errorOccurred, this, &QTelnet::onErrorOccurred);
    connect(this, &QAbstractSocket::stateChanged, this, &QTelnet::onStateChanged);
}

QTelnet::~QTelnet()
{
    // The base destructor closes the socket and reports the state change; by then this is
    // no longer a QTelnet, so our own handlers must not be reached any more.
    disconnect(this, nullptr, this, nullptr);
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
    if (isConnected())
        return;
    resetProtocol();
    _tlsAttempt = false;
    _tlsHandshaking = false;
    abort();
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
    _tlsAttempt = true;
    QSslSocket::connectToHostEncrypted(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

bool QTelnet::isConnected() const
{
    return state() == QAbstractSocket::ConnectedState;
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

void QTelnet::onReadyRead()
{
    // A receiver of newData() may close the socket; a closed socket has nothing left to read.
    while (isOpen()) {
        const qint64 got = read(_rawBuffer, BufferSize);
        if (got == 0)
            return;
        if (got < 0) {
            disconnectFromHost();
            return;
        }
        const qint64 text = doTelnetInProtocol(got);
        if (text > 0)
            emit newData(_dataBuffer, int(text));
    }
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

void QTelnet::onSslErrors(const QList<QSslError> &errors)
{
    if (!_tlsAttempt || errors.isEmpty())
        return;
    // Several errors may come together (a self-signed certificate for another name); the
    // most fundamental one is named.
    bool untrusted = false, expired = false, mismatch = false;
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
        case QSslError::HostNameMismatch:
            mismatch = true;
            break;
        default:
            break;
        }
    }
    if (untrusted)
        reportEncryptionFailure(QStringLiteral("Das Zertifikat des Servers ist nicht vertrauenswürdig"));
    else if (expired)
        reportEncryptionFailure(QStringLiteral("Das Zertifikat des Servers ist abgelaufen"));
    else if (mismatch)
        reportEncryptionFailure(QStringLiteral("Der Servername passt nicht zum Zertifikat"));
    else
        reportEncryptionFailure(QStringLiteral("TLS-Verbindung fehlgeschlagen: ") +
                                errors.first().errorString());
}

void QTelnet::onErrorOccurred(QAbstractSocket::SocketError err)
{
    if (!_tlsAttempt)
        return;
    // Errors before the TCP connection stands (refused, host not found) are ordinary
    // connection failures; anything after it and before encryption is the handshake failing.
    const bool tlsError = err == QAbstractSocket::SslHandshakeFailedError ||
                          err == QAbstractSocket::SslInternalError ||
                          err == QAbstractSocket::SslInvalidUserDataError;
    if (tlsError || _tlsHandshaking)
        reportEncryptionFailure(QStringLiteral("TLS-Verbindung fehlgeschlagen: ") + errorString());
}

void QTelnet::onStateChanged(QAbstractSocket::SocketState state)
{
    // A handshake that ended without any error signal still has to be explained.
    if (state == QAbstractSocket::UnconnectedState && _tlsAttempt && _tlsHandshaking)
        reportEncryptionFailure(QStringLiteral("TLS-Verbindung fehlgeschlagen: ") + errorString());
    if (state == QAbstractSocket::UnconnectedState) {
        _tlsAttempt = false;
        _tlsHandshaking = false;
    }
}

void QTelnet::reportEncryptionFailure(const QString &reason)
{
    // Once per attempt, however many error signals the failure produces.
    _tlsAttempt = false;
    _tlsHandshaking = false;
    emit encryptionFailed(reason);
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

bool QTelnet::EngineEvents::linkUp() const
{
    return m_owner.isConnected();
}
