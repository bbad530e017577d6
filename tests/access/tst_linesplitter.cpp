// Received bytes to plain lines for speech: each line once, in order, without escape codes
// or control characters, whatever the read boundaries; a prompt without a line end after a
// short quiet moment, and only the rest of its line later; bounded pieces of a line without
// end; a new connection forgets the old stream.

#include "LineSplitter.h"

#include <QSignalSpy>
#include <QTest>

namespace
{

QStringList linesOf(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toString();
    return out;
}

} // namespace

class TestLineSplitter : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void promptAfterQuiet();
    void endlessLineInPieces();
    void resetForgetsTheStream();
};

void TestLineSplitter::lines_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("plain") << QByteArray("eins\ntwo\n")
                           << QStringList{QStringLiteral("eins"), QStringLiteral("two")};
    QTest::newRow("colours removed") << QByteArray("\x1b[1;31mrot\x1b[0m und \x1b[32mgrün\x1b[m\n")
                                     << QStringList{QStringLiteral("rot und grün")};
    QTest::newRow("other escapes removed") << QByteArray("\x1b[2Jleer\x1b[H\x1b"
                                                         "cda\n")
                                           << QStringList{QStringLiteral("leerda")};
    QTest::newRow("control characters")
        << QByteArray("a\a\rb\tc\x7f\n") << QStringList{QStringLiteral("ab c")};
    QTest::newRow("umlauts") << QByteArray("S\xc3\xbc"
                                           "den\n")
                             << QStringList{QStringLiteral("Süden")};
    QTest::newRow("invalid UTF-8") << QByteArray("a\xff"
                                                 "b\n")
                                   << QStringList{QStringLiteral("a") + QChar(0xfffd) + QStringLiteral("b")};
    QTest::newRow("empty lines give nothing")
        << QByteArray("a\n\nb\n") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
}

void TestLineSplitter::lines()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, expected);
    // Whole, and cut at every byte: the same lines.
    for (const int step : {int(stream.size()), 1, 2, 3}) {
        LineSplitter splitter;
        QSignalSpy spy(&splitter, &LineSplitter::line);
        for (int i = 0; i < stream.size(); i += step)
            splitter.receive(stream.constData() + i, int(qMin(step, int(stream.size()) - i)));
        QCOMPARE(linesOf(spy), expected);
    }
}

void TestLineSplitter::promptAfterQuiet()
{
    LineSplitter splitter;
    QSignalSpy spy(&splitter, &LineSplitter::line);
    splitter.receive("Dein Name, Spieler) ? ", 22);
    QCOMPARE(spy.size(), 0);
    QVERIFY(spy.wait(5000));
    QCOMPARE(linesOf(spy), QStringList{QStringLiteral("Dein Name, Spieler) ? ")});
    // The player's answer is echoed on the same line: only the rest follows.
    splitter.receive("Alrik\n", 6);
    QCOMPARE(linesOf(spy), (QStringList{QStringLiteral("Dein Name, Spieler) ? "), QStringLiteral("Alrik")}));
    QVERIFY(!spy.wait(LineSplitter::PromptDelayMs * 2));
}

void TestLineSplitter::endlessLineInPieces()
{
    LineSplitter splitter;
    QSignalSpy spy(&splitter, &LineSplitter::line);
    const QByteArray chunk(1500, 'x');
    for (int i = 0; i < 1000; ++i)
        splitter.receive(chunk.constData(), chunk.size());
    QCOMPARE(spy.size(), 1500 * 1000 / LineSplitter::MaxLineLength);
    for (const QString &piece : linesOf(spy))
        QCOMPARE(piece.size(), LineSplitter::MaxLineLength);
}

void TestLineSplitter::resetForgetsTheStream()
{
    LineSplitter splitter;
    QSignalSpy spy(&splitter, &LineSplitter::line);
    splitter.receive("halb\xc3", 5);
    splitter.receive("\x1b[3", 3);
    splitter.reset();
    splitter.receive("1mneu\n", 6);
    QCOMPARE(linesOf(spy), QStringList{QStringLiteral("1mneu")});
}

QTEST_GUILESS_MAIN(TestLineSplitter)
#include "tst_linesplitter.moc"
