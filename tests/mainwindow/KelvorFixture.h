#pragma once

// Shared pieces of the main-window tests: a scripted loopback game server, a fresh
// configuration file beside the test executable, and a window whose news request never
// answers, with an empty console.

#include "config/Config.h"
#include "config/DefaultSettings.h"
#include "config/Extras.h"
#include "console/QTextConsole.h"
#include "mainwindow/Kelvor.h"
#include "mainwindow/WindowAlert.h"
#include "tests/common/ActiveWindow.h"
#include "tests/common/Child.h"
#include "tests/common/ConfigFile.h"
#include "tests/common/SilentNewsServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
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

// The window's dialog of that object name (the dialogs live as top-level widgets).
inline QDialog *dialog(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String(name))
            return qobject_cast<QDialog *>(w);
    }
    return nullptr;
}

inline QTextConsole *console(Kelvor *w)
{
    return child<QTextConsole>(w, "txtConsole");
}

inline QString consoleText(Kelvor *w)
{
    return console(w)->toPlainText();
}

// The window's call for the player's attention, as a rule's alert reaches it.
inline WindowAlert *alertOf(Kelvor *w)
{
    return w->findChild<WindowAlert *>(QStringLiteral("windowAlert"));
}

inline QString statusText(Kelvor *w)
{
    return child<QStatusBar>(w, "statusBar")->currentMessage();
}

// Builds a window whose news never come, so tests see only their own text.
inline std::unique_ptr<Kelvor> makeWindow(bool show = false)
{
    registerFonts();
    SilentNewsServer::silenceNews();
    std::unique_ptr<Kelvor> w(new Kelvor());
    if (show && !showActive(*w))
        qWarning("window not active");
    console(w.get())->clear();
    return w;
}

// The connection row set to a plain (unencrypted) loopback server on `port`.
inline void fillConnectionRow(Kelvor *w, quint16 port)
{
    child<QLineEdit>(w, "txtAddr")->setText(QStringLiteral("127.0.0.1"));
    child<QSpinBox>(w, "sbPort")->setValue(port);
    child<QCheckBox>(w, "cbTLS")->setChecked(false);
}

// Connects the window to the server through the connection row, as a player would.
inline bool connectWindow(Kelvor *w, GameServer &server)
{
    fillConnectionRow(w, server.port());
    const int before = server.connections;
    QTest::mouseClick(child<QPushButton>(w, "btConnect"), Qt::LeftButton);
    return QTest::qWaitFor(
        [&] {
            return server.connections > before && server.client &&
                   statusText(w).startsWith(QStringLiteral("Verbunden zu"));
        },
        10000);
}

// Makes a shown window with its session log switched on and connects it to the server. The
// caller declares the window before the server, so that the connection ends first.
inline bool connectLoggedWindow(std::unique_ptr<Kelvor> &w, GameServer &server)
{
    w = makeWindow(true);
    child<QCheckBox>(w.get(), "cbLog")->setChecked(true);
    return connectWindow(w.get(), server);
}

// Types a marker line and waits until the server has it: everything sent before it has
// arrived too, so "nothing else was sent" is checked without waiting blindly. Returns what
// came before the marker and empties the server's record for the next check.
inline QByteArray receivedUpToMarker(Kelvor *w, GameServer &server)
{
    QComboBox *cmd = child<QComboBox>(w, "cbCmd");
    cmd->setFocus();
    QTest::keyClicks(cmd, QStringLiteral("ende"));
    QTest::keyClick(cmd, Qt::Key_Return);
    if (!QTest::qWaitFor([&] { return server.received.endsWith("ende\r\n"); }, 10000))
        return "marker never arrived: " + server.received;
    QByteArray r = server.received;
    r.chop(6);
    server.received.clear();
    return r;
}

// Reads the one session log in logs/ of the working directory (each test has its own) into
// *bytes. False, with a warning saying why, where there is not exactly one or it cannot be read.
inline bool readSessionLog(QByteArray *bytes)
{
    const QStringList logs = QDir(QStringLiteral("logs")).entryList({QStringLiteral("*.log")}, QDir::Files);
    if (logs.size() != 1) {
        qWarning("%d session logs in logs/ instead of one", int(logs.size()));
        return false;
    }
    QFile log(QStringLiteral("logs/") + logs.first());
    if (!log.open(QIODevice::ReadOnly)) {
        qWarning("cannot read %s", qPrintable(log.fileName()));
        return false;
    }
    *bytes = log.readAll();
    return true;
}

} // namespace fixture
