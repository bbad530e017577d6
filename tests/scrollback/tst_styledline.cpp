/*
 * Checks how styled text is kept as runs of equal rendition, how written text is cut into lines,
 * and how a line survives being turned into bytes and back. Each test builds its own objects, so
 * the tests share no state and may run in any order. Most start from the same small sample line,
 * and several compare against a textual form in which a run's text is followed by its rendition in
 * braces. The codec tests depend on one palette serving both directions, since the bytes name
 * renditions by their number in it.
 */
#include "scrollback/LineBuilder.h"
#include "scrollback/LineCodec.h"
#include "tests/scrollback/Describe.h"

#include <QTest>

namespace
{

// Only the foreground is set; the rest stays as a default Rendition has it, so two calls with the
// same index compare equal.
Rendition fg(int index)
{
    Rendition r;
    r.foreground = Rendition::tableColour(index);
    return r;
}

Rendition bg(int index)
{
    Rendition r;
    r.background = Rendition::tableColour(index);
    return r;
}

// "ein " in the view's colours, "Ork" red on blue, " da" red.
StyledLine orkLine()
{
    // Ten characters in three runs, starting at 0, 4 and 7. The highlight rows and the position
    // checks below count on these offsets, so a change of text here means recounting them.
    StyledLine line;
    line.append(u"ein ", Rendition());
    Rendition redOnBlue = fg(1);
    redOnBlue.background = Rendition::tableColour(4);
    line.append(u"Ork", redOnBlue);
    line.append(u" da", fg(1));
    return line;
}

} // namespace

// QTest needs the metatype to carry a StyledLine in a data column. The macro must stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(StyledLine)

class TestStyledLine : public QObject
{
    Q_OBJECT

private slots:
    void appendMergesRuns();
    void renditionAt();
    // QTest calls a slot ending in _data first and then runs the slot of the same name once for
    // each row it added.
    void highlight_data();
    void highlight();
    void builderKindsAndTimes();
    void builderAppendLine();
    void codecRoundTrip_data();
    void codecRoundTrip();
    void codecRefusesDamagedBytes();
    void paletteWithManyRenditions();
};

void TestStyledLine::appendMergesRuns()
{
    StyledLine line;
    line.append(u"ab", fg(1));
    line.append(u"cd", fg(1));
    line.append(u"", fg(2));
    line.append(u"ef", fg(2));
    // Two runs from four appends: "cd" joins "ab" because the renditions are equal, and the empty
    // append leaves no run of its own.
    QCOMPARE(Describe::line(line), QStringLiteral("abcd{fg1}ef{fg2}"));
    QCOMPARE(line.runs.size(), 2);
}

void TestStyledLine::renditionAt()
{
    const StyledLine line = orkLine();
    QCOMPARE(line.renditionAt(0), Rendition());
    // Positions 4 and 6 are the first and last character of "Ork", 7 and 9 those of " da", so a
    // boundary that is off by one shows up here.
    QCOMPARE(Rendition::tableIndex(line.renditionAt(4).background), 4);
    QCOMPARE(Rendition::tableIndex(line.renditionAt(6).background), 4);
    QCOMPARE(line.renditionAt(7), fg(1));
    QCOMPARE(line.renditionAt(9), fg(1));
}

void TestStyledLine::highlight_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("foreground");
    QTest::addColumn<int>("background");
    QTest::addColumn<QString>("expected");

    // A colour of -1 keeps what the run had: "Ork" gets foreground 11 but stays on background 4.
    QTest::newRow("the match only, foreground") << 4 << 3 << 11 << -1 << "ein {}Ork{fg11,bg4,h} da{fg1}";
    // Start 2 and length 7 cover positions 2 to 8. With both colours replaced, the three pieces
    // become alike and have to merge into one run, "n Ork d".
    QTest::newRow("across runs, both sides") << 2 << 7 << 0 << 7 << "ei{}n Ork d{fg0,bg7,h}a{fg1}";
    QTest::newRow("the whole line") << 0 << 10 << 2 << -1 << "ein {fg2,h}Ork{fg2,bg4,h} da{fg2,h}";
    // Position 8 lies inside the run that starts at 7, so that run splits into three: " ", "d" and
    // "a".
    QTest::newRow("inside one run") << 8 << 1 << 5 << -1 << "ein {}Ork{fg1,bg4} {fg1}d{fg5,h}a{fg1}";
    // 8 + 50 would end at 58; only positions 8 and 9 exist and are coloured.
    QTest::newRow("past the end is cut") << 8 << 50 << 5 << -1 << "ein {}Ork{fg1,bg4} {fg1}da{fg5,h}";
    QTest::newRow("no colour changes nothing") << 0 << 10 << -1 << -1 << "ein {}Ork{fg1,bg4} da{fg1}";
    QTest::newRow("empty stretch changes nothing") << 3 << 0 << 2 << 2 << "ein {}Ork{fg1,bg4} da{fg1}";
}

void TestStyledLine::highlight()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(int, foreground);
    QFETCH(int, background);
    QFETCH(QString, expected);

    StyledLine line = orkLine();
    line.highlight(start, length, foreground, background);
    QCOMPARE(Describe::line(line), expected);
    QCOMPARE(line.text, QStringLiteral("ein Ork da"));
    // The runs keep their rules: from 0, rising, no two alike next to each other.
    QCOMPARE(line.runs.first().start, 0);
    for (int i = 1; i < line.runs.size(); ++i) {
        QVERIFY(line.runs[i].start > line.runs[i - 1].start);
        QVERIFY(line.runs[i].rendition != line.runs[i - 1].rendition);
    }
}

void TestStyledLine::builderKindsAndTimes()
{
    LineBuilder builder;
    QVector<StyledLine> done;
    auto keep = [&](const StyledLine &line) { done.append(line); };
    // Without a line feed the text stays open and nothing reaches keep yet; the line feed that
    // starts the next write completes it.
    builder.write(u"Prompt> ", Rendition(), StyledLine::Kind::Game, 100, keep);
    // Our own text goes on in the open line, which keeps the kind and time it began with.
    builder.write(u"\n<Kelvor> Verbunden\n\n", fg(6), StyledLine::Kind::Status, 200, keep);
    builder.write(u"Weiter", Rendition(), StyledLine::Kind::Game, 300, keep);

    // The second write holds three line feeds: they end the prompt, the status line and an empty
    // line, which still counts as a line of its own with the kind of that write.
    QCOMPARE(done.size(), 3);
    QCOMPARE(done[0].text, QStringLiteral("Prompt> "));
    QCOMPARE(done[0].kind, StyledLine::Kind::Game);
    QCOMPARE(done[0].time, qint64(100));
    QCOMPARE(done[1].text, QStringLiteral("<Kelvor> Verbunden"));
    QCOMPARE(done[1].kind, StyledLine::Kind::Status);
    QCOMPARE(done[1].time, qint64(200));
    QCOMPARE(done[2].text, QString());
    QCOMPARE(done[2].kind, StyledLine::Kind::Status);
    QVERIFY(builder.hasOpenLine());
    QCOMPARE(builder.openLine().text, QStringLiteral("Weiter"));
    QCOMPARE(builder.openLine().time, qint64(300));

    // Taking the open line also clears it, so the builder is back to having none.
    const StyledLine taken = builder.takeOpenLine();
    QCOMPARE(taken.text, QStringLiteral("Weiter"));
    QVERIFY(!builder.hasOpenLine());
    QVERIFY(builder.openLine().text.isEmpty());
}

void TestStyledLine::builderAppendLine()
{
    LineBuilder builder;
    QVector<StyledLine> done;
    auto keep = [&](const StyledLine &line) { done.append(line); };
    StyledLine whole = orkLine();
    whole.kind = StyledLine::Kind::Game;
    whole.time = 50;
    // With no line open, the whole line is handed on at once, with its own kind and time.
    builder.appendLine(whole, keep);
    QCOMPARE(done.size(), 1);
    QCOMPARE(done[0], whole);

    // An open line takes the appended line at its end and keeps its own kind and time.
    builder.write(u"<Kelvor> News nicht erreichbar!", Rendition(), StyledLine::Kind::Plain, 60, keep);
    builder.appendLine(whole, keep);
    QCOMPARE(done.size(), 2);
    // The first run reaches through "ein ", as both texts have the default rendition and merge
    // across the seam.
    QCOMPARE(Describe::line(done[1]),
             QStringLiteral("<Kelvor> News nicht erreichbar!ein {}Ork{fg1,bg4} da{fg1}"));
    QCOMPARE(done[1].kind, StyledLine::Kind::Plain);
    QCOMPARE(done[1].time, qint64(60));
}

void TestStyledLine::codecRoundTrip_data()
{
    QTest::addColumn<StyledLine>("line");

    auto make = [](const QString &text, StyledLine::Kind kind, qint64 time) {
        StyledLine l;
        l.append(QStringView(text), Rendition());
        l.kind = kind;
        l.time = time;
        return l;
    };
    QTest::newRow("empty") << StyledLine();
    QTest::newRow("ascii") << make(QStringLiteral("Du stehst auf einer Lichtung."), StyledLine::Kind::Game,
                                   1000);
    QTest::newRow("umlauts") << make(QStringLiteral("Äste über dir, ß"), StyledLine::Kind::Status, 1001);
    QTest::newRow("cyrillic") << make(QStringLiteral("Привет, путник"), StyledLine::Kind::Command, 5000000);
    QTest::newRow("arabic") << make(QStringLiteral("مرحبا بالعالم"), StyledLine::Kind::Plain, 1000);
    QTest::newRow("emoji pair") << make(QString::fromUtf8("Drache \xF0\x9F\x90\x89!"), StyledLine::Kind::Game,
                                        1000);
    // A lone surrogate has no valid UTF-8 form, yet the line must come back with exactly this code
    // unit.
    QTest::newRow("lone high surrogate")
        << make(QString(QChar(0xd800)) + QStringLiteral("x"), StyledLine::Kind::Game, 1000);
    QTest::newRow("lone low surrogate at the end")
        << make(QStringLiteral("x") + QChar(0xdc00), StyledLine::Kind::Game, 1000);
    QTest::newRow("controls") << make(QStringLiteral("a\tb\rc\x07\x1b[2J"), StyledLine::Kind::Game, 1000);
    QTest::newRow("long line") << make(QString(100000, QLatin1Char('x')), StyledLine::Kind::Game, 1000);
    QTest::newRow("coloured") << orkLine();
    StyledLine dense;
    // Neighbours always differ in colour (15 is followed by 0), so nothing merges and the line has
    // 300 runs of one character.
    for (int i = 0; i < 300; ++i)
        dense.append(QStringView(QString(QChar(ushort(0x41 + i % 26)))), fg(i % 16));
    dense.time = 1000;
    QTest::newRow("a colour per character") << dense;
}

void TestStyledLine::codecRoundTrip()
{
    QFETCH(StyledLine, line);
    RenditionPalette palette;
    QByteArray bytes;
    LineCodec::encode(line, 1000, palette, bytes);
    // Encoding appends to the buffer. The second copy proves that decode and skip stop at the end
    // of the first one instead of running to the end of the bytes.
    LineCodec::encode(line, 1000, palette, bytes);

    StyledLine back;
    // Taken only after both encodes, since appending can move the buffer.
    const char *end = bytes.constData() + bytes.size();
    const char *next = LineCodec::decode(bytes.constData(), end, 1000, palette, back);
    QVERIFY(next);
    QCOMPARE(back, line);
    QCOMPARE(LineCodec::skip(bytes.constData(), end), next);
    QString text;
    // Starts at the second copy and must end exactly at the end of the buffer.
    QCOMPARE(LineCodec::decodeText(next, end, text), end);
    QCOMPARE(text, line.text);
}

void TestStyledLine::codecRefusesDamagedBytes()
{
    RenditionPalette palette;
    QByteArray bytes;
    LineCodec::encode(orkLine(), 0, palette, bytes);
    StyledLine back;
    // Every shortened form is refused, none read past its end.
    for (int n = 0; n < bytes.size(); ++n) {
        const QByteArray cut = bytes.left(n);
        QVERIFY(!LineCodec::decode(cut.constData(), cut.constData() + cut.size(), 0, palette, back));
    }
    // A run naming a rendition the palette lacks, a kind that does not exist, broken UTF-8.
    RenditionPalette empty;
    // The bytes are intact here; only the palette differs from the one they were encoded with.
    QVERIFY(!LineCodec::decode(bytes.constData(), bytes.constData() + bytes.size(), 0, empty, back));
    // Writing to the copy detaches it, so `bytes` stays whole for the next case.
    QByteArray kind = bytes;
    kind[0] = char(9);
    QVERIFY(!LineCodec::decode(kind.constData(), kind.constData() + kind.size(), 0, palette, back));
    QByteArray utf8 = bytes;
    // The record ends with the line's text, and 0xff occurs nowhere in valid UTF-8.
    utf8[utf8.size() - 1] = char(0xff);
    QVERIFY(!LineCodec::decode(utf8.constData(), utf8.constData() + utf8.size(), 0, palette, back));
}

void TestStyledLine::paletteWithManyRenditions()
{
    // Past a handful the palette looks renditions up by key; every one keeps its number.
    RenditionPalette palette;
    QVector<Rendition> all;
    for (int f = 0; f < 16; ++f) {
        for (int b = 0; b < 16; ++b) {
            Rendition r = fg(f);
            r.background = Rendition::tableColour(b);
            // Varies a flag as well as the colours. The colour pairs alone already make all 256
            // entries distinct; f = 1, b = 2 lands at index 18, underlined.
            r.setFlag(Rendition::Underline, (f + b) % 2);
            all.append(r);
        }
    }
    for (int i = 0; i < all.size(); ++i)
        QCOMPARE(palette.indexOf(all[i]), i);
    // The second pass, backwards, must find the numbers given out in the first and add nothing, so
    // the size stays 256.
    for (int i = all.size() - 1; i >= 0; --i)
        QCOMPARE(palette.indexOf(all[i]), i);
    QCOMPARE(palette.size(), all.size());
    // Default foreground on a table background is not among the 256, so it is added and gets the
    // next number, 256.
    QCOMPARE(palette.indexOf(bg(3)), all.size());
}

// Creates no application object, so a test added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(TestStyledLine)
#include "tst_styledline.moc"
