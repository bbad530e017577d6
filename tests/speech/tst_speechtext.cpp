// The text a voice is given: a received line cleaned of what cannot be said and cut to what a
// listener can take, and the two phrases the announcer adds of its own.

#include "speech/Announcer.h"
#include "speech/SpeechText.h"
#include "tests/speech/SpeechTrial.h"

#include <QTest>

// Checks the text handed to a voice: the notice for skipped lines, the cleaning of a line and its
// cutting to a length limit. Qt Test runs each _data slot before the slot it is named after, which
// is then called once per row and fetches its columns by name and type, so the two must change
// together. Cleaning is tested through Announcer without a limit, cutting through SpeechText with
// one.
class TestSpeechText : public QObject
{
    Q_OBJECT

private slots:
    void skippedText_data();
    void skippedText();
    void speakable_data();
    void speakable();
    void cutForTheListener_data();
    void cutForTheListener();
};

void TestSpeechText::skippedText_data()
{
    QTest::addColumn<qint64>("lines");
    QTest::addColumn<QString>("text");
    QTest::newRow("one") << qint64(1) << QStringLiteral("… 1 Zeile übersprungen");
    QTest::newRow("few") << qint64(12) << QStringLiteral("… 12 Zeilen übersprungen");
    QTest::newRow("three digits") << qint64(999) << QStringLiteral("… 999 Zeilen übersprungen");
    // 999 and 1000 sit on either side of the point where the first grouping dot appears.
    QTest::newRow("first group") << qint64(1000) << QStringLiteral("… 1.000 Zeilen übersprungen");
    QTest::newRow("thousands grouped") << qint64(1200) << QStringLiteral("… 1.200 Zeilen übersprungen");
    QTest::newRow("millions") << qint64(2500000) << QStringLiteral("… 2.500.000 Zeilen übersprungen");
}

void TestSpeechText::skippedText()
{
    QFETCH(qint64, lines);
    QFETCH(QString, text);
    QCOMPARE(Announcer::skippedText(lines), text);
    QCOMPARE(SpeechText::skippedLength(lines), text.size());
    // Reads the count back out of the finished text: 2.500.000 must give 2500000, and the singular
    // form 1.
    QCOMPARE(SpeechTrial::noticeCount(text), lines);
}

void TestSpeechText::speakable_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("spoken");
    const QString esc(QChar(0x1b));
    QTest::newRow("plain") << QStringLiteral("Süden") << QStringLiteral("Süden");
    // ESC c is a sequence of two characters without a bracket, so only its c goes and "da" stays.
    QTest::newRow("other escape sequences left out")
        << esc + QStringLiteral("[2Jleer") + esc + QStringLiteral("[H") + esc + QStringLiteral("cda")
        << QStringLiteral("leerda");
    // Bell, carriage return and DEL vanish without a gap, while the tab separates words and
    // becomes a blank.
    QTest::newRow("control characters") << QStringLiteral("a\a\rb\tc\x7f") << QStringLiteral("ab c");
    QTest::newRow("blanks run together, none at the ends")
        << QStringLiteral("   Ein  Weg \t führt\u00a0 nach Norden.  ")
        << QStringLiteral("Ein Weg führt nach Norden.");
}

void TestSpeechText::speakable()
{
    QFETCH(QString, line);
    QFETCH(QString, spoken);
    QCOMPARE(Announcer::speakable(line), spoken);
}

void TestSpeechText::cutForTheListener_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("spoken");
    const QString mark = SpeechText::cutMark();
    const QString esc(QChar(0x1b));
    const int m = mark.size(); // the limit holds the mark too
    QTest::newRow("short enough") << QStringLiteral("Der Ork flieht.") << 15
                                  << QStringLiteral("Der Ork flieht.");
    QTest::newRow("trailing blanks do not count")
        << QStringLiteral("Der Ork flieht.     ") << 15 << QStringLiteral("Der Ork flieht.");
    // 22 characters reach "Der Ork flieht nach No", so the cut goes back to the end of "nach", at
    // 19.
    QTest::newRow("after the last whole word")
        << QStringLiteral("Der Ork flieht nach Norden und weiter bis ans Meer") << 22 + m
        << QStringLiteral("Der Ork flieht nach") + mark;
    QTest::newRow("a word too long is cut inside")
        << QStringLiteral("Donaudampfschifffahrtsgesellschaftskapitänsmütze") << 10 + m
        << QStringLiteral("Donaudampf") + mark;
    // The emoji takes two UTF-16 units, the fifth and sixth, so a cut at 5 would split the pair;
    // it falls at 4 instead.
    QTest::newRow("no half of a character")
        << QStringLiteral("abcd\U0001F600xyzxyzxyzxyzxyzxyzxyzxyz") << 5 + m << QStringLiteral("abcd") + mark;
    QTest::newRow("escape codes cost nothing")
        << esc + QStringLiteral("[1;31mrot") + esc + QStringLiteral("[0m und noch viel mehr Text") << 3 + m
        << QStringLiteral("rot") + mark;
    const QString huge = QStringLiteral("Riesig ") + QString(20 * 1000 * 1000, QLatin1Char('x'));
    // "Riesig " takes 7 of the 240 and the mark m. The cut stays inside the long word, as going
    // back to the blank would lose nearly everything the limit allows.
    QTest::newRow("20 million characters")
        << huge << 240 << QStringLiteral("Riesig ") + QString(240 - m - 7, QLatin1Char('x')) + mark;
}

void TestSpeechText::cutForTheListener()
{
    QFETCH(QString, line);
    QFETCH(int, maxChars);
    QFETCH(QString, spoken);
    const QString cut = SpeechText::speakable(line, maxChars);
    QCOMPARE(cut, spoken);
    QVERIFY(cut.size() <= maxChars);
}

QTEST_GUILESS_MAIN(TestSpeechText)
#include "tst_speechtext.moc"
