/*
 * Checks the interpreter that takes SGR colour codes out of a text stream and hands on the
 * remaining text in pieces, each with its rendition. The tests feed these pieces to a LineBuilder
 * and compare the described lines. Three things outlive a call to feed(): the colours, the bright
 * state, and a held tail, the start of a sequence whose end has not arrived. One table of codes is
 * run twice, whole and cut into pieces, since the cuts must make no difference.
 */
#include "scrollback/LineBuilder.h"
#include "scrollback/StreamInterpreter.h"
#include "tests/common/HeldTail.h"
#include "tests/scrollback/Describe.h"

#include <QTest>

using Describe::esc;

namespace
{

// Feeds the pieces through an interpreter into a line builder and describes what came out:
// the whole lines, each ended by "\n", then the open line.
struct Run {
    // Keeps its state between calls to feed(), so a test that feeds several pieces must use the
    // same Run for them.
    StreamInterpreter interpreter;
    LineBuilder lines;
    QString out;

    void feed(const QString &piece)
    {
        // The lambda gets one call per piece of equal rendition. The builder calls the inner one
        // when a line ends, which is how ended lines collect in "out" while the open line stays in
        // the builder.
        interpreter.feed(piece, [this](QStringView text, const Rendition &r) {
            lines.write(text, r, StyledLine::Kind::Game, 0,
                        [this](const StyledLine &line) { out += Describe::line(line) + QLatin1Char('\n'); });
        });
    }
    // Changes nothing, so a test can look at the result between two pieces. A held tail does not
    // show in it.
    QString result() const { return out + Describe::line(lines.openLine()); }
};

QString fedWhole(const QString &input, bool *bright = nullptr)
{
    Run run;
    run.feed(input);
    // Bright may be set without any visible effect on the text, so it is handed out separately for
    // callers that ask.
    if (bright)
        *bright = run.interpreter.bright();
    return run.result();
}

} // namespace

class TestStreamInterpreter : public QObject
{
    Q_OBJECT

private slots:
    void colourTable_data();
    void colourTable();
    void codes_data();
    void codes();
    void codesInEveryCut_data();
    void codesInEveryCut();
    void heldTailBound_data();
    void heldTailBound();
    void brightCarriesAcross();
    void flushHeldTail();
    void resetStream();
    void applyCode();
};

void TestStreamInterpreter::colourTable_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    // Four rows for each of the eight colours. With i = 3, code 33 gives foreground 3 and "1;33"
    // gives 11; 43 and "1;43" do the same for the background.
    for (int i = 0; i < 8; ++i) {
        QTest::newRow(qPrintable(QStringLiteral("fg %1").arg(30 + i)))
            << QStringLiteral("ESC[%1mX").arg(30 + i) << QStringLiteral("X{fg%1}").arg(i);
        QTest::newRow(qPrintable(QStringLiteral("bright fg %1").arg(30 + i)))
            << QStringLiteral("ESC[1;%1mX").arg(30 + i) << QStringLiteral("X{fg%1}").arg(i + 8);
        QTest::newRow(qPrintable(QStringLiteral("bg %1").arg(40 + i)))
            << QStringLiteral("ESC[%1mX").arg(40 + i) << QStringLiteral("X{bg%1}").arg(i);
        QTest::newRow(qPrintable(QStringLiteral("bright bg %1").arg(40 + i)))
            << QStringLiteral("ESC[1;%1mX").arg(40 + i) << QStringLiteral("X{bg%1}").arg(i + 8);
    }
}

void TestStreamInterpreter::colourTable()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(fedWhole(esc(input)), expected);
}

void TestStreamInterpreter::codes_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("brightAfter");

    // The code table of the console and the mends the program keeps (39, 49, ESC[m).
    QTest::newRow("1;31 bright red") << "ESC[1;31mX"
                                     << "X{fg9}" << true;
    // Here 31 is applied before bright is on, and the colour already set is not raised afterwards.
    // Bright still stays on, so 32 in the next row gives 2 + 8 = 10.
    QTest::newRow("31;1 normal red") << "ESC[31;1mX"
                                     << "X{fg1}" << true;
    QTest::newRow("31;1 then 32 bright green") << "ESC[31;1maESC[32mX"
                                               << "a{fg1}X{fg10}" << true;
    QTest::newRow("1 alone changes nothing visible") << "ESC[1mX"
                                                     << "X{}" << true;
    // The "w" stands for the NormalWeight flag that code 0 sets. Text after a reset therefore
    // differs from text that never had a code.
    QTest::newRow("0 resets colours underline bright") << "ESC[1;31;42;4maESC[0mX"
                                                       << "a{fg9,bg10,u}X{w}" << false;
    QTest::newRow("0 then colour is normal again") << "ESC[1maESC[0;31mX"
                                                   << "a{}X{fg1,w}" << false;
    QTest::newRow("m resets like 0") << "ESC[1;31;42;4maESC[mX"
                                     << "a{fg9,bg10,u}X{w}" << false;
    // Code 22 ends bright for later colours only: 9 and 12 stay as they were, so a and X share one
    // run. Unlike 0, it sets no "w".
    QTest::newRow("22 clears bright keeps colours") << "ESC[1;31;44maESC[22mX"
                                                    << "aX{fg9,bg12}" << false;
    QTest::newRow("22 then colour normal") << "ESC[1;31maESC[22;32mX"
                                           << "a{fg9}X{fg2}" << false;
    QTest::newRow("4 then 24") << "ESC[4maESC[24mX"
                               << "a{u}X{}" << false;
    QTest::newRow("4;24 in one") << "ESC[4;24mX"
                                 << "X{}" << false;
    // An empty piece between semicolons is passed over and does not count as 0. Only the wholly
    // empty "ESC[m" above resets.
    QTest::newRow("empty piece skipped") << "ESC[;31mX"
                                         << "X{fg1}" << false;
    QTest::newRow("empty pieces only") << "ESC[31maESC[;;mX"
                                       << "aX{fg1}" << false;
    QTest::newRow("leading zeros") << "ESC[01;031mX"
                                   << "X{fg9}" << true;
    // The pieces are taken one by one, not as a palette colour: 38 and 5 have no effect, and 32
    // sets green. In the next row 196 has no effect either.
    QTest::newRow("38;5;32 sets green") << "ESC[38;5;32mX"
                                        << "X{fg2}" << false;
    QTest::newRow("38;5;196 changes nothing") << "ESC[38;5;196mX"
                                              << "X{}" << false;
    QTest::newRow("39 gives the foreground back") << "ESC[31;44maESC[39mX"
                                                  << "a{fg1,bg4}X{bg4}" << false;
    QTest::newRow("49 gives the background back") << "ESC[31;44maESC[49mX"
                                                  << "a{fg1,bg4}X{fg1}" << false;
    QTest::newRow("90-97 and 100-107 ignored") << "ESC[31;44maESC[90;91;97;100;107mX"
                                               << "aX{fg1,bg4}" << false;
    QTest::newRow("other codes ignored") << "ESC[2;3;5;7;8;9;21;23;25;29;48mX"
                                         << "X{}" << false;
    // Numbers that do not fit an int are passed over, and the rest of the sequence still counts.
    // The next row has the largest int, which fits but is no known code.
    QTest::newRow("too large for int skipped") << "ESC[31maESC[2147483648;99999999999999999999mX"
                                               << "aX{fg1}" << false;
    QTest::newRow("int max ignored") << "ESC[2147483647;32mX"
                                     << "X{fg2}" << false;
    QTest::newRow("last of several wins") << "ESC[31;32;33mX"
                                          << "X{fg3}" << false;
    QTest::newRow("line feeds end lines, the rendition goes on") << "ESC[35mabc\ndefX"
                                                                 << "abc{fg5}\ndefX{fg5}" << false;
    // An empty line is described by nothing at all, without braces, although a colour is set on
    // the third one.
    QTest::newRow("empty lines") << "a\n\nESC[32m\nb"
                                 << "a{}\n\n\nb{fg2}" << false;
    // A run needs text, so a code at the end leaves no trace in the result; its effect waits in
    // the interpreter.
    QTest::newRow("a colour at the very end waits for text") << "aESC[31m"
                                                             << "a{}" << false;

    // Sequences that are not SGR are text.
    QTest::newRow("erase screen") << "aESC[2Jb"
                                  << "aESC[2Jb{}" << false;
    QTest::newRow("hide cursor") << "ESC[?25lx"
                                 << "ESC[?25lx{}" << false;
    // The bell character is not spelled out in a description, so esc() makes a real one here, and
    // only the escape is turned back into letters.
    QTest::newRow("title") << "ESC]0;titelBELx"
                           << esc("ESC]0;titelBELx{}").replace(QChar(0x1b), QLatin1String("ESC")) << false;
    QTest::newRow("other final letter") << "ESC[31Hx"
                                        << "ESC[31Hx{}" << false;
    QTest::newRow("space inside") << "ESC[3 1mx"
                                  << "ESC[3 1mx{}" << false;
    QTest::newRow("escape alone mid text") << "aESCb"
                                           << "aESCb{}" << false;
    // The second escape cannot continue the first, so the first becomes text and the second starts
    // a sequence of its own.
    QTest::newRow("two escapes") << "ESCESC[31mx"
                                 << "ESC{}x{fg1}" << false;
    QTest::newRow("bad then good") << "ESC[2JESC[32mx"
                                   << "ESC[2J{}x{fg2}" << false;
    QTest::newRow("bracket without escape") << "[31mx"
                                            << "[31mx{}" << false;
    // The digit is an Arabic three. Only ASCII digits make a code, so the whole sequence stays
    // text.
    QTest::newRow("non-ascii digit") << QString::fromUtf8("ESC[٣mx") << QString::fromUtf8("ESC[٣mx{}")
                                     << false;
    QTest::newRow("no escapes") << "Du stehst auf einer Lichtung. Äste über dir."
                                << "Du stehst auf einer Lichtung. Äste über dir.{}" << false;
}

void TestStreamInterpreter::codes()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QFETCH(bool, brightAfter);

    bool bright = false;
    QCOMPARE(fedWhole(esc(input), &bright), expected);
    QCOMPARE(bright, brightAfter);
}

void TestStreamInterpreter::codesInEveryCut_data()
{
    // QTest finds data by the slot's name, so this hands on the same table. A row added to
    // codes_data() is also run in every cut.
    codes_data();
}

void TestStreamInterpreter::codesInEveryCut()
{
    // Cut in two at every place, in pieces of two, and one character at a time: held tails
    // complete every sequence, so the result is the same as the whole.
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const QString text = esc(input);

    // Both ends are included: cut 0 and cut size() feed an empty piece, which must change nothing.
    for (int cut = 0; cut <= text.size(); ++cut) {
        Run run;
        run.feed(text.left(cut));
        run.feed(text.mid(cut));
        QVERIFY2(run.result() == expected,
                 qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(run.result())));
    }
    Run pairs;
    // Pieces of two put several cuts into one sequence; mid() gives a single character at the end
    // of an odd length.
    for (int i = 0; i < text.size(); i += 2)
        pairs.feed(text.mid(i, 2));
    QCOMPARE(pairs.result(), expected);
    Run single;
    for (const QChar c : text)
        single.feed(QString(c));
    QCOMPARE(single.result(), expected);
}

void TestStreamInterpreter::heldTailBound_data()
{
    HeldTail::addRows();
}

void TestStreamInterpreter::heldTailBound()
{
    QFETCH(int, tailLength);
    QFETCH(bool, held);

    // Completed by "mX".
    const QString tail = HeldTail::sequence(tailLength);
    Run run;
    run.feed(QStringLiteral("a") + tail);
    if (held) {
        // While the tail is held, only the "a" is out. The later "mX" completes the sequence,
        // which then colours X.
        QCOMPARE(run.result(), QStringLiteral("a{}"));
        run.feed(QStringLiteral("mX"));
        QCOMPARE(run.result(), QStringLiteral("a{}X{fg1}"));
    } else {
        // Past the bound, the tail is shown at once. The "mX" that follows finds nothing to
        // complete and is text too. The tail is copied because replace() changes the string it is
        // called on.
        const QString shown = QStringLiteral("a") + QString(tail).replace(QChar(0x1b), QLatin1String("ESC"));
        QCOMPARE(run.result(), shown + QStringLiteral("{}"));
        run.feed(QStringLiteral("mX"));
        QCOMPARE(run.result(), shown + QStringLiteral("mX{}"));
    }
}

void TestStreamInterpreter::brightCarriesAcross()
{
    // Bright and the colours live as long as the interpreter: from one piece to the next and
    // across lines.
    Run run;
    // Gives no text, so bright has to survive in the interpreter alone. The "a" does not show it;
    // the red two pieces later does, as colour 9.
    run.feed(esc(QStringLiteral("ESC[1m")));
    run.feed(QStringLiteral("a\n"));
    run.feed(esc(QStringLiteral("ESC[31mb\nc")));
    QCOMPARE(run.result(), QStringLiteral("a{}\nb{fg9}\nc{fg9}"));
    QVERIFY(run.interpreter.bright());
}

void TestStreamInterpreter::flushHeldTail()
{
    StreamInterpreter interpreter;
    QString shown;
    auto sink = [&](QStringView text, const Rendition &) { shown += text.toString(); };
    interpreter.feed(esc(QStringLiteral("Verbunden ESC[3")), sink);
    QCOMPARE(shown, QStringLiteral("Verbunden "));
    // Hands the unfinished sequence to the sink as text, for a caller that will not wait for the
    // rest.
    interpreter.flushHeldTail(sink);
    QCOMPARE(shown, esc(QStringLiteral("Verbunden ESC[3")));
    QVERIFY(interpreter.heldTail().isEmpty());
    // Nothing is held any more: the next piece starts afresh.
    interpreter.feed(QStringLiteral("1m"), sink);
    QCOMPARE(shown, esc(QStringLiteral("Verbunden ESC[31m")));
}

void TestStreamInterpreter::resetStream()
{
    Run run;
    run.feed(esc(QStringLiteral("ESC[32maESC[3")));
    // Unlike flushing, this throws the held half away without showing it. The "1m" that follows is
    // then plain text, in the green set before.
    run.interpreter.resetStream();
    run.feed(QStringLiteral("1mX"));
    // The held half is forgotten, the rendition stays.
    QCOMPARE(run.result(), QStringLiteral("a1mX{fg2}"));
}

void TestStreamInterpreter::applyCode()
{
    // The code application on its own, as the console's applyAnsiCodes uses it.
    Rendition r;
    bool bright = false;
    // Colour and bright live in the caller's variables, so the calls build on each other. As 31
    // comes before 1, the foreground stays at 1; 44 comes after it and gives 4 + 8 = 12.
    StreamInterpreter::applyCode(r, bright, 31);
    StreamInterpreter::applyCode(r, bright, 1);
    QCOMPARE(Rendition::tableIndex(r.foreground), 1);
    QVERIFY(bright);
    StreamInterpreter::applyCode(r, bright, 44);
    QCOMPARE(Rendition::tableIndex(r.background), 12);
    StreamInterpreter::applyCode(r, bright, 0);
    // A colour value of 0 means that no colour is set, which differs from table colour 0.
    QCOMPARE(r.foreground, 0u);
    QCOMPARE(r.background, 0u);
    QVERIFY(!bright);
    QVERIFY(r.flags & Rendition::NormalWeight);
}

QTEST_APPLESS_MAIN(TestStreamInterpreter)
#include "tst_streaminterpreter.moc"
