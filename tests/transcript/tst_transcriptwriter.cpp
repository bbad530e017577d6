// The saved text and HTML of a coloured stretch of the scrollback: whole, a selection within
// lines, with and without times, escaped, and with readable colours.

#include "ansi/AnsiColours.h"
#include "scrollback/ScrollbackStore.h"
#include "transcript/TranscriptWriter.h"

#include <QBuffer>
#include <QDateTime>
#include <QRegularExpression>
#include <QTest>

namespace
{

// 21:04:13 local time on 5 March 2024, and a second and two later.
qint64 at(int seconds)
{
    return QDateTime(QDate(2024, 3, 5), QTime(21, 4, 13)).toMSecsSinceEpoch() + 1000 * seconds;
}

Rendition fg(int index)
{
    Rendition r;
    r.foreground = Rendition::tableColour(index);
    return r;
}

// Three lines: "Ein Ork kommt." with "Ork" in red at 21:04:13, "<b>&</b>" plain at 21:04:14,
// "Gold!" underlined blue on white at 21:04:15, and an open prompt "> " at 21:04:16.
void fill(ScrollbackStore &store)
{
    qint64 now = at(0);
    store.setClock([&now] { return now; });
    const auto game = StyledLine::Kind::Game;
    store.write(u"Ein ", Rendition(), game);
    store.write(u"Ork", fg(1), game);
    store.write(u" kommt.\n", Rendition(), game);
    now = at(1);
    store.write(u"<b>&</b>\n", Rendition(), game);
    now = at(2);
    Rendition gold = fg(4);
    gold.background = Rendition::tableColour(7);
    gold.setFlag(Rendition::Underline, true);
    store.write(u"Gold!", gold, game);
    store.write(u"\n", Rendition(), game);
    now = at(3);
    store.write(u"> ", Rendition(), game);
    store.setClock(nullptr);
}

QByteArray written(const TranscriptWriter &writer, const ScrollbackStore &store, ScrollbackText::Place from,
                   ScrollbackText::Place to)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!writer.write(&buffer, store, from, to))
        return "write failed";
    return buffer.data();
}

// The part of a page between <pre> and </pre>.
QString preOf(const QByteArray &page)
{
    const QString text = QString::fromUtf8(page);
    const int start = text.indexOf(QLatin1String("<pre>")) + 5;
    return text.mid(start, text.indexOf(QLatin1String("</pre>")) - start);
}

// A row of text_data(): with or without times, the stretch, and the saved text expected.
struct TextRow {
    bool times;
    ScrollbackText::Place from;
    ScrollbackText::Place to;
    QByteArray expected;

    static TextRow fetch()
    {
        QFETCH(bool, times);
        QFETCH(qint64, fromLine);
        QFETCH(int, fromColumn);
        QFETCH(qint64, toLine);
        QFETCH(int, toColumn);
        QFETCH(QByteArray, expected);
        return {times, {fromLine, fromColumn}, {toLine, toColumn}, expected};
    }
};

} // namespace

class TestTranscriptWriter : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void html_data();
    void html();
    void pageFrame();
    void readableColoursOnlyOnTheThemesBackground();
    void failingDevice();
    void timeOf();
    void copyWithTimesMatchesTheSavedText_data();
    void copyWithTimesMatchesTheSavedText();
};

void TestTranscriptWriter::text_data()
{
    QTest::addColumn<bool>("times");
    QTest::addColumn<qint64>("fromLine");
    QTest::addColumn<int>("fromColumn");
    QTest::addColumn<qint64>("toLine");
    QTest::addColumn<int>("toColumn");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("everything, no times")
        << false << qint64(0) << 0 << qint64(3) << 2 << QByteArray("Ein Ork kommt.\n<b>&</b>\nGold!\n> \n");
    QTest::newRow("everything with times")
        << true << qint64(0) << 0 << qint64(3) << 2
        << QByteArray("21:04:13 Ein Ork kommt.\n21:04:14 <b>&</b>\n21:04:15 Gold!\n21:04:16 > \n");
    QTest::newRow("a selection inside two lines: the cut line has no time")
        << true << qint64(0) << 4 << qint64(1) << 3 << QByteArray("Ork kommt.\n21:04:14 <b>\n");
    QTest::newRow("within one line") << false << qint64(0) << 4 << qint64(0) << 7 << QByteArray("Ork\n");
    QTest::newRow("nothing selected") << true << qint64(1) << 2 << qint64(1) << 2 << QByteArray();
    QTest::newRow("places past the ends are the ends")
        << false << qint64(-5) << 0 << qint64(99) << 0 << QByteArray("Ein Ork kommt.\n<b>&</b>\nGold!\n> \n");
}

void TestTranscriptWriter::text()
{
    const TextRow row = TextRow::fetch();
    ScrollbackStore store;
    fill(store);
    const TranscriptWriter writer(TranscriptWriter::Format::Text, row.times);
    QCOMPARE(written(writer, store, row.from, row.to), row.expected);
}

void TestTranscriptWriter::html_data()
{
    QTest::addColumn<bool>("times");
    QTest::addColumn<qint64>("fromLine");
    QTest::addColumn<int>("fromColumn");
    QTest::addColumn<QString>("expected");

    const QString red = QStringLiteral("<span style=\"color: #bb0000\">");
    const QString gold = QStringLiteral(
        "<span style=\"color: #0000bb; background-color: #bbbbbb; text-decoration: underline\">");
    QTest::newRow("colours, escaped text, times dimmed")
        << true << qint64(0) << 0
        << QStringLiteral("<span class=\"zeit\">21:04:13 </span>Ein ") + red +
               QStringLiteral(
                   "Ork</span> kommt.\n<span class=\"zeit\">21:04:14 </span>&lt;b&gt;&amp;&lt;/b&gt;\n"
                   "<span class=\"zeit\">21:04:15 </span>") +
               gold + QStringLiteral("Gold!</span>\n<span class=\"zeit\">21:04:16 </span>&gt; ");
    QTest::newRow("without times, from inside the red run")
        << false << qint64(0) << 5
        << red + QStringLiteral("rk</span> kommt.\n&lt;b&gt;&amp;&lt;/b&gt;\n") + gold +
               QStringLiteral("Gold!</span>\n&gt; ");
}

void TestTranscriptWriter::html()
{
    QFETCH(bool, times);
    QFETCH(qint64, fromLine);
    QFETCH(int, fromColumn);
    QFETCH(QString, expected);

    ScrollbackStore store;
    fill(store);
    const TranscriptWriter writer(TranscriptWriter::Format::Html, times);
    QCOMPARE(preOf(written(writer, store, {fromLine, fromColumn}, ScrollbackText::end(store))), expected);
}

void TestTranscriptWriter::pageFrame()
{
    ScrollbackStore store;
    fill(store);
    TranscriptWriter::Look look;
    look.foreground = 0x000000;
    look.background = 0xebebeb;
    const TranscriptWriter writer(TranscriptWriter::Format::Html, true, look);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(writer.writeAll(&buffer, store));
    const QString page = QString::fromUtf8(buffer.data());
    QVERIFY(page.startsWith(
        QLatin1String("<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">")));
    QVERIFY(page.contains(QLatin1String("body { background: #ebebeb; color: #000000;")));
    QVERIFY(page.contains(QStringLiteral("<title>Kelvor – Verlauf</title>")));
    // The times in the colour half way between the theme's two.
    QVERIFY(page.contains(QLatin1String(".zeit { color: #757575; }")));
    QVERIFY(page.endsWith(QLatin1String("</pre>\n</body>\n</html>\n")));
    QCOMPARE(page.count(QLatin1String("<pre>")), 1);
    // Nothing of the text became markup: the only tags are the page's and the spans.
    QVERIFY(!page.contains(QLatin1String("<b>")));
}

void TestTranscriptWriter::readableColoursOnlyOnTheThemesBackground()
{
    ScrollbackStore store;
    fill(store);
    TranscriptWriter::Look look;
    // Lift every colour to white, as a stand-in for the readable palette.
    look.textColour = [](quint32) { return 0xffffffu; };
    const TranscriptWriter writer(TranscriptWriter::Format::Html, false, look);
    const QString pre = preOf(written(writer, store, {0, 0}, {2, 5}));
    QVERIFY2(pre.contains(QLatin1String("<span style=\"color: #ffffff\">Ork</span>")), qPrintable(pre));
    // The blue on white keeps its blue: its background is the colour code's, not the theme's.
    QVERIFY2(pre.contains(QLatin1String("color: #0000bb; background-color: #bbbbbb")), qPrintable(pre));
}

void TestTranscriptWriter::failingDevice()
{
    ScrollbackStore store;
    fill(store);
    QBuffer closed; // never opened: nothing can be written
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".*")));
    const TranscriptWriter writer(TranscriptWriter::Format::Text, false);
    QVERIFY(!writer.writeAll(&closed, store));
}

void TestTranscriptWriter::timeOf()
{
    QCOMPARE(ScrollbackText::timeOf(at(0)), QStringLiteral("21:04:13"));
    QCOMPARE(ScrollbackText::timeOf(at(3600 * 3)), QStringLiteral("00:04:13"));
    QCOMPARE(TranscriptWriter::cssColour(0x0a0b0c), QStringLiteral("#0a0b0c"));
    QCOMPARE(TranscriptWriter::cssColour(0xff123456), QStringLiteral("#123456"));
}

// A copy of a stretch (ScrollbackText::between) says what the saved text says, its line
// feeds between the lines only; with times the same times in the same places.
void TestTranscriptWriter::copyWithTimesMatchesTheSavedText_data()
{
    text_data();
}

void TestTranscriptWriter::copyWithTimesMatchesTheSavedText()
{
    const TextRow row = TextRow::fetch();
    ScrollbackStore store;
    fill(store);
    QByteArray copied = ScrollbackText::between(store, row.from, row.to, row.times).toUtf8();
    if (!copied.isEmpty())
        copied += '\n';
    QCOMPARE(copied, row.expected);
    if (!row.times)
        QCOMPARE(ScrollbackText::between(store, row.from, row.to, false),
                 ScrollbackText::between(store, row.from, row.to));
}

QTEST_GUILESS_MAIN(TestTranscriptWriter)
#include "tst_transcriptwriter.moc"
