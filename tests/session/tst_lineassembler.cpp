// Received text cut into plain lines.

#include "session/LineAssembler.h"

#include <QTest>

// The table's rows go through run(), which writes all that a LineAssembler gives back into one
// string, so a single comparison covers line ends, order and what is left over. The other two
// tests keep an assembler of their own, because they look at it between feeds.
class TestLineAssembler : public QObject
{
    Q_OBJECT

    // Feeds the chunks; completed lines are written as [line], the partial at the end as (rest).
    static QString run(const QStringList &chunks)
    {
        LineAssembler lines;
        QString out;
        for (const QString &chunk : chunks)
            lines.feed(chunk, [&out](const QString &, const QString &line) {
                out += QLatin1Char('[') + line + QLatin1Char(']');
            });
        // Rows whose expected text has no round brackets also check that nothing is left after the
        // last line feed.
        if (lines.hasPartial())
            out += QLatin1Char('(') + lines.takePartial() + QLatin1Char(')');
        return out;
    }

private slots:
    void lines_data()
    {
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<QString>("out");
        const QString esc(QChar(0x1b));
        QTest::newRow("whole lines") << QStringList{"eins\nzwei\n"} << "[eins][zwei]";
        QTest::newRow("a line across chunks") << QStringList{"ei", "ns\nzw", "ei"} << "[eins](zwei)";
        QTest::newRow("empty lines stay") << QStringList{"\n\na\n"} << "[][][a]";
        QTest::newRow("colour codes removed") << QStringList{esc + "[1;31mrot" + esc + "[0m\n"} << "[rot]";
        // The first chunk ends inside the code. Handled chunk by chunk, "[3" or "1m" would show up
        // in the line, so the start of the code has to be held until its "m" arrives.
        QTest::newRow("a code cut by a chunk boundary") << QStringList{"a" + esc + "[3", "1mb\n"} << "[ab]";
        QTest::newRow("other escape sequences stay as text")
            << QStringList{esc + "[2Jx\n"} << "[" + esc + "[2Jx]";
        // The line feed comes right after the last character that fits. Cutting as soon as the
        // bound is reached would give an extra empty line, "[]", here.
        QTest::newRow("a line of exactly the bound")
            << QStringList{QString(LineAssembler::MaxLineLength, 'x') + "\n"}
            << "[" + QString(LineAssembler::MaxLineLength, 'x') + "]";
        QTest::newRow("a line past the bound is cut")
            << QStringList{QString(LineAssembler::MaxLineLength + 2, 'y') + "\n"}
            << "[" + QString(LineAssembler::MaxLineLength, 'y') + "][yy]";
    }

    void lines()
    {
        QFETCH(QStringList, chunks);
        QFETCH(QString, out);
        QCOMPARE(run(chunks), out);
    }

    void partialTakenOnce()
    {
        LineAssembler lines;
        QStringList got;
        const auto sink = [&got](const QString &, const QString &line) { got << line; };
        lines.feed(QStringLiteral("HP: 10> "), sink);
        QCOMPARE(lines.takePartial(), QStringLiteral("HP: 10> "));
        QVERIFY(!lines.hasPartial());
        lines.feed(QStringLiteral("schau\n"), sink);
        // The prompt taken above must not come back: had it stayed in the assembler, this line
        // would read "HP: 10> schau".
        QCOMPARE(got, QStringList{QStringLiteral("schau")});
    }

    // With the raw form kept, each line comes as received as well: its codes (a code cut by
    // a chunk boundary included) and its line feed.
    void rawLines()
    {
        const QString esc(QChar(0x1b));
        LineAssembler lines;
        lines.setKeepRaw(true);
        QStringList raw, plain;
        const auto sink = [&](const QString &r, const QString &p) {
            raw << r;
            plain << p;
        };
        lines.feed(QStringLiteral("a") + esc + QStringLiteral("[3"), sink);
        lines.feed(QStringLiteral("1mb\nc") + esc + QStringLiteral("[0m"), sink);
        QCOMPARE(raw, QStringList{QStringLiteral("a") + esc + QStringLiteral("[31mb\n")});
        QCOMPARE(plain, QStringList{QStringLiteral("ab")});
        QString rest;
        QCOMPARE(lines.takePartial(&rest), QStringLiteral("c"));
        QCOMPARE(rest, QStringLiteral("c") + esc + QStringLiteral("[0m"));
        // One character past the bound forces a line out before any line feed has come, so its raw
        // form ends without one. The "c" must have been taken by now, or it would stand in front.
        lines.feed(QString(LineAssembler::MaxLineLength + 1, QLatin1Char('x')), sink);
        QCOMPARE(raw.last(), QString(LineAssembler::MaxLineLength, QLatin1Char('x')));
    }
};

QTEST_GUILESS_MAIN(TestLineAssembler)
#include "tst_lineassembler.moc"
