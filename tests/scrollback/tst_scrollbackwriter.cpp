/*
 * Checks the writer that puts game stream, status text, plain text and commands into one
 * ScrollbackStore. The stream keeps its rendition and any unfinished escape sequence from one call
 * to the next; the other sources may start from that rendition but must not change it. The tests
 * therefore mix the sources on shared lines and compare the whole store, described as text, with
 * one expected string. The last test reads the stored text back between two places.
 */
#include "scrollback/ScrollbackStore.h"
#include "scrollback/ScrollbackText.h"
#include "scrollback/ScrollbackWriter.h"
#include "tests/scrollback/Describe.h"

#include <QSignalSpy>
#include <QTest>

using Describe::esc;

// Lets the spans travel through a QTest data column; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ColourSpans)

namespace
{

// Every stored line described, then the open line.
QString described(const ScrollbackStore &store)
{
    QStringList lines;
    // The loop includes endLine() because the open line is read under that number. With nothing
    // open it adds an empty entry, so the description then ends in a line feed.
    for (qint64 n = store.firstLine(); n <= store.endLine(); ++n)
        lines << Describe::line(store.line(n));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestScrollbackWriter : public QObject
{
    Q_OBJECT

private slots:
    void highlightSpans_data();
    void highlightSpans();
    void statusTextLeavesTheStreamAlone();
    void plainTextTakesTheLastRendition();
    void commands();
    void kinds();
    void oneReportPerWrite();
    void textBetweenPlaces();
};

void TestScrollbackWriter::highlightSpans_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ColourSpans>("spans");
    QTest::addColumn<QString>("expected");

    // A span is start, length, foreground and background, with -1 for a colour left as it is: 4, 3
    // covers "Ork".
    QTest::newRow("the match only") << QStringLiteral("ein Ork da") << ColourSpans{{4, 3, 9, -1}}
                                    << QStringLiteral("ein {}Ork{fg9,h} da{}");
    // Offsets count the text without its codes, the line feed included: a is 0, b 1, c 2, the line
    // feed 3, d 4. Start 1 and length 4 thus reach from b to d, and e is back in the stream's
    // green.
    QTest::newRow("across a colour code and a line feed")
        << QStringLiteral("aESC[32mbc\nde") << ColourSpans{{1, 4, 9, -1}}
        << QStringLiteral("a{}bc{fg9,h}\nd{fg9,h}e{fg2}");
    // Only a, d and e are covered; b, c and f keep the stream's red.
    QTest::newRow("two spans, the stream's colour around them")
        << QStringLiteral("ESC[31mabcdef") << ColourSpans{{0, 1, 9, -1}, {3, 2, 2, 4}}
        << QStringLiteral("a{fg9,h}bc{fg1}de{fg2,bg4,h}f{fg1}");
    QTest::newRow("background only keeps the stream's foreground")
        << QStringLiteral("ESC[33mGold") << ColourSpans{{0, 4, -1, 1}} << QStringLiteral("Gold{fg3,bg1,h}");
}

void TestScrollbackWriter::highlightSpans()
{
    QFETCH(QString, text);
    QFETCH(ColourSpans, spans);
    QFETCH(QString, expected);
    ScrollbackStore store;
    ScrollbackWriter writer(&store);
    writer.writeStream(esc(text), spans);
    QCOMPARE(described(store), expected);
    // The stream's rendition is not the highlight's: text after it has the stream's colour.
    writer.writeStream(QStringLiteral("z"));
    // The last character is the "z" just written, whichever row ran before it.
    QVERIFY(!store.openLine().renditionAt(store.openLine().text.size() - 1).isHighlight());
}

void TestScrollbackWriter::statusTextLeavesTheStreamAlone()
{
    ScrollbackStore store;
    ScrollbackWriter writer(&store);
    // Leaves bright red set and half a sequence held back, so the status text arrives in the
    // middle of a colour code.
    writer.writeStream(esc(QStringLiteral("ESC[1;31mrot ESC[3")));
    // The status text starts from the stream's rendition and its codes stay its own; a
    // sequence it leaves open is shown.
    writer.writeStatus(esc(QStringLiteral("\n<Kelvor> ESC[32mgrün ESC[0mnormal ESC[4")));
    // Completes the held half to code 34. Bright still holds in the stream, although the status
    // text had a reset, so blue is 4 + 8 = 12.
    writer.writeStream(esc(QStringLiteral("4mblau\n")));
    QCOMPARE(described(store),
             QStringLiteral("rot {fg9}\n<Kelvor> {fg9}grün {fg10}normal ESC[4{w}blau{fg12}\n"));
    QVERIFY(writer.stream().bright());
    QCOMPARE(store.line(1).kind, StyledLine::Kind::Status);
}

void TestScrollbackWriter::plainTextTakesTheLastRendition()
{
    ScrollbackStore store;
    ScrollbackWriter writer(&store);
    // Code 33 comes after the last text, so no stored run shows it yet; the plain text must take
    // it from the stream's state.
    writer.writeStream(esc(QStringLiteral("Text ESC[33m")));
    writer.writePlain(esc(QStringLiteral("Hilfe ESC[31m\nzeile")));
    Rendition blue;
    blue.foreground = Rendition::colour(0x0000ff);
    // A rendition given by the caller holds for this text alone: " weiter" is in the stream's
    // colour 3 again. A colour outside the table is described by its hex value, here ff.
    writer.writePlain(QStringLiteral(" blau"), blue);
    writer.writeStream(QStringLiteral(" weiter"));
    // Plain text is not interpreted: its escape characters are text.
    QCOMPARE(described(store),
             QStringLiteral("Text {}Hilfe ESC[31m{fg3}\nzeile{fg3} blau{fg#ff} weiter{fg3}"));
    QCOMPARE(store.line(1).kind, StyledLine::Kind::Plain);
}

void TestScrollbackWriter::commands()
{
    ScrollbackStore store;
    ScrollbackWriter writer(&store);
    writer.writeStream(esc(QStringLiteral("ESC[31m> ")));
    // A shown command is stored in colour 6 behind the prompt and ends the line.
    writer.writeCommand(QStringLiteral("schau"), true);
    writer.writeStream(QStringLiteral("Wald\n> "));
    // With false, the line is ended but the command's text is not stored.
    writer.writeCommand(QStringLiteral("geheim"), false);
    QCOMPARE(described(store), QStringLiteral("> {fg1}schau{fg6}\nWald{fg1}\n> {fg1}\n"));
}

void TestScrollbackWriter::kinds()
{
    ScrollbackStore store;
    ScrollbackWriter writer(&store);
    writer.writeStream(QStringLiteral("Spiel\n"));
    writer.writeStatus(QStringLiteral("<Kelvor> Verbunden\n"));
    writer.writeCommand(QStringLiteral("hilfe"), true);
    writer.writePlain(QStringLiteral("<Kelvor> Funktionen:\n"));
    // No text and not shown: what remains is an empty line, and its kind is Plain, not Command.
    // The shown command above opened its own line and so is a Command line.
    writer.writeCommand(QString(), false);
    const QVector<StyledLine::Kind> expected{StyledLine::Kind::Game, StyledLine::Kind::Status,
                                             StyledLine::Kind::Command, StyledLine::Kind::Plain,
                                             StyledLine::Kind::Plain};
    QCOMPARE(store.lineCount(), qint64(expected.size()));
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(store.line(i).kind, expected[i]);
}

void TestScrollbackWriter::oneReportPerWrite()
{
    // A chunk with many colour changes and lines is many pieces, but one report.
    ScrollbackStore store;
    ScrollbackWriter writer(&store);
    QSignalSpy appended(&store, &ScrollbackStore::appended);
    // Three line feeds and three colour codes in one call, still a single signal.
    writer.writeStream(esc(QStringLiteral("aESC[31mbESC[32mc\nd\neESC[0mf\n")));
    QCOMPARE(appended.count(), 1);
    writer.writeStatus(esc(QStringLiteral("xESC[31my\nz")));
    QCOMPARE(appended.count(), 2);
    {
        // While this batch lives, the writes inside it report nothing. Its end sends one signal
        // for both, hence the braces around it.
        const ScrollbackStore::Batch outer(&store);
        writer.writeStream(QStringLiteral("1\n"));
        writer.writeCommand(QStringLiteral("c"), true);
        QCOMPARE(appended.count(), 2);
    }
    QCOMPARE(appended.count(), 3);
    // Only codes: nothing stored, nothing reported.
    writer.writeStream(esc(QStringLiteral("ESC[35m")));
    QCOMPARE(appended.count(), 3);
}

void TestScrollbackWriter::textBetweenPlaces()
{
    ScrollbackStore store;
    ScrollbackWriter writer(&store);
    // The colour code must not count in a column: "zwei" starts at column 5, right after "eins ".
    // The last line stays open, so reading it is checked as well.
    writer.writeStream(esc(QStringLiteral("eins ESC[31mzwei\ndrei\nvier")));
    using ScrollbackText::Place;
    QCOMPARE(ScrollbackText::all(store), QStringLiteral("eins zwei\ndrei\nvier"));
    QCOMPARE(ScrollbackText::between(store, Place{0, 5}, Place{1, 2}), QStringLiteral("zwei\ndr"));
    QCOMPARE(ScrollbackText::between(store, Place{1, 0}, Place{1, 4}), QStringLiteral("drei"));
    // A column past the end of its line is cut to the line's length.
    QCOMPARE(ScrollbackText::between(store, Place{2, 1}, Place{2, 100}), QStringLiteral("ier"));
    // Lines outside the store are cut to its range, so this gives the whole text, open line
    // included.
    QCOMPARE(ScrollbackText::between(store, Place{-5, 0}, Place{99, 0}), ScrollbackText::all(store));
    QCOMPARE(ScrollbackText::between(store, Place{1, 3}, Place{1, 3}), QString());
    // An end before the start gives an empty text; the places are not swapped.
    QCOMPARE(ScrollbackText::between(store, Place{2, 0}, Place{1, 0}), QString());
}

QTEST_GUILESS_MAIN(TestScrollbackWriter)
#include "tst_scrollbackwriter.moc"
