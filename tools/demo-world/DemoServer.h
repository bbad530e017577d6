#pragma once

#include "tools/demo-world/World.h"

#include <QHostAddress>
#include <QObject>

#include <memory>

class QFile;
class QTcpServer;
class Session;

// Listens on a loopback address and runs one Session per client.
class DemoServer : public QObject
{
    Q_OBJECT

public:
    struct Options {
        QHostAddress host = QHostAddress::LocalHost;
        quint16 port = 4712;
        QString transcript; // append every byte received from clients to this file
        bool once = false;  // stop after the first client has gone
        int maxClients = 256;
        int tellSeconds = 0;       // a tell to every player this often (0: only on "winke")
        double monsterSeconds = 0; // a monster attacks every player this often (0: none)
    };

    explicit DemoServer(QObject *parent = nullptr);
    ~DemoServer() override;

    // Returns false and sets errorString() if the address cannot be used.
    bool start(const Options &options);
    QString errorString() const { return m_error; }
    quint16 port() const;
    int sessionCount() const { return m_sessions; }

signals:
    void message(const QString &text);
    void done();

private:
    void onNewConnection();

    QTcpServer *m_server;
    Options m_options;
    std::unique_ptr<QFile> m_transcript;
    const World m_world;
    QString m_error;
    int m_nextId = 1;
    int m_sessions = 0;
};
