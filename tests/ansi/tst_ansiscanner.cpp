/*
 * Checks AnsiScanner as a tokenizer for text that arrives in arbitrary pieces. Text goes in
 * through feed(), next() is called until it returns false, and a possible sequence start cut off
 * by the end of a chunk waits in heldTail() for the next chunk. scan() runs that loop and flattens
 * the tokens into one string, so most tests compare readable strings instead of token objects.
 * esc() and visible() convert between the spelling "ESC" in the test data and the real character
 * 0x1b, so text passed to scan() has to be in the spelled form.
 */
#include "ansi/AnsiScanner.h"
#include "tests/common/HeldTail.h"

#include <QTest>

namespace
{

// Test data writes the escape character as "ESC" so the rows stay readable.
QString esc(const QString &s)
{
    // Every "ESC" in the text is replaced, so test data cannot use these three letters as ordinary
    // text.
    QString out = s;
    out.replace(QLatin1String("ESC"), QString(QChar(0x1b)));
    return out;
}

// The inverse of esc(), used on token text and on data that goes back into scan().
QString visible(const QString &s)
{
    QString out = s;
    out.replace(QChar(0x1b), QLatin1String("ESC"));
    return out;
}

// Feeds the chunks and writes every token down: text as [text], a sequence as {1,31}; a
// "|" marks the end of a chunk.
QString scan(AnsiScanner &scanner, const QStringList &chunks)
{
    QString out;
    for (const QString &chunk : chunks) {
        scanner.feed(esc(chunk));
        AnsiScanner::Token token;
        // All tokens of a chunk are taken out before the next feed(), so the place of each "|"
        // shows which chunk produced a token.
        while (scanner.next(token)) {
            if (token.kind == AnsiScanner::Kind::Text) {
                // An empty text token comes out as "[EMPTY][]". The marker matters for the split
                // test, which removes "[]" from its result and would otherwise hide such a token.
                if (token.text.isEmpty())
                    out += QLatin1String("[EMPTY]");
                out += QLatin1Char('[') + visible(token.text.toString()) + QLatin1Char(']');
            } else {
                QStringList numbers;
                for (const int code : *token.codes)
                    numbers << QString::number(code);
                out += QLatin1Char('{') + numbers.join(QLatin1Char(',')) + QLatin1Char('}');
            }
        }
        // Written even when the chunk gave no token, so an empty chunk shows up as a bare "|".
        out += QLatin1Char('|');
    }
    return out;
}

} // namespace

// QTest runs each _data slot first to fill a table, then the slot of the same name once per row.
class TestAnsiScanner : public QObject
{
    Q_OBJECT

private slots:
    void tokens_data();
    void tokens();
    void everySplitGivesTheSameTokens_data();
    void everySplitGivesTheSameTokens();
    void heldTailBounded_data();
    void heldTailBounded();
    void reset();
    void parseCode_data();
    void parseCode();
    void endlessParameters();
    void codesCarryTheirSequence();
};

void TestAnsiScanner::tokens_data()
{
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<QString>("tokens");
    QTest::addColumn<QString>("heldTail");

    QTest::newRow("plain") << QStringList{"Du stehst hier."} << "[Du stehst hier.]|"
                           << "";
    QTest::newRow("empty chunk") << QStringList{""} << "|"
                                 << "";
    QTest::newRow("sequence between text") << QStringList{"aESC[1;31mb"} << "[a]{1,31}[b]|"
                                           << "";
    QTest::newRow("sequences back to back") << QStringList{"ESC[31mESC[4mx"} << "{31}{4}[x]|"
                                            << "";
    QTest::newRow("sequence at the end") << QStringList{"aESC[0m"} << "[a]{0}|"
                                         << "";
    // No parameters at all count as code 0, while separators with nothing between them, as in
    // "ESC[;;m" below, give a sequence with an empty code list.
    QTest::newRow("no parameters is 0") << QStringList{"ESC[mx"} << "{0}[x]|"
                                        << "";
    QTest::newRow("empty pieces skipped") << QStringList{"ESC[;31;;mx"} << "{31}[x]|"
                                          << "";
    QTest::newRow("only empty pieces") << QStringList{"ESC[;;mx"} << "{}[x]|"
                                       << "";
    QTest::newRow("leading zeros") << QStringList{"ESC[01;031mx"} << "{1,31}[x]|"
                                   << "";
    // 2147483648 is one more than a 32-bit int holds. That piece is dropped alone; its neighbours
    // 2147483647 and 7 stay.
    QTest::newRow("beyond int skipped")
        << QStringList{"ESC[2147483648;2147483647;7mx"} << "{2147483647,7}[x]|"
        << "";
    // A sequence that does not end in "m" stays inside the surrounding text, so one token comes
    // out and not three.
    QTest::newRow("other final letter is text") << QStringList{"aESC[2Jb"} << "[aESC[2Jb]|"
                                                << "";
    QTest::newRow("private sequence is text") << QStringList{"ESC[?25lx"} << "[ESC[?25lx]|"
                                              << "";
    QTest::newRow("lone escape is text") << QStringList{"aESCb"} << "[aESCb]|"
                                         << "";
    // The first escape cannot start a sequence because another escape follows it, so it becomes
    // text and the second one starts afresh.
    QTest::newRow("escape before sequence") << QStringList{"ESCESC[32mx"} << "[ESC]{32}[x]|"
                                            << "";
    QTest::newRow("bad then good") << QStringList{"ESC[2JESC[32mx"} << "[ESC[2J]{32}[x]|"
                                   << "";
    QTest::newRow("cut after escape") << QStringList{"aESC", "[31mb"} << "[a]|{31}[b]|"
                                      << "";
    QTest::newRow("cut inside parameters") << QStringList{"aESC[3", "1mb"} << "[a]|{31}[b]|"
                                           << "";
    QTest::newRow("cut before m") << QStringList{"aESC[1;31", "mb"} << "[a]|{1,31}[b]|"
                                  << "";
    QTest::newRow("held across an empty chunk") << QStringList{"aESC[", "", "4mb"} << "[a]||{4}[b]|"
                                                << "";
    QTest::newRow("tail still held at the end") << QStringList{"aESC[3"} << "[a]|"
                                                << "ESC[3";
    QTest::newRow("held tail that turns out text") << QStringList{"aESC[3", "Jb"} << "[a]|[ESC[3Jb]|"
                                                   << "";
    // "ESC[2J" is already decided as text and is released; the tail begins at the last escape,
    // which more input could still complete.
    QTest::newRow("only the last escape is held") << QStringList{"ESC[2JaESC["} << "[ESC[2Ja]|"
                                                  << "ESC[";
    QTest::newRow("non-ascii digit is text")
        << QStringList{QString::fromUtf8("ESC[٣mx")} << QString::fromUtf8("[ESC[٣mx]|") << "";
}

void TestAnsiScanner::tokens()
{
    QFETCH(QStringList, chunks);
    QFETCH(QString, tokens);
    QFETCH(QString, heldTail);

    AnsiScanner scanner;
    QCOMPARE(scan(scanner, chunks), tokens);
    QCOMPARE(visible(scanner.heldTail().toString()), heldTail);
}

void TestAnsiScanner::everySplitGivesTheSameTokens_data()
{
    QTest::addColumn<int>("split");

    // Here the escape is one character, so the string has 32 characters and the loop makes 33
    // rows. Splits 0 and 32 leave one chunk empty. The literal has to stay equal to the one in the
    // test itself.
    const QString whole = esc(QStringLiteral("aESC[1;31mbESC[4mcESC[mdESC[2JeESC[32;44mf"));
    for (int i = 0; i <= whole.size(); ++i)
        QTest::newRow(qPrintable(QStringLiteral("split at %1").arg(i))) << i;
}

void TestAnsiScanner::everySplitGivesTheSameTokens()
{
    // Cut anywhere, the stream gives the same text and the same sequences; only text
    // pieces may be cut in two.
    QFETCH(int, split);

    const QString whole = QStringLiteral("aESC[1;31mbESC[4mcESC[mdESC[2JeESC[32;44mf");
    const QString wholeEsc = esc(whole);
    AnsiScanner scanner;
    // The cut is made on real characters and then spelled out again for scan(). Cutting the
    // spelled form could separate "ES" from "C", which esc() would not recognise.
    QString cut = scan(scanner, {visible(wholeEsc.left(split)), visible(wholeEsc.mid(split))});
    // This has to come before the bars are removed: "[d]|[ESC[2Je]" becomes "[dESC[2Je]", whereas
    // removing the bar first would leave "][" between the halves.
    cut.remove(QLatin1String("]|["));
    cut.remove(QLatin1Char('|'));
    cut.remove(QLatin1String("[]"));
    QCOMPARE(cut, QStringLiteral("[a]{1,31}[b]{4}[c]{0}[dESC[2Je]{32,44}[f]"));
}

void TestAnsiScanner::heldTailBounded_data()
{
    // The shared helper has to supply the columns tailLength and held, which the test fetches.
    HeldTail::addRows();
}

void TestAnsiScanner::heldTailBounded()
{
    QFETCH(int, tailLength);
    QFETCH(bool, held);

    const QString tail = visible(HeldTail::sequence(tailLength));
    AnsiScanner scanner;
    const QString tokens = scan(scanner, {QStringLiteral("a") + tail, QStringLiteral("mX")});
    // A held tail is completed by the "m" of the second chunk and gives code 31. A tail that is
    // not held has already left as text with the "a", so the "m" is plain text joined to the "X".
    // In both cases nothing remains held.
    if (held) {
        QCOMPARE(tokens, QStringLiteral("[a]|{31}[X]|"));
    } else {
        QCOMPARE(tokens, QStringLiteral("[a") + tail + QStringLiteral("]|[mX]|"));
    }
    QVERIFY(scanner.heldTail().isEmpty());
}

void TestAnsiScanner::reset()
{
    AnsiScanner scanner;
    QCOMPARE(scan(scanner, {"aESC[3"}), QStringLiteral("[a]|"));
    scanner.reset();
    QVERIFY(scanner.heldTail().isEmpty());
    // Had "ESC[3" survived the reset, "1m" would complete it and the result would be "{31}[X]|".
    QCOMPARE(scan(scanner, {"1mX"}), QStringLiteral("[1mX]|"));
}

void TestAnsiScanner::parseCode_data()
{
    QTest::addColumn<QString>("piece");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");

    QTest::newRow("zero") << "0" << true << 0;
    QTest::newRow("colour") << "31" << true << 31;
    // The limit is on the value, not on the number of digits: 24 characters still give 34.
    QTest::newRow("leading zeros") << "000000000000000000000034" << true << 34;
    QTest::newRow("int max") << "2147483647" << true << 2147483647;
    // In the rows with ok false the value 0 is a filler that the test does not compare.
    QTest::newRow("beyond int") << "2147483648" << false << 0;
    QTest::newRow("far beyond int") << "99999999999999999999999" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("letter") << "x" << false << 0;
    QTest::newRow("sign") << "-5" << false << 0;
    QTest::newRow("plus") << "+5" << false << 0;
    QTest::newRow("blank") << " 5" << false << 0;
    QTest::newRow("arabic digit") << QString::fromUtf8("٣") << false << 0;
}

void TestAnsiScanner::parseCode()
{
    QFETCH(QString, piece);
    QFETCH(bool, ok);
    QFETCH(int, value);

    // No row expects a negative value, so a success that leaves the output untouched fails the
    // comparison.
    int parsed = -1;
    QCOMPARE(AnsiScanner::parseCode(QStringView(piece), parsed), ok);
    if (ok)
        QCOMPARE(parsed, value);
}

void TestAnsiScanner::endlessParameters()
{
    // A sequence that never ends, fed in reads of 1,500 characters: everything comes out as
    // text, in order, and nothing stays behind.
    AnsiScanner scanner;
    QString shown;
    // "ESC[" is two characters once converted, so the first read has 2 + 1498 = 1500 characters
    // like the others, and 100 reads add up to the 150000 checked at the end.
    const QString first = esc(QStringLiteral("ESC[")) + QString(1498, QLatin1Char('1'));
    const QString more(1500, QLatin1Char('2'));
    for (int i = 0; i < 100; ++i) {
        scanner.feed(i == 0 ? first : more);
        AnsiScanner::Token token;
        while (scanner.next(token)) {
            QCOMPARE(token.kind, AnsiScanner::Kind::Text);
            shown += token.text.toString();
        }
        // Checked after every read, so the tail has to stay within the bound all along and not
        // just at the end.
        QVERIFY(scanner.heldTail().size() <= AnsiScanner::MaxHeldTail);
    }
    QCOMPARE(shown.size(), 150000);
    QVERIFY(shown.startsWith(first));
    QVERIFY(scanner.heldTail().isEmpty());
}

// A sequence token carries the sequence as it came, also when a read boundary cut it.
void TestAnsiScanner::codesCarryTheirSequence()
{
    AnsiScanner scanner;
    QStringList seen;
    // The second sequence is cut after its "3", so its token text has to join the held "ESC[3"
    // with the "2m" of the next chunk.
    for (const QString &chunk : {esc(QStringLiteral("aESC[1;31mbESC[3")), esc(QStringLiteral("2mESC[0mc"))}) {
        scanner.feed(chunk);
        AnsiScanner::Token token;
        while (scanner.next(token)) {
            if (token.kind == AnsiScanner::Kind::Codes)
                seen << visible(token.text.toString());
        }
    }
    QCOMPARE(seen,
             (QStringList{QStringLiteral("ESC[1;31m"), QStringLiteral("ESC[32m"), QStringLiteral("ESC[0m")}));
}

// Runs without a GUI application, so no display is needed. The moc include has to follow because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestAnsiScanner)
#include "tst_ansiscanner.moc"
