// The console's search on its own: a document as the console fills it (paragraphs, long
// lines continued in paragraphs marked ContinuationState), searched in small turns so that
// the document can change between them.

#include "console/ConsoleMirror.h"
#include "console/ConsoleSearch.h"
#include "console/ConsoleText.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace
{

// Appends lines; a line given as a list of pieces is continued in new paragraphs, one per
// piece, marked as the console marks them (in one edit, so the document reports the change
// with the marks in place).
void addLine(QTextDocument &doc, const QStringList &pieces)
{
    QTextCursor c(&doc);
    c.beginEditBlock();
    c.movePosition(QTextCursor::End);
    for (int i = 0; i < pieces.size(); ++i) {
        if (!doc.isEmpty() || i > 0)
            c.insertBlock();
        if (i > 0)
            c.block().setUserState(ConsoleText::ContinuationState);
        c.insertText(pieces.at(i));
    }
    c.endEditBlock();
}

void addLines(QTextDocument &doc, int from, int count)
{
    QTextCursor c(&doc);
    c.movePosition(QTextCursor::End);
    for (int i = from; i < from + count; ++i) {
        if (!doc.isEmpty())
            c.insertBlock();
        c.insertText(QStringLiteral("Zeile %1 am Markt").arg(i));
    }
}

void dropLines(QTextDocument &doc, int count)
{
    QTextCursor c(&doc);
    c.setPosition(doc.findBlockByNumber(count).position(), QTextCursor::KeepAnchor);
    c.removeSelectedText();
}

QString found(const QTextDocument &doc, const QList<QVariant> &answer)
{
    const int position = answer.at(0).toInt();
    if (position < 0)
        return QString();
    return ConsoleText::joined(&doc, position, position + answer.at(1).toInt());
}

} // namespace

class TestConsoleSearch : public QObject
{
    Q_OBJECT

private slots:
    void snapshotMapsBack_data();
    void snapshotMapsBack();
    void directions_data();
    void directions();
    void changesWhileRunning_data();
    void changesWhileRunning();
};

void TestConsoleSearch::snapshotMapsBack_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("no continuation") << QStringList{QStringLiteral("abc")};
    QTest::newRow("one continuation") << QStringList{QStringLiteral("abc"), QStringLiteral("def")};
    QTest::newRow("three") << QStringList{QStringLiteral("ab"), QStringLiteral("cd"), QStringLiteral("e"),
                                          QStringLiteral("fgh")};
}

// Every character of the joined, folded copy maps to the document position that holds it,
// and back, whether the copy was built in slices or grew with the document, and after old
// lines were dropped; the joined text is the stream as received.
void TestConsoleSearch::snapshotMapsBack()
{
    QFETCH(QStringList, pieces);
    QTextDocument doc;
    addLines(doc, 0, 3);
    addLine(doc, pieces);
    ConsoleMirror mirror(&doc);
    mirror.setTurnLimit(1);
    QSignalSpy ready(&mirror, &ConsoleMirror::ready);
    mirror.start();
    addLines(doc, 3, 2);
    QTRY_COMPARE(ready.count(), 1);
    addLine(doc, pieces);
    addLines(doc, 5, 2);
    dropLines(doc, 2);
    const QString raw = doc.toRawText();
    QCOMPARE(mirror.text().size() - mirror.textIndex(0), raw.size() - 2 * (pieces.size() - 1));
    for (int i = mirror.textIndex(0); i < mirror.text().size(); ++i) {
        const int position = mirror.documentPosition(i);
        QCOMPARE(ConsoleMirror::fold(QString(raw.at(position))), QString(mirror.text().at(i)));
        QCOMPARE(mirror.textIndex(position), i);
    }
    QVERIFY(mirror.text().contains(ConsoleMirror::fold(pieces.join(QString()))));
}

void TestConsoleSearch::directions_data()
{
    // Lines 0..999, "Drache" (any case) on lines 10, 500 and 900. from: the line whose start
    // the search begins at (-1: the end).
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("inclusive");
    QTest::addColumn<bool>("fallBack");
    QTest::addColumn<int>("line"); // -1: none
    QTest::newRow("older from the end")
        << "drache" << int(ConsoleSearch::Older) << -1 << true << false << 900;
    QTest::newRow("older from a match")
        << "drache" << int(ConsoleSearch::Older) << 500 << false << false << 10;
    QTest::newRow("older, the match itself")
        << "drache" << int(ConsoleSearch::Older) << 500 << true << false << 500;
    QTest::newRow("older past the oldest")
        << "drache" << int(ConsoleSearch::Older) << 10 << false << false << -1;
    QTest::newRow("past the oldest, falling back")
        << "drache" << int(ConsoleSearch::Older) << 10 << false << true << 900;
    QTest::newRow("newer from a match")
        << "DRACHE" << int(ConsoleSearch::Newer) << 10 << false << false << 500;
    QTest::newRow("newer past the newest")
        << "drache" << int(ConsoleSearch::Newer) << 900 << false << false << -1;
    QTest::newRow("nowhere") << "einhorn" << int(ConsoleSearch::Older) << -1 << true << true << -1;
    QTest::newRow("not across a real line end")
        << "markt zeile" << int(ConsoleSearch::Older) << -1 << true << true << -1;
}

void TestConsoleSearch::directions()
{
    QFETCH(QString, text);
    QFETCH(int, direction);
    QFETCH(int, from);
    QFETCH(bool, inclusive);
    QFETCH(bool, fallBack);
    QFETCH(int, line);
    QTextDocument doc;
    for (int i = 0; i < 1000; ++i) {
        if (i == 10 || i == 500 || i == 900)
            addLine(doc, {QStringLiteral("Zeile %1 ").arg(i) +
                          (i == 500 ? QStringLiteral("DRACHE") : QStringLiteral("drache"))});
        else
            addLines(doc, i, 1);
    }
    ConsoleSearch search(&doc);
    search.setTurnLimit(700);
    QSignalSpy done(&search, &ConsoleSearch::finished);
    const int position = from < 0 ? doc.characterCount() - 1
                                  : doc.findBlockByNumber(from).position() + 7 + QString::number(from).size();
    search.start(text, ConsoleSearch::Direction(direction), position, inclusive, fallBack);
    QTRY_COMPARE(done.count(), 1);
    const int at = done.at(0).at(0).toInt();
    if (line < 0) {
        QCOMPARE(at, -1);
        return;
    }
    QCOMPARE(doc.findBlock(at).blockNumber(), line);
    QCOMPARE(found(doc, done.at(0)).toLower(), text.toLower());
}

void TestConsoleSearch::changesWhileRunning_data()
{
    // The word sits on line 100 of 3,000 (in a long line cut by a continuation break); while
    // the search runs, lines are dropped at the start and text arrives at the end.
    QTest::addColumn<int>("dropped");
    QTest::addColumn<bool>("expectFound");
    QTest::newRow("nothing dropped") << 0 << true;
    QTest::newRow("lines before the match dropped") << 60 << true;
    QTest::newRow("the match itself dropped") << 101 << false;
}

void TestConsoleSearch::changesWhileRunning()
{
    QFETCH(int, dropped);
    QFETCH(bool, expectFound);
    QTextDocument doc;
    addLines(doc, 0, 100);
    addLine(doc, {QStringLiteral("Ein Drachen"), QStringLiteral("hort liegt hier")});
    addLines(doc, 101, 2900);
    ConsoleSearch search(&doc);
    search.setTurnLimit(2000);

    QSignalSpy done(&search, &ConsoleSearch::finished);
    search.start(QStringLiteral("drachenhort"), ConsoleSearch::Older, doc.characterCount() - 1, true, false);
    QVERIFY(search.isRunning());
    addLines(doc, 3000, 50);
    if (dropped)
        dropLines(doc, dropped);
    addLines(doc, 3050, 50);
    QTRY_COMPARE(done.count(), 1);
    if (!expectFound) {
        QCOMPARE(done.at(0).at(0).toInt(), -1);
        return;
    }
    QCOMPARE(found(doc, done.at(0)), QStringLiteral("Drachenhort"));
    QCOMPARE(doc.findBlock(done.at(0).at(0).toInt()).text(), QStringLiteral("Ein Drachen"));
}

QTEST_MAIN(TestConsoleSearch)
#include "tst_consolesearch.moc"
