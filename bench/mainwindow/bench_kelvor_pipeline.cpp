// Throughput, cost growth and memory of the main window's incoming pipeline (Kelvor::addText
// into the real console, with its per-chunk configuration and autologin reads), side by side
// with a naive QTextBrowser that inserts every SGR segment by itself.
//
//   bench_kelvor_pipeline [--lines N]          runs every mode in a child process and compares
//   bench_kelvor_pipeline --mode M [--lines N] one mode: kelvor, kelvor-log-autologin, baseline
//   bench_kelvor_pipeline --long [KB ...]      one line without line end per size, through
//                                              addText, against the naive view (small sizes)
//   bench_kelvor_pipeline --player [KB ...]    the real window connected to a loopback server
//                                              that sends one long line; a command is typed
//                                              as the line starts to arrive (run under tools/x11-run.sh
//                                              with QT_QPA_PLATFORM=xcb for real painting)
//   bench_kelvor_pipeline --dense [KB ...]     CPU per MB of a line that changes colour every
//                                              few characters and of one full of combining
//                                              marks and joiners, against the plain coloured
//                                              line of --long as the baseline
//   bench_kelvor_pipeline --keys [KB]          the real window and a loopback server sending
//                                              each kind of long line; a command is typed every
//                                              50 ms while it arrives: p50/p95/max until it
//                                              reaches the server (under tools/x11-run.sh)
//
// Each mode runs in its own process so that its memory figure is not blurred by another's.

#include "bench/common/MudStream.h"
#include "bench/common/ProcessMeter.h"
#include "config/Config.h"
#include "config/DefaultSettings.h"
#include "crypto/Crypto.h"
#include "mainwindow/Kelvor.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "console/QTextConsole.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// The naive way: decode each chunk, then one insertText per segment between SGR sequences,
// with the format kept in a variable, and scroll after each chunk.
class NaiveConsole
{
public:
    explicit NaiveConsole(QTextBrowser *b) : browser(b), sgr(QStringLiteral("\x1b\\[([0-9;]+)m")) {}

    void add(const char *data, int len)
    {
        const QString text = QString::fromUtf8(data, len);
        QTextCursor cursor = browser->textCursor();
        cursor.movePosition(QTextCursor::End);
        int last = 0;
        auto it = sgr.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            cursor.insertText(text.mid(last, m.capturedStart() - last), format);
            for (const QString &code : m.captured(1).split(QLatin1Char(';'))) {
                const int c = code.toInt();
                if (c == 0)
                    format = QTextCharFormat();
                else if (c >= 30 && c <= 37)
                    format.setForeground(QColor::fromRgb(c & 1 ? 187 : 0, c & 2 ? 187 : 0, c & 4 ? 187 : 0));
            }
            last = m.capturedEnd();
        }
        cursor.insertText(text.mid(last), format);
        browser->verticalScrollBar()->setValue(browser->verticalScrollBar()->maximum());
    }

private:
    QTextBrowser *browser;
    QRegularExpression sgr;
    QTextCharFormat format;
};

// One line without line end: words of letters, now and then a coloured one. With
// "digits", an SGR sequence that never ends: ESC [ and digits only.
QByteArray makeLongLine(qint64 bytes, bool digits)
{
    QByteArray out;
    out.reserve(int(bytes));
    if (digits) {
        out = "\x1b[";
        out += QByteArray(int(bytes) - 2, '7');
        return out;
    }
    quint32 seed = 777;
    while (out.size() < bytes) {
        seed = seed * 1664525u + 1013904223u;
        if ((seed >> 8) % 16 == 0)
            out += "\x1b[1;33mgold\x1b[0m ";
        else
            out += QByteArray("Skarvenn" + ((seed >> 12) % 6)) + ' ';
    }
    out.truncate(int(bytes));
    return out;
}

enum class LineKind { Plain, Dense, Marks };

// One line without line end whose colour changes every two to four characters: the
// worst a server's rainbow or a coloured map row does to the console.
QByteArray makeDenseLine(qint64 bytes)
{
    QByteArray out;
    out.reserve(int(bytes) + 16);
    quint32 seed = 4242;
    while (out.size() < bytes) {
        seed = seed * 1664525u + 1013904223u;
        out += "\x1b[";
        if ((seed >> 20) % 5 == 0)
            out += "1;";
        out += QByteArray::number(31 + (seed >> 8) % 7);
        out += 'm';
        out += QByteArray("Skarvenn", 2 + int((seed >> 12) % 3));
        if ((seed >> 16) % 4 == 0)
            out += ' ';
    }
    out.truncate(int(bytes));
    return out;
}

// One line without line end of letters carrying several combining marks each, and words
// glued by zero-width joiners: text the shaper has to work hard on.
QByteArray makeMarksLine(qint64 bytes)
{
    static const char *const pieces[] = {
        "a\xcc\x81\xcc\x88",
        "o\xcc\x83\xcc\xa3\xcc\x84",
        "e\xcc\x8a\xcc\xa7",
        "u\xcc\x88\xcc\x81\xcc\xb1",
        "n\xe2\x80\x8di\xe2\x80\x8dx",
        "\xe0\xa4\x95\xe0\xa5\x8d\xe2\x80\x8d\xe0\xa4\xb7",
        "Z\xcd\x91\xcd\x8b\xcd\x92\xcc\x80",
        " ",
    };
    QByteArray out;
    out.reserve(int(bytes) + 16);
    quint32 seed = 99;
    while (out.size() < bytes) {
        seed = seed * 1664525u + 1013904223u;
        out += pieces[(seed >> 8) % 8];
    }
    // Never end inside a character.
    int cut = int(bytes);
    while (cut > 0 && (quint8(out.at(cut)) & 0xc0) == 0x80)
        --cut;
    out.truncate(cut);
    return out;
}

QByteArray makeLine(LineKind kind, qint64 bytes)
{
    switch (kind) {
    case LineKind::Dense:
        return makeDenseLine(bytes);
    case LineKind::Marks:
        return makeMarksLine(bytes);
    case LineKind::Plain:
        break;
    }
    return makeLongLine(bytes, false);
}

// True if the console's viewport shows ink in the row of the document's newest line.
bool newestLinePainted(QTextConsole *console)
{
    console->scrollToBottom();
    QCoreApplication::processEvents();
    // The end of the newest line with text: the stream usually ends with a line end.
    QTextDocument *doc = console->document();
    int end = doc->characterCount() - 1;
    while (end > 0 &&
           (doc->characterAt(end - 1).isSpace() || doc->characterAt(end - 1) == QChar::LineSeparator))
        --end;
    QTextCursor last(doc);
    last.setPosition(end);
    const QRect line = console->cursorRect(last);
    const QImage shot = console->viewport()->grab().toImage();
    if (!shot.rect().contains(line.center()))
        return false;
    const QRgb background = shot.pixel(shot.width() - 1, qBound(0, line.top() - 2, shot.height() - 1));
    int ink = 0;
    for (int y = qMax(0, line.top()); y <= qMin(shot.height() - 1, line.bottom()); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ink += shot.pixel(x, y) != background;
    return ink > 10;
}

Kelvor *makeWindow()
{
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Consolas.ttf"));
    QFile::remove(Config::filePath());
    DefaultSettings();
    Kelvor::setNewsUrl(QUrl(QStringLiteral("https://127.0.0.1:1/kelvor/news")));
    auto *window = new Kelvor;
    window->show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents();
    return window;
}

// The window connects to the stand-in server on loopback, without TLS.
void connectTo(Kelvor *window, int port)
{
    window->findChild<QLineEdit *>(QStringLiteral("txtAddr"))->setText(QStringLiteral("127.0.0.1"));
    window->findChild<QSpinBox *>(QStringLiteral("sbPort"))->setValue(port);
    window->findChild<QCheckBox *>(QStringLiteral("cbTLS"))->setChecked(false);
    window->findChild<QPushButton *>(QStringLiteral("btConnect"))->click();
}

// One long line through addText (or the naive view), CPU time of the whole run.
int runLongLine(qint64 bytes, bool naiveView, bool digits, LineKind kind = LineKind::Plain)
{
    const QByteArray line = digits ? makeLongLine(bytes, true) : makeLine(kind, bytes);
    std::unique_ptr<Kelvor> window;
    std::unique_ptr<QTextBrowser> browser;
    std::unique_ptr<NaiveConsole> naive;
    if (naiveView) {
        browser.reset(new QTextBrowser);
        browser->resize(1400, 900);
        browser->show();
        naive.reset(new NaiveConsole(browser.get()));
    } else {
        window.reset(makeWindow());
    }
    const qint64 cpuStart = ProcessMeter::cpuNs();
    QElapsedTimer wall;
    wall.start();
    int chunks = 0;
    for (int at = 0; at < line.size(); at += MudStream::ChunkSize) {
        const int len = std::min(MudStream::ChunkSize, int(line.size()) - at);
        if (naive)
            naive->add(line.constData() + at, len);
        else
            window->addText(line.constData() + at, len);
        if (++chunks % 64 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    const double cpu = (ProcessMeter::cpuNs() - cpuStart) / 1e9;
    bool painted = true;
    if (window)
        painted = newestLinePainted(window->findChild<QTextConsole *>(QStringLiteral("txtConsole")));
    std::printf("RESULT bytes=%lld cpu_seconds=%.3f wall_seconds=%.3f cpu_s_per_mb=%.3f painted=%d\n", bytes,
                cpu, wall.nsecsElapsed() / 1e9, cpu / (bytes / 1048576.0), painted ? 1 : 0);
    std::fflush(stdout);
    return 0;
}

// The stand-in servers listen on loopback, tell their port ("PORT n") and take one client.
QTcpSocket *acceptPlayer(QTcpServer &server)
{
    server.listen(QHostAddress::LocalHost, 0);
    std::printf("PORT %d\n", server.serverPort());
    std::fflush(stdout);
    return server.waitForNewConnection(60000) ? server.nextPendingConnection() : nullptr;
}

// The stand-in game server: sends one line of the given size at once, then waits for the
// command and tells how long after its own last byte the command came.
int runServer(qint64 bytes)
{
    QTcpServer server;
    QTcpSocket *s = acceptPlayer(server);
    if (!s)
        return 1;
    const QByteArray line = makeLongLine(bytes, false);
    s->write("Willkommen in Skarvenn!\n");
    s->waitForBytesWritten(5000);
    QElapsedTimer clock;
    clock.start();
    s->write(line);
    while (s->bytesToWrite() > 0)
        s->waitForBytesWritten(60000);
    const qint64 lastByte = clock.nsecsElapsed();
    // The command may have come in while the line was still going out: it is then already
    // in the socket's buffer, and waiting for more would wait for nothing.
    QByteArray received = s->readAll();
    while (!received.contains('\n') && s->state() == QAbstractSocket::ConnectedState) {
        if (s->waitForReadyRead(120000))
            received += s->readAll();
        else
            break;
    }
    const qint64 command = clock.nsecsElapsed();
    std::printf("RESULT bytes=%lld send_seconds=%.3f command_after_last_byte_s=%.3f command=%s\n", bytes,
                lastByte / 1e9, (command - lastByte) / 1e9, received.trimmed().constData());
    std::fflush(stdout);
    return 0;
}

// Runs the event loop for a while without spinning, so the client's CPU time is its own work.
void waitForEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The player: the real window connects to the server child, and a command is typed into the
// command line as soon as the long line starts to show.
int runPlayer(qint64 bytes)
{
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--mode"), QStringLiteral("serve"), QStringLiteral("--bytes"),
                  QString::number(bytes)});
    server.waitForReadyRead(10000);
    const QByteArray first = server.readLine();
    const int port = first.mid(5).trimmed().toInt();

    std::unique_ptr<Kelvor> window(makeWindow());
    auto *console = window->findChild<QTextConsole *>(QStringLiteral("txtConsole"));
    auto *cmd = window->findChild<QComboBox *>(QStringLiteral("cbCmd"));
    connectTo(window.get(), port);

    bool typed = false;
    QObject::connect(console->document(), &QTextDocument::contentsChanged, cmd, [&] {
        // Only the newest paragraph is looked at: reading the whole document on every change
        // would make the harness itself quadratic in the line's length.
        if (typed || !console->document()->lastBlock().text().contains(QLatin1String("Skarvenn Skarvenn")))
            return;
        typed = true;
        // Keys as the window system would deliver them: queued behind the socket reads.
        cmd->setFocus();
        for (const QChar c : QStringLiteral("schau")) {
            QCoreApplication::postEvent(cmd, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(c)));
            QCoreApplication::postEvent(cmd,
                                        new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c)));
        }
        QCoreApplication::postEvent(cmd, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        QCoreApplication::postEvent(cmd, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
    });
    const qint64 cpuStart = ProcessMeter::cpuNs();
    while (server.state() != QProcess::NotRunning)
        waitForEvents(50);
    const QByteArray out = server.readAllStandardOutput();
    // Let the rest of the line arrive and show before the figures of the window are taken.
    QElapsedTimer drain;
    drain.start();
    // The console may have dropped the oldest part of a very long line by then, so "shown
    // whole" is when the document stops growing, not when it holds every byte.
    int before = -1;
    while (console->document()->characterCount() < bytes && drain.elapsed() < 120000 &&
           console->document()->characterCount() != before) {
        before = console->document()->characterCount();
        waitForEvents(500);
    }
    std::printf("%s", out.constData());
    std::printf("RESULT client_cpu_seconds=%.3f shown_characters=%d painted=%d\n",
                (ProcessMeter::cpuNs() - cpuStart) / 1e9, console->document()->characterCount(),
                newestLinePainted(console) ? 1 : 0);
    std::fflush(stdout);
    return 0;
}

// The stand-in server for --keys: sends a greeting, one long line of the given kind and an
// end marker line, and writes down when each command line ("k<number>") arrived. Prints
// "CMD number nanoseconds" per command once the client has gone.
int runKeyServer(LineKind kind, qint64 bytes)
{
    QTcpServer server;
    QTcpSocket *s = acceptPlayer(server);
    if (!s)
        return 1;
    const QByteArray line = "Willkommen in Skarvenn!\n" + makeLine(kind, bytes) + "\nENDE\n";
    int sent = 0;
    QByteArray received;
    std::vector<std::pair<int, qint64>> commands;
    auto pump = [&] {
        while (sent < line.size() && s->bytesToWrite() < 256 * 1024) {
            const int n = std::min(64 * 1024, int(line.size()) - sent);
            s->write(line.constData() + sent, n);
            sent += n;
        }
    };
    QObject::connect(s, &QTcpSocket::bytesWritten, s, pump);
    QObject::connect(s, &QTcpSocket::readyRead, s, [&] {
        const qint64 now = ProcessMeter::monotonicNs();
        received += s->readAll();
        int eol;
        while ((eol = received.indexOf('\n')) >= 0) {
            const QByteArray cmd = received.left(eol).trimmed();
            received.remove(0, eol + 1);
            if (cmd.startsWith('k'))
                commands.emplace_back(cmd.mid(1).toInt(), now);
        }
    });
    QEventLoop loop;
    QObject::connect(s, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    pump();
    if (s->state() == QAbstractSocket::ConnectedState)
        loop.exec();
    for (const auto &c : commands)
        std::printf("CMD %d %lld\n", c.first, static_cast<long long>(c.second));
    std::fflush(stdout);
    return 0;
}

// The player for --keys: the real window connects to the key server; while the long line
// arrives, a thread types "k<number>" and Return into the command line every 50 ms, the way
// the window system queues key events behind the socket reads. Prints the latency from the
// key events to the command's arrival at the server.
int runKeyPlayer(LineKind kind, qint64 bytes)
{
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--mode"), QStringLiteral("serve-keys"), QStringLiteral("--kind"),
                  QString::number(int(kind)), QStringLiteral("--bytes"), QString::number(bytes)});
    server.waitForReadyRead(10000);
    const int port = server.readLine().mid(5).trimmed().toInt();

    std::unique_ptr<Kelvor> window(makeWindow());
    auto *console = window->findChild<QTextConsole *>(QStringLiteral("txtConsole"));
    auto *cmd = window->findChild<QComboBox *>(QStringLiteral("cbCmd"));
    connectTo(window.get(), port);
    cmd->setFocus();

    // The newest line with text: lines share paragraphs, separated by U+2028.
    auto lastLine = [console] {
        QTextBlock b = console->document()->lastBlock();
        while (b.isValid() && b.length() <= 1)
            b = b.previous();
        QString text = b.isValid() ? b.text() : QString();
        while (text.endsWith(QChar(QChar::LineSeparator)))
            text.chop(1);
        return text.section(QChar(QChar::LineSeparator), -1);
    };
    QElapsedTimer waited;
    waited.start();
    // The line starts right behind the greeting, which may not stay the newest line for long.
    while (console->document()->find(QStringLiteral("Willkommen in Skarvenn")).isNull() &&
           waited.elapsed() < 30000)
        waitForEvents(5);

    std::atomic<bool> done{false};
    std::vector<qint64> posted;
    posted.reserve(100000);
    std::thread typist([&] {
        while (!done) {
            const int n = int(posted.size());
            posted.push_back(ProcessMeter::monotonicNs());
            const QString text = QStringLiteral("k%1").arg(n);
            for (const QChar c : text) {
                const int key = c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_K;
                QCoreApplication::postEvent(cmd,
                                            new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(c)));
                QCoreApplication::postEvent(
                    cmd, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(c)));
            }
            QCoreApplication::postEvent(cmd, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
            QCoreApplication::postEvent(cmd,
                                        new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const qint64 cpuStart = ProcessMeter::cpuNs();
    while (lastLine() != QLatin1String("ENDE") && waited.elapsed() < 600000)
        waitForEvents(5);
    done = true;
    typist.join();
    const double cpu = (ProcessMeter::cpuNs() - cpuStart) / 1e9;
    // The last commands still go out.
    waitForEvents(500);
    window.reset();
    server.waitForFinished(30000);

    std::vector<double> latencies;
    for (const QByteArray &l : server.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = l.split(' ');
        if (f.size() == 3 && f[0] == "CMD") {
            const int n = f[1].toInt();
            if (n >= 0 && n < int(posted.size()))
                latencies.push_back((f[2].toLongLong() - posted[size_t(n)]) / 1e6);
        }
    }
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) {
        return latencies.empty() ? -1.0
                                 : latencies[std::min(latencies.size() - 1, size_t(q * latencies.size()))];
    };
    std::printf("RESULT commands=%zu typed=%zu p50_ms=%.1f p95_ms=%.1f max_ms=%.1f client_cpu_s=%.3f\n",
                latencies.size(), posted.size(), at(0.5), at(0.95),
                latencies.empty() ? -1.0 : latencies.back(), cpu);
    std::fflush(stdout);
    return 0;
}

QByteArray runChild(const QStringList &args)
{
    QTemporaryDir work; // logs land here, not in the caller's directory
    QProcess child;
    child.setWorkingDirectory(work.path());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    return child.readAllStandardOutput();
}

double field(const QByteArray &out, const char *key)
{
    for (const QByteArray &line : out.split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        for (const QByteArray &kv : line.split(' ')) {
            const int eq = kv.indexOf('=');
            if (eq > 0 && kv.left(eq) == key)
                return kv.mid(eq + 1).toDouble();
        }
    }
    return -1;
}

QList<qint64> sizesFrom(const QStringList &args, int at, const QList<qint64> &defaults)
{
    QList<qint64> sizes;
    for (int i = at + 1; i < args.size() && !args.at(i).startsWith(QLatin1String("--")); ++i)
        sizes << args.at(i).toLongLong() * 1024;
    return sizes.isEmpty() ? defaults : sizes;
}

// What this machine takes to copy the document's kept text in pieces as long as its stretches
// of one format, once into memory fresh from the system (every page faulted in on first touch)
// and once into memory already in use: the baseline for the toolkit's compaction of its text
// buffer, which copies exactly that into a new buffer.
struct CopyCost {
    double freshUs = 0, residentUs = 0;
};

CopyCost copyCost(const QTextDocument *document)
{
    qint64 fragments = 0;
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
            ++fragments;
    const size_t bytes = size_t(document->characterCount()) * sizeof(QChar);
    const size_t piece = std::max<size_t>(1, bytes / size_t(std::max<qint64>(1, fragments)));
    std::vector<char> source(bytes, 'x');
    auto copyInto = [&](char *target) {
        QElapsedTimer t;
        t.start();
        for (size_t at = 0; at < bytes; at += piece)
            std::memcpy(target + at, source.data() + at, std::min(piece, bytes - at));
        return t.nsecsElapsed() / 1e3;
    };
    CopyCost cost;
    char *target = static_cast<char *>(std::malloc(bytes));
    if (!target)
        return cost;
    cost.freshUs = copyInto(target);
    cost.residentUs = copyInto(target);
    // Read back so that neither copy can be left out.
    if (target[bytes / 2] != 'x')
        cost.freshUs = -1;
    std::free(target);
    return cost;
}

int runMode(const QString &mode, int lines)
{
    const QByteArray stream = MudStream::lines(lines);
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Consolas.ttf"));

    QFile::remove(Config::filePath());
    DefaultSettings();
    QDir().mkpath(QDir::currentPath() + QStringLiteral("/logs"));
    const bool extras = mode == QLatin1String("kelvor-log-autologin");
    if (extras) {
        std::unique_ptr<QSettings> s(Config::open());
        s->beginGroup(QLatin1String(Config::GroupUser));
        s->setValue(QLatin1String(Config::Autologin), QStringLiteral("1"));
        s->setValue(QLatin1String(Config::Login), QStringLiteral("Thorin"));
        s->setValue(QLatin1String(Config::Pass), Crypto::Crypto().EncryptBase64(QStringLiteral("geheim")));
        s->endGroup();
    }

    std::unique_ptr<Kelvor> window;
    std::unique_ptr<QTextBrowser> browser;
    std::unique_ptr<NaiveConsole> naive;
    if (mode == QLatin1String("baseline")) {
        browser.reset(new QTextBrowser);
        browser->resize(1400, 900);
        browser->show();
        naive.reset(new NaiveConsole(browser.get()));
    } else {
        Kelvor::setNewsUrl(QUrl(QStringLiteral("https://127.0.0.1:1/kelvor/news")));
        window.reset(new Kelvor);
        window->show();
        if (extras)
            window->findChild<QCheckBox *>(QStringLiteral("cbLog"))->setChecked(true);
    }
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents();

    const qint64 rssBefore = ProcessMeter::rssBytes();
    std::vector<qint64> cpuCosts;
    cpuCosts.reserve(stream.size() / MudStream::ChunkSize + 1);
    std::vector<qint64> costs;
    costs.reserve(stream.size() / MudStream::ChunkSize + 1);
    // The chunks after which the console dropped its oldest lines, and what they cost.
    bool droppedNow = false;
    std::vector<qint64> dropCosts;
    // The chunks without a drop once the console is full: their worst is the toolkit compacting
    // the document's text buffer, which the drops fill with unreachable text.
    std::vector<qint64> fullCosts;
    if (window)
        QObject::connect(window->findChild<QTextConsole *>(QStringLiteral("txtConsole")),
                         &QTextConsole::linesDropped, [&droppedNow] { droppedNow = true; });
    QElapsedTimer total;
    total.start();
    for (int at = 0; at < stream.size(); at += MudStream::ChunkSize) {
        const int len = std::min(MudStream::ChunkSize, int(stream.size()) - at);
        QElapsedTimer t;
        t.start();
        const qint64 cpuBefore = ProcessMeter::cpuNs();
        if (naive)
            naive->add(stream.constData() + at, len);
        else
            window->addText(stream.constData() + at, len);
        // Let the view paint now and then, as the event loop would between reads.
        if (costs.size() % 64 == 63)
            QCoreApplication::processEvents();
        costs.push_back(t.nsecsElapsed());
        cpuCosts.push_back(ProcessMeter::cpuNs() - cpuBefore);
        if (droppedNow)
            dropCosts.push_back(cpuCosts.back());
        else if (!dropCosts.empty())
            fullCosts.push_back(cpuCosts.back());
        droppedNow = false;
    }
    const double seconds = total.nsecsElapsed() / 1e9;
    const qint64 rssAfter = ProcessMeter::rssBytes();

    const size_t tenth = std::max<size_t>(1, costs.size() / 10);
    double first = 0, last = 0, cpuFirst = 0, cpuLast = 0;
    for (size_t i = 0; i < tenth; ++i) {
        first += costs[i];
        last += costs[costs.size() - 1 - i];
        cpuFirst += cpuCosts[i];
        cpuLast += cpuCosts[cpuCosts.size() - 1 - i];
    }
    first /= tenth * 1e3;
    last /= tenth * 1e3;
    cpuFirst /= tenth * 1e3;
    cpuLast /= tenth * 1e3;
    // The median shows the steady cost of a chunk, the maximum the chunk that dropped old
    // lines (or any other stall).
    auto median = [](std::vector<qint64> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2] / 1e3;
    };
    const std::vector<qint64> firstTenth(cpuCosts.begin(), cpuCosts.begin() + tenth);
    const std::vector<qint64> lastTenth(cpuCosts.end() - tenth, cpuCosts.end());
    const double cpuMax = *std::max_element(cpuCosts.begin(), cpuCosts.end()) / 1e3;
    QTextBrowser *view =
        browser ? browser.get() : window->findChild<QTextConsole *>(QStringLiteral("txtConsole"));
    const int blocks = view->document()->blockCount();
    // Lines kept: paragraphs and the line separators inside them.
    const int kept = window ? static_cast<QTextConsole *>(view)->lineCount() : blocks;
    const double height = view->document()->documentLayout()->documentSize().height();
    std::fprintf(stderr, "loop done: %d blocks, height %.0f\n", blocks, height);
    bool painted = true;
    if (window)
        painted = newestLinePainted(static_cast<QTextConsole *>(view));
    const CopyCost copy = window && !fullCosts.empty() ? copyCost(view->document()) : CopyCost();
    std::printf("RESULT %s lines=%d chunks=%zu seconds=%.3f lines_per_s=%.0f first_us=%.1f "
                "last_us=%.1f cpu_first_us=%.1f cpu_last_us=%.1f cpu_median_first_us=%.1f "
                "cpu_median_last_us=%.1f cpu_max_us=%.0f rss_per_line=%.1f rss_mb=%.1f "
                "blocks=%d height=%.0f painted=%d rss_per_kept_line=%.1f drops=%zu drop_max_us=%.0f "
                "kept_lines=%d full_other_max_us=%.0f fresh_copy_us=%.0f resident_copy_us=%.0f\n",
                qPrintable(mode), lines, costs.size(), seconds, lines / seconds, first, last, cpuFirst,
                cpuLast, median(firstTenth), median(lastTenth), cpuMax, double(rssAfter - rssBefore) / lines,
                (rssAfter - rssBefore) / 1048576.0, blocks, height, painted ? 1 : 0,
                double(rssAfter - rssBefore) / kept, dropCosts.size(),
                dropCosts.empty() ? 0.0 : *std::max_element(dropCosts.begin(), dropCosts.end()) / 1e3, kept,
                fullCosts.empty() ? 0.0 : *std::max_element(fullCosts.begin(), fullCosts.end()) / 1e3,
                copy.freshUs, copy.residentUs);
    std::fflush(stdout);
    return 0;
}

struct Result {
    double linesPerS = 0, first = 0, last = 0, rssPerLine = 0, seconds = 0, cpuFirst = 0, cpuLast = 0;
};

Result parse(const QByteArray &out)
{
    Result r;
    for (const QByteArray &line : out.split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        for (const QByteArray &kv : line.split(' ')) {
            const int eq = kv.indexOf('=');
            if (eq < 0)
                continue;
            const QByteArray k = kv.left(eq);
            const double v = kv.mid(eq + 1).toDouble();
            if (k == "lines_per_s")
                r.linesPerS = v;
            else if (k == "first_us")
                r.first = v;
            else if (k == "last_us")
                r.last = v;
            else if (k == "rss_per_line")
                r.rssPerLine = v;
            else if (k == "seconds")
                r.seconds = v;
            else if (k == "cpu_first_us")
                r.cpuFirst = v;
            else if (k == "cpu_last_us")
                r.cpuLast = v;
        }
    }
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    int lines = 300000;
    const int li = args.indexOf(QStringLiteral("--lines"));
    if (li >= 0)
        lines = args.value(li + 1).toInt();
    const int mi = args.indexOf(QStringLiteral("--mode"));
    const int bi = args.indexOf(QStringLiteral("--bytes"));
    const qint64 bytes = bi >= 0 ? args.value(bi + 1).toLongLong() : 0;
    if (mi >= 0) {
        const QString mode = args.value(mi + 1);
        if (mode == QLatin1String("longline") || mode == QLatin1String("longline-naive") ||
            mode == QLatin1String("longline-digits"))
            return runLongLine(bytes, mode.endsWith(QLatin1String("naive")),
                               mode.endsWith(QLatin1String("digits")));
        if (mode == QLatin1String("longline-dense"))
            return runLongLine(bytes, false, false, LineKind::Dense);
        if (mode == QLatin1String("longline-marks"))
            return runLongLine(bytes, false, false, LineKind::Marks);
        const int ki = args.indexOf(QStringLiteral("--kind"));
        const LineKind kind = ki >= 0 ? LineKind(args.value(ki + 1).toInt()) : LineKind::Plain;
        if (mode == QLatin1String("serve-keys"))
            return runKeyServer(kind, bytes);
        if (mode == QLatin1String("keys"))
            return runKeyPlayer(kind, bytes);
        if (mode == QLatin1String("serve"))
            return runServer(bytes);
        if (mode == QLatin1String("player"))
            return runPlayer(bytes);
        return runMode(mode, lines);
    }

    const int longAt = args.indexOf(QStringLiteral("--long"));
    if (longAt >= 0) {
        // Linear means the same CPU seconds per MB at every size; the naive view is run only
        // where it finishes in reasonable time.
        const QList<qint64> sizes =
            sizesFrom(args, longAt, {100 * 1024, 500 * 1024, 2048 * 1024, 51200 * 1024});
        std::printf("One line without line end in %d-byte chunks through addText (CPU seconds)\n",
                    MudStream::ChunkSize);
        std::printf("%-12s %12s %12s %10s %14s %14s %8s\n", "size KB", "Kelvor s", "s per MB", "painted",
                    "naive s", "naive s/MB", "digits s");
        for (const qint64 size : sizes) {
            const QString n = QString::number(size);
            const QByteArray ours = runChild(
                {QStringLiteral("--mode"), QStringLiteral("longline"), QStringLiteral("--bytes"), n});
            const QByteArray digits = runChild(
                {QStringLiteral("--mode"), QStringLiteral("longline-digits"), QStringLiteral("--bytes"), n});
            QByteArray naive;
            if (size <= 200 * 1024)
                naive = runChild({QStringLiteral("--mode"), QStringLiteral("longline-naive"),
                                  QStringLiteral("--bytes"), n});
            std::printf("%-12lld %12.3f %12.3f %10.0f %14.3f %14.3f %8.3f\n", size / 1024,
                        field(ours, "cpu_seconds"), field(ours, "cpu_s_per_mb"), field(ours, "painted"),
                        field(naive, "cpu_seconds"), field(naive, "cpu_s_per_mb"),
                        field(digits, "cpu_seconds"));
            std::fflush(stdout);
        }
        return 0;
    }

    const int denseAt = args.indexOf(QStringLiteral("--dense"));
    if (denseAt >= 0) {
        // The plain coloured line of --long is the baseline; the goal is at most 3x its
        // CPU per MB for the colour-dense and the heavily shaped line.
        const QList<qint64> sizes = sizesFrom(args, denseAt, {1024 * 1024});
        std::printf("One line without line end in %d-byte chunks through addText (CPU seconds per MB)\n",
                    MudStream::ChunkSize);
        std::printf("%-10s %12s %12s %12s %12s %12s\n", "size KB", "plain s/MB", "dense s/MB", "dense/plain",
                    "marks s/MB", "marks/plain");
        for (const qint64 size : sizes) {
            const QString n = QString::number(size);
            auto perMb = [&](const char *mode) {
                return field(
                    runChild({QStringLiteral("--mode"), QLatin1String(mode), QStringLiteral("--bytes"), n}),
                    "cpu_s_per_mb");
            };
            const double plain = perMb("longline");
            const double dense = perMb("longline-dense");
            const double marks = perMb("longline-marks");
            std::printf("%-10lld %12.3f %12.3f %12.2f %12.3f %12.2f\n", size / 1024, plain, dense,
                        plain > 0 ? dense / plain : 0.0, marks, plain > 0 ? marks / plain : 0.0);
            std::fflush(stdout);
        }
        return 0;
    }

    const int keysAt = args.indexOf(QStringLiteral("--keys"));
    if (keysAt >= 0) {
        const qint64 size = sizesFrom(args, keysAt, {1024 * 1024}).value(0);
        std::printf(
            "The real window, a loopback server sending one %lld KB line; a command typed every 50 ms "
            "while it arrives\n",
            size / 1024);
        std::printf("%-8s %10s %10s %10s %10s %14s\n", "line", "commands", "p50 ms", "p95 ms", "max ms",
                    "client CPU s");
        const char *names[] = {"plain", "dense", "marks"};
        for (int k = 0; k < 3; ++k) {
            const QByteArray out =
                runChild({QStringLiteral("--mode"), QStringLiteral("keys"), QStringLiteral("--kind"),
                          QString::number(k), QStringLiteral("--bytes"), QString::number(size)});
            std::printf("%-8s %10.0f %10.1f %10.1f %10.1f %14.3f\n", names[k], field(out, "commands"),
                        field(out, "p50_ms"), field(out, "p95_ms"), field(out, "max_ms"),
                        field(out, "client_cpu_s"));
            std::fflush(stdout);
        }
        return 0;
    }

    const int playerAt = args.indexOf(QStringLiteral("--player"));
    if (playerAt >= 0) {
        const QList<qint64> sizes = sizesFrom(args, playerAt, {100 * 1024, 2048 * 1024, 20480 * 1024});
        std::printf(
            "The real window, a loopback server sending one long line, a command typed as it arrives\n");
        std::printf("%-12s %16s %22s %14s %8s\n", "size KB", "server send s", "command after last byte s",
                    "client CPU s", "painted");
        for (const qint64 size : sizes) {
            const QByteArray out = runChild({QStringLiteral("--mode"), QStringLiteral("player"),
                                             QStringLiteral("--bytes"), QString::number(size)});
            std::printf("%-12lld %16.3f %22.3f %14.3f %8.0f\n", size / 1024, field(out, "send_seconds"),
                        field(out, "command_after_last_byte_s"), field(out, "client_cpu_seconds"),
                        field(out, "painted"));
            std::fflush(stdout);
        }
        return 0;
    }

    std::printf("Incoming pipeline, %d lines in %d-byte chunks (offscreen)\n", lines, MudStream::ChunkSize);
    QMap<QString, Result> results;
    for (const QString &mode :
         {QStringLiteral("kelvor"), QStringLiteral("kelvor-log-autologin"), QStringLiteral("baseline")}) {
        QTemporaryDir work; // logs land here, not in the caller's directory
        QProcess child;
        child.setWorkingDirectory(work.path());
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(app.applicationFilePath(),
                    {QStringLiteral("--mode"), mode, QStringLiteral("--lines"), QString::number(lines)});
        child.waitForFinished(-1);
        const QByteArray out = child.readAllStandardOutput();
        std::printf("%s", out.constData());
        results[mode] = parse(out);
    }
    const Result base = results.value(QStringLiteral("baseline"));
    std::printf("\n%-22s %12s %10s %10s %8s %12s\n", "mode", "lines/s", "first us", "last us", "last/first",
                "bytes/line");
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        const Result &r = it.value();
        std::printf("%-22s %12.0f %10.1f %10.1f %8.2f %12.1f\n", qPrintable(it.key()), r.linesPerS, r.first,
                    r.last, r.first > 0 ? r.last / r.first : 0.0, r.rssPerLine);
    }
    for (const QString &mode : {QStringLiteral("kelvor"), QStringLiteral("kelvor-log-autologin")}) {
        const Result &r = results.value(mode);
        std::printf("%s vs baseline: %.2fx lines/s (goal >= 3), cost growth %.2f (goal <= 1.3), "
                    "%.0f bytes/line (goal <= 1024)\n",
                    qPrintable(mode), base.linesPerS > 0 ? r.linesPerS / base.linesPerS : 0.0,
                    r.first > 0 ? r.last / r.first : 0.0, r.rssPerLine);
        std::printf("%s CPU per chunk: first 10%% %.1f us, last 10%% %.1f us, last/first %.2f\n",
                    qPrintable(mode), r.cpuFirst, r.cpuLast, r.cpuFirst > 0 ? r.cpuLast / r.cpuFirst : 0.0);
    }
    return 0;
}
