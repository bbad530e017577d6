#pragma once

// Shared pieces of the main-window tests: a scripted loopback game server, a fresh
// configuration file beside the test executable, and a window that has settled (its news
// request to a dead port has failed) with an empty console.

#include "Config.h"
#include "ConfigFile.h"
#include "DefaultSettings.h"
#include "Kelvor.h"
#include "QTextConsole.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>
#include <memory>

namespace fixture
{

// A game server on 127.0.0.1 that records every byte it receives, across connections.
class GameServer : public QObject
{
public:
    GameServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                client = s;
                ++connections;
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { received += s->readAll(); });
                QObject::connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    ++disconnections;
                    if (client == s)
                        client = nullptr;
                    s->deleteLater();
                });
                if (onConnect)
                    onConnect(s);
            }
        });
    }

    quint16 port() const { return server.serverPort(); }

    // Writes and flushes at once, so that the next send arrives as a read of its own.
    void send(const QByteArray &bytes)
    {
        QVERIFY(client);
        client->write(bytes);
        client->flush();
    }

    void drop()
    {
        if (client)
            client->disconnectFromHost();
    }

    QTcpServer server;
    QTcpSocket *client = nullptr;
    QByteArray received;
    int connections = 0;
    int disconnections = 0;
    std::function<void(QTcpSocket *)> onConnect;
};

inline void registerFonts()
{
    static bool done = false;
    if (!done) {
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Consolas.ttf"));
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/carolingia.ttf"));
        done = true;
    }
}

template <typename T> T *child(QObject *w, const char *name)
{
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

inline QTextConsole *console(Kelvor *w)
{
    return child<QTextConsole>(w, "txtConsole");
}

inline QString consoleText(Kelvor *w)
{
    return console(w)->toPlainText();
}

inline QString statusText(Kelvor *w)
{
    return child<QStatusBar>(w, "statusBar")->currentMessage();
}

// Builds a window, lets its news request fail and empties the console, so tests see only
// their own text.
inline std::unique_ptr<Kelvor> makeWindow(bool show = false)
{
    registerFonts();
    Kelvor::setNewsUrl(QUrl(QStringLiteral("https://127.0.0.1:1/kelvor/news")));
    std::unique_ptr<Kelvor> w(new Kelvor());
    if (show) {
        w->show();
        QApplication::setActiveWindow(w.get());
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("window not active");
    }
    QTextConsole *c = console(w.get());
    if (!QTest::qWaitFor([c] { return c->toPlainText().contains(QStringLiteral("News nicht erreichbar!")); },
                         10000))
        qWarning("news failure not shown");
    c->clear();
    return w;
}

// Connects the window to the server through the connection row, as a player would.
inline bool connectWindow(Kelvor *w, GameServer &server)
{
    child<QLineEdit>(w, "txtAddr")->setText(QStringLiteral("127.0.0.1"));
    child<QSpinBox>(w, "sbPort")->setValue(server.port());
    child<QCheckBox>(w, "cbTLS")->setChecked(false);
    const int before = server.connections;
    QTest::mouseClick(child<QPushButton>(w, "btConnect"), Qt::LeftButton);
    return QTest::qWaitFor(
        [&] {
            return server.connections > before && server.client &&
                   statusText(w).startsWith(QStringLiteral("Verbunden zu"));
        },
        10000);
}

} // namespace fixture
