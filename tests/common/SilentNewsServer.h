#pragma once

// The one way the tests keep the start-up news out of the console: the news address points
// at a loopback server that accepts the connection and never says a word, so the request
// stays pending for the lifetime of every window and no text (neither news nor the failure
// line) ever lands in the console while a test looks at it. A dead port would answer with a
// failure line at a moment of its own choosing, and depends on nothing listening there.

#include "mainwindow/Kelvor.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

class SilentNewsServer : public QTcpServer
{
public:
    explicit SilentNewsServer(QObject *parent = nullptr) : QTcpServer(parent)
    {
        if (!listen(QHostAddress::LocalHost))
            qFatal("silent news server: %s", qPrintable(errorString()));
        // Every connection is taken and kept open: left pending, they would fill the accept
        // queue after a few dozen windows, and a later window's request would then time out
        // and print its failure line in the middle of a test.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/kelvor/news").arg(serverPort())); }

    // Points every window made from now on at the one server of this process.
    static void silenceNews()
    {
        static SilentNewsServer *server = new SilentNewsServer(qApp);
        Kelvor::setNewsUrl(server->url());
    }
};
