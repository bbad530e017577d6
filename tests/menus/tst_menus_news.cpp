// The start-up news: one HTTPS GET, its answer or a single failure line printed raw into the
// console. The server is a small HTTP/1.1 responder behind TLS, with certificates made by a
// throw-away certificate authority that only this test process trusts.

#include "tests/common/ConfigFile.h"
#include "tests/menus/WindowFixture.h"

#include "mainwindow/Kelvor.h"
#include "speech/Announcer.h"
#include "tests/common/TestPki.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

using namespace WindowFixture;

namespace
{

const QString Failure = QStringLiteral("<Kelvor> News nicht erreichbar!");

using TestPki::Pki;

// Answers every request on a connection with one fixed response and closes it.
class NewsServer : public TestPki::TlsServer
{
public:
    NewsServer(const Pki &pki, const QByteArray &status, const QByteArray &body)
        : TlsServer(pki), status(status), body(body)
    {
        listen(QHostAddress::LocalHost);
    }

    QStringList requests; // "METHOD path" per request received

protected:
    void serve(QSslSocket *socket) override
    {
        auto *received = new QByteArray;
        connect(socket, &QObject::destroyed, [received] { delete received; });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QAbstractSocket::errorOccurred, socket, [socket](QAbstractSocket::SocketError) {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QIODevice::readyRead, this, [this, socket, received] {
            received->append(socket->readAll());
            const int end = received->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> words = received->left(received->indexOf("\r\n")).split(' ');
            requests << QString::fromLatin1(words.value(0) + ' ' + words.value(1));
            received->clear();
            QByteArray answer = "HTTP/1.1 " + status + "\r\n";
            answer += "Content-Type: text/plain; charset=utf-8\r\n";
            answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
            answer += "Connection: close\r\n\r\n";
            answer += body;
            socket->write(answer);
            socket->disconnectFromHost();
        });
    }

private:
    QByteArray status;
    QByteArray body;
};

// The news handler gives its network access manager back once the answer is handled; that
// is the moment to look at the console.
class NewsDoneWatcher : public QObject
{
public:
    int released = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::DeferredDelete && qobject_cast<QNetworkAccessManager *>(watched))
            ++released;
        return false;
    }
};

enum class Peer { Trusted, Untrusted, Nobody };

} // namespace

Q_DECLARE_METATYPE(Peer)

class TestMenusNews : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    Pki trusted;
    Pki untrusted;
    NewsDoneWatcher watcher;

private slots:
    void initTestCase();
    void init() { ConfigFile::reset(); }
    void cleanupTestCase() { qApp->removeEventFilter(&watcher); }

    void defaultNewsAddress();
    void news_data();
    void news();
};

void TestMenusNews::initTestCase()
{
    QVERIFY(QSslSocket::supportsSsl());
    QVERIFY(dir.isValid());
    QString error;
    const QStringList names{QStringLiteral("IP:127.0.0.1")};
    QVERIFY2(TestPki::makePki(dir.path(), QStringLiteral("trusted"), names, &trusted, &error),
             qPrintable(error));
    QVERIFY2(TestPki::makePki(dir.path(), QStringLiteral("untrusted"), names, &untrusted, &error),
             qPrintable(error));

    // Only this process trusts the test authority, and only the first one.
    TestPki::trustInThisProcess(trusted.ca);

    qApp->installEventFilter(&watcher);
}

// Without a test override the news come from the address the build was configured with:
// HTTPS, the fixed path, no query.
void TestMenusNews::defaultNewsAddress()
{
    const QUrl url = Kelvor::newsUrl();
    QVERIFY(url.isValid());
    QCOMPARE(url.scheme(), QStringLiteral("https"));
    QVERIFY(!url.host().isEmpty());
    QCOMPARE(url.path(), QStringLiteral("/kelvor/news"));
    QVERIFY(!url.hasQuery());
}

void TestMenusNews::news_data()
{
    QTest::addColumn<Peer>("peer");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("gets");

    const QString umlauts = QStringLiteral("Neu: Größere Höhlen im Süden, Ärger mit Öl und Übermut.\n");
    QTest::newRow("200 with umlauts")
        << Peer::Trusted << QByteArray("200 OK") << umlauts.toUtf8() << umlauts << 1;
    QTest::newRow("200 empty body") << Peer::Trusted << QByteArray("200 OK") << QByteArray() << QString()
                                    << 1;
    QTest::newRow("200 NUL after three characters")
        << Peer::Trusted << QByteArray("200 OK") << QByteArray("Grü\0ße aus Skarvenn", 21)
        << QStringLiteral("Grü") << 1;
    QTest::newRow("200 ANSI codes shown raw")
        << Peer::Trusted << QByteArray("200 OK") << QByteArray("\x1b[31mrot\x1b[0m normal")
        << QStringLiteral("\x1b[31mrot\x1b[0m normal") << 1;
    QTest::newRow("200 invalid UTF-8 becomes replacement characters")
        << Peer::Trusted << QByteArray("200 OK")
        << QByteArray("ab\xff\xfe"
                      "cd")
        << QStringLiteral("ab\uFFFD\uFFFDcd") << 1;
    QTest::newRow("404 prints the message, not the page")
        << Peer::Trusted << QByteArray("404 Not Found") << QByteArray("Seite fehlt") << Failure << 1;
    QTest::newRow("certificate from an unknown authority")
        << Peer::Untrusted << QByteArray("200 OK") << QByteArray("geheim") << Failure << 0;
    QTest::newRow("no server listening") << Peer::Nobody << QByteArray() << QByteArray() << Failure << 0;
}

void TestMenusNews::news()
{
    QFETCH(Peer, peer);
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    QFETCH(int, gets);

    std::unique_ptr<NewsServer> server;
    quint16 port = 0;
    if (peer == Peer::Nobody) {
        QTcpServer probe; // a port that was free a moment ago and is closed now
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    } else {
        server = std::make_unique<NewsServer>(peer == Peer::Trusted ? trusted : untrusted, status, body);
        QVERIFY(server->isListening());
        port = server->serverPort();
    }
    Kelvor::setNewsUrl(QUrl(QStringLiteral("https://127.0.0.1:%1/kelvor/news").arg(port)));

    const int releasedBefore = watcher.released;
    Kelvor w;
    auto *view = w.findChild<QTextBrowser *>(QStringLiteral("txtConsole"));
    QVERIFY(view);
    auto *announcer = w.findChild<Announcer *>(QStringLiteral("announcer"));
    QVERIFY(announcer);
    QSignalSpy said(announcer, &Announcer::announce);
    w.show();

    // Game output that came first: the news go right after it, with nothing added.
    QString earlier;
    for (int i = 0; i < 80; ++i)
        earlier += QStringLiteral("Zeile %1\n").arg(i);
    earlier += QStringLiteral("Willkommen in Skarvenn> ");
    view->insertPlainText(earlier);
    view->verticalScrollBar()->setValue(0);
    const int end = view->document()->characterCount() - 1;
    QTextCursor beforeNews(view->document());
    beforeNews.setPosition(end);
    const QBrush earlierColour = beforeNews.charFormat().foreground();

    QTRY_COMPARE_WITH_TIMEOUT(watcher.released, releasedBefore + 1, 30000);

    const QString text = view->toPlainText();
    QVERIFY(text.startsWith(earlier));
    QCOMPARE(text.mid(earlier.size()), shown); // nothing added before or after
    QCOMPARE(view->toPlainText().count(Failure), shown == Failure ? 1 : 0);
    QCOMPARE(view->verticalScrollBar()->value(), 0);
    if (shown.contains(QLatin1Char('\x1b'))) {
        QTextCursor at(view->document());
        at.setPosition(end + 6); // just after the "r" of "rot", behind the raw escape sequence
        QCOMPARE(at.charFormat().foreground(), earlierColour);
    }
    // What the console shows of it is heard as well, line by line.
    QStringList heard;
    for (const QString &line : shown.split(QLatin1Char('\n'))) {
        if (!Announcer::speakable(line).trimmed().isEmpty())
            heard << Announcer::speakable(line).trimmed();
    }
    QTRY_VERIFY2(
        [&] {
            QStringList got;
            for (const QList<QVariant> &args : qAsConst(said))
                got += args.first().toString().split(QLatin1Char('\n'));
            for (const QString &line : qAsConst(heard)) {
                if (!got.contains(line))
                    return false;
            }
            return true;
        }(),
        qPrintable(heard.join(QLatin1Char('|'))));
    if (server) {
        QCOMPARE(server->requests.size(), gets);
        for (const QString &request : server->requests)
            QCOMPARE(request, QStringLiteral("GET /kelvor/news"));
    }
}

QTEST_MAIN(TestMenusNews)
#include "tst_menus_news.moc"
