// kelvor-demo-world: a small stand-in for the Skarvenn game server, for trying the client
// and for its end-to-end tests. Loopback only; any name and password are accepted.

#include "tools/demo-world/DemoServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

// Sets up the options, checks each value in turn, then hands them to the server and runs the event
// loop. A value that fails its check returns 2 before any server exists, a failed start returns 1,
// and otherwise the event loop's own result is returned.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvor-demo-world"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A small telnet game world for trying Kelvor."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("TCP port (0 picks a free one)."), QStringLiteral("N"),
                                        QStringLiteral("4712"));
    const QCommandLineOption hostOption(QStringLiteral("host"),
                                        QStringLiteral("Loopback address to listen on."),
                                        QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption transcriptOption(
        QStringLiteral("transcript"), QStringLiteral("Append every byte received from clients to FILE."),
        QStringLiteral("FILE"));
    const QCommandLineOption onceOption(QStringLiteral("once"),
                                        QStringLiteral("Exit when the first client has gone."));
    const QCommandLineOption maxOption(QStringLiteral("max-clients"),
                                       QStringLiteral("Clients served at once."), QStringLiteral("N"),
                                       QStringLiteral("256"));
    const QCommandLineOption tellOption(QStringLiteral("tells"),
                                        QStringLiteral("Seconds between the tells Mira sends every player "
                                                       "(0: only when the player waves)."),
                                        QStringLiteral("SECONDS"), QStringLiteral("60"));
    const QCommandLineOption monsterOption(
        QStringLiteral("monster"),
        QStringLiteral("Seconds between the attacks of a monster on every player, with the hit points in "
                       "the prompt (0: no monster, the plain prompt)."),
        QStringLiteral("SECONDS"), QStringLiteral("0"));
    // The defaults are strings too, so they pass through the same conversions and checks below as
    // typed values. process() ends the program itself after the help text or on an unknown option.
    parser.addOptions(
        {portOption, hostOption, transcriptOption, onceOption, maxOption, tellOption, monsterOption});
    parser.process(app);

    // Buffered: the error messages reach stderr when this object is destroyed on return.
    QTextStream err(stderr);
    DemoServer::Options options;
    bool ok = false;
    // The range is tested before the cast to 16 bits, which would turn 65536 into 0, the value
    // that asks for a free port. A negative number already fails in toUInt.
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        err << "kelvor-demo-world: invalid port " << parser.value(portOption) << "\n";
        return 2;
    }
    options.port = quint16(port);
    const QString host = parser.value(hostOption);
    // QHostAddress parses numeric addresses and looks up no names, so "localhost" is translated by
    // hand. Text it cannot parse leaves a null address, caught next.
    options.host =
        host == QLatin1String("localhost") ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(host);
    if (options.host.isNull()) {
        err << "kelvor-demo-world: invalid address " << host << "\n";
        return 2;
    }
    options.transcript = parser.value(transcriptOption);
    options.once = parser.isSet(onceOption);
    options.maxClients = parser.value(maxOption).toInt(&ok);
    if (!ok || options.maxClients < 1) {
        err << "kelvor-demo-world: invalid client limit " << parser.value(maxOption) << "\n";
        return 2;
    }

    options.tellSeconds = parser.value(tellOption).toInt(&ok);
    if (!ok || options.tellSeconds < 0) {
        err << "kelvor-demo-world: invalid tell interval " << parser.value(tellOption) << "\n";
        return 2;
    }

    options.monsterSeconds = parser.value(monsterOption).toDouble(&ok);
    if (!ok || !(options.monsterSeconds >= 0) || options.monsterSeconds > 86400) {
        err << "kelvor-demo-world: invalid monster interval " << parser.value(monsterOption) << "\n";
        return 2;
    }

    DemoServer server;
    // Both signals are connected before start(), so whatever it emits is already heard.
    QObject::connect(&server, &DemoServer::message, [](const QString &text) {
        // One line per event, flushed at once: tests and scripts read it while we run.
        QTextStream out(stdout);
        out << "kelvor-demo-world: " << text << "\n";
        // Two buffers lie in the way: this empties the text stream into stdout, and fflush then
        // empties the C library's own, which holds text back when stdout is a pipe.
        out.flush();
        std::fflush(stdout);
    });
    // Queued, because quit() has no effect before exec() runs; the queued call waits for the event
    // loop.
    QObject::connect(&server, &DemoServer::done, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (!server.start(options)) {
        err << "kelvor-demo-world: " << server.errorString() << "\n";
        return 1;
    }
    return app.exec();
}
