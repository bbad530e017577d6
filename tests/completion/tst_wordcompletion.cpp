// Word completion: the words learned from a table of received lines and commands (umlauts, ß
// and lines received while the server echoes among them) and the completions they give, step by
// step, written as the line with "|" for the cursor.

#include "completion/WordCompletion.h"
#include "completion/WordMemory.h"

#include <QTest>

namespace
{

// Events: "R:text" a received line, "C:text" a command sent, "E+" / "E-" the server starts or
// stops echoing.
void play(WordMemory &memory, const QStringList &events)
{
    // The order of the events matters, since later words come first among the candidates. mid(2)
    // cuts off the "R:" or "C:".
    for (const QString &event : events) {
        if (event == QLatin1String("E+"))
            memory.setServerEcho(true);
        else if (event == QLatin1String("E-"))
            memory.setServerEcho(false);
        else if (event.startsWith(QLatin1String("R:")))
            memory.learnReceived(event.mid(2));
        else if (event.startsWith(QLatin1String("C:")))
            memory.learnCommand(event.mid(2));
        else
            QFAIL(qPrintable(QStringLiteral("unknown event ") + event));
    }
}

// The reverse of the parsing in press(): "sag Drache" with cursor 10 becomes "sag Drache|".
QString withCursor(const QString &text, int cursor)
{
    return text.left(cursor) + QLatin1Char('|') + text.mid(cursor);
}

// Presses the completion key `presses` times on the line, each time on what the last press
// gave; the lines it gave, or "-" where it completed nothing.
QStringList press(WordCompletion &completion, const QString &marked, int presses)
{
    // marked must contain a "|". Its index is the cursor once it is removed: "sag Dra|chen"
    // becomes "sag Drachen" with cursor 7.
    QString text = marked;
    int cursor = text.indexOf(QLatin1Char('|'));
    text.remove(cursor, 1);
    QStringList out;
    for (int i = 0; i < presses; ++i) {
        QString next;
        int nextCursor = -1;
        // When nothing is completed, text and cursor stay, so the next press tries the same line
        // again.
        if (!completion.complete(text, cursor, &next, &nextCursor)) {
            out << QStringLiteral("-");
            continue;
        }
        // Handing back exactly what the last press gave is what continues a round; a different
        // line or cursor would begin a new one.
        text = next;
        cursor = nextCursor;
        out << withCursor(text, cursor);
    }
    return out;
}

// Decodes the literals as UTF-8, so that an umlaut or ß becomes one QChar and cursor positions
// count letters, not bytes.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// completes() runs whole event lists through play() and press(). The other tests call
// WordCompletion or WordMemory directly, for what a table of lines cannot show: changes during a
// round, output values after a refusal, and the limits of the memory.
class TestWordCompletion : public QObject
{
    Q_OBJECT

private slots:
    void completes_data();
    void completes();
    void candidatesTakenWhenTheRoundBegins();
    void editingStartsANewRound();
    void nothingWhileTheServerEchoes();
    void limitAndOrder();
    void boundedMemory();
    void hugeLines();
    void wordStart_data();
    void wordStart();
};

// The number of lines in "expected" is also the number of key presses. Rows that end with the line
// as typed therefore prove that no further candidate exists.
void TestWordCompletion::completes_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");

    // Drachenhort came in the later line and so is offered first. The third press returns to the
    // typed "Drach", and the fourth begins again with Drachenhort.
    QTest::newRow("newest first, then the line as typed, then round again")
        << QStringList{s("R:Der Drache schläft."), s("R:Im Drachenhort glitzert Gold.")} << s("sag Drach|")
        << QStringList{s("sag Drachenhort|"), s("sag Drache|"), s("sag Drach|"), s("sag Drachenhort|")};
    // Drachenhort is learned first and again last: it moves ahead of Drache and is still offered
    // only once.
    QTest::newRow("a word seen again becomes the newest")
        << QStringList{s("R:Drachenhort"), s("R:Drache"), s("R:Da liegt der Drachenhort.")} << s("Drach|")
        << QStringList{s("Drachenhort|"), s("Drache|"), s("Drach|")};
    // Only the missing end is taken from the learned word: "drach" stays and "enhort" is added.
    QTest::newRow("typed letters keep their case")
        << QStringList{s("R:Im Drachenhort")} << s("sag drach|") << QStringList{s("sag drachenhort|")};
    // Both spellings share one entry. "DR" gets "achenhort" from the later one, and the second
    // press is already back at the typed line.
    QTest::newRow("one word whatever its case, the last spelling seen")
        << QStringList{s("R:DRACHENHORT"), s("R:Drachenhort")} << s("DR|")
        << QStringList{s("DRachenhort|"), s("DR|")};
    QTest::newRow("umlaut at the start") << QStringList{s("R:Ein Übungsschwert liegt hier.")} << s("nimm üb|")
                                         << QStringList{s("nimm übungsschwert|")};
    QTest::newRow("umlaut inside: the word is not cut at it")
        << QStringList{s("R:Ein Schlüsselbund klirrt.")} << s("Schl|") << QStringList{s("Schlüsselbund|")};
    // If the ü separated words, "sselbund" would have been learned and would be offered here.
    QTest::newRow("no word starts after an umlaut")
        << QStringList{s("R:Ein Schlüsselbund klirrt.")} << s("sse|") << QStringList{s("-")};
    QTest::newRow("typed umlaut matches its capital")
        << QStringList{s("R:ÖLLAMPE")} << s("öl|") << QStringList{s("ölLAMPE|")};
    QTest::newRow("ß is a letter") << QStringList{s("R:Die Straße nach Süden.")} << s("gehe stra|")
                                   << QStringList{s("gehe straße|")};
    QTest::newRow("typed ß") << QStringList{s("R:Die Straßenecke")} << s("Straß|")
                             << QStringList{s("Straßenecke|")};
    // The capital ẞ and the small ß are one character each, so the five typed letters line up with
    // the first five learned ones and "MUTTER" is added.
    QTest::newRow("capital sharp s folds to ß")
        << QStringList{s("R:GROẞMUTTER")} << s("großm|") << QStringList{s("großmUTTER|")};
    // The u and its diaeresis are two characters here. Were the word cut between them, "Tu" would
    // be too short to keep and nothing could be completed.
    QTest::newRow("combining diaeresis stays in the word")
        << QStringList{s("R:Die Tu\u0308rklinke")} << s("Tu|") << QStringList{s("Tu\u0308rklinke|")};
    QTest::newRow("own commands are learned")
        << QStringList{s("C:kaufe Heiltrank")} << s("trinke hei|") << QStringList{s("trinke heiltrank|")};
    QTest::newRow("game text and commands share one order")
        << QStringList{s("C:sag Hallo"), s("R:Halbling winkt."), s("C:sag Halunke")} << s("Hal|")
        << QStringList{s("Halunke|"), s("Halbling|"), s("Hallo|"), s("Hal|")};
    // Both the received Geheimwort and the sent Geheimnis123 would match "Geh", so the row covers
    // learnReceived() and learnCommand() alike.
    QTest::newRow("lines received while the server echoes are never used")
        << QStringList{s("E+"), s("R:Passwort bestätigt: Geheimwort"), s("C:Geheimnis123"), s("E-")}
        << s("Geh|") << QStringList{s("-")};
    // The second press gives the typed line again, which shows that Geheimwort was not merely held
    // back until the echo ended.
    QTest::newRow("after the echo ends, learning goes on")
        << QStringList{s("E+"), s("R:Geheimwort"), s("E-"), s("R:Ein geheimnisvoller Gang")} << s("geh|")
        << QStringList{s("geheimnisvoller|"), s("geh|")};
    // "Da" is the only word here that "D" could match.
    QTest::newRow("words shorter than three letters are not kept")
        << QStringList{s("R:Da ist er.")} << s("D|") << QStringList{s("-")};
    // The whole run is dropped; learning does not start again at the D after the digit.
    QTest::newRow("a run that begins with a digit is no word")
        << QStringList{s("R:Du hast 3Drachen erschlagen")} << s("Dr|") << QStringList{s("-")};
    QTest::newRow("digits inside a word belong to it")
        << QStringList{s("R:Raum R2D2 ist leer")} << s("R2|") << QStringList{s("R2D2|")};
    QTest::newRow("punctuation separates")
        << QStringList{s("R:Gold,Silber;Kupfer-Erz")} << s("Kup|") << QStringList{s("Kupfer|")};
    QTest::newRow("the typed word itself is no candidate")
        << QStringList{s("R:Drache")} << s("Drache|") << QStringList{s("-")};
    QTest::newRow("nothing before the cursor but a blank")
        << QStringList{s("R:Drache")} << s("sag |") << QStringList{s("-")};
    // A letter follows the cursor, so the word is not finished at its end and nothing is inserted.
    QTest::newRow("cursor inside a word")
        << QStringList{s("R:Drachenhort")} << s("sag Dra|chen") << QStringList{s("-")};
    // A blank follows the cursor, so "Dra" counts as a whole word; the text behind it is kept.
    QTest::newRow("cursor before the rest of the line")
        << QStringList{s("R:Drachenhort")} << s("sag Dra| und mehr")
        << QStringList{s("sag Drachenhort| und mehr"), s("sag Dra| und mehr")};
    QTest::newRow("nothing learned, nothing completed") << QStringList{} << s("Dra|") << QStringList{s("-")};
}

void TestWordCompletion::completes()
{
    QFETCH(QStringList, events);
    QFETCH(QString, line);
    QFETCH(QStringList, expected);

    WordMemory memory;
    play(memory, events);
    // completion works on this same memory and sees later changes to it, so memory is declared
    // first and outlives it.
    WordCompletion completion(&memory);
    QCOMPARE(press(completion, line, expected.size()), expected);
}

void TestWordCompletion::candidatesTakenWhenTheRoundBegins()
{
    WordMemory memory;
    // Within a line the later word is the newer one, so Drachenhort comes before Drache.
    memory.learnReceived(s("Drache Drachenhort"));
    WordCompletion completion(&memory);
    QString text;
    int cursor = 0;
    QVERIFY(completion.complete(s("Dra"), 3, &text, &cursor));
    QCOMPARE(text, s("Drachenhort"));
    // A word arriving during the round waits for the next round.
    memory.learnReceived(s("Drachenei"));
    // text and cursor are input and output of the same call, so complete() has to cope with both
    // being the same variables.
    QVERIFY(completion.complete(text, cursor, &text, &cursor));
    QCOMPARE(text, s("Drache"));
    QVERIFY(completion.complete(text, cursor, &text, &cursor));
    QCOMPARE(text, s("Dra"));
    // The round begins again with Drachenhort: Drachenei, though newer, is still not among its
    // candidates.
    QVERIFY(completion.complete(text, cursor, &text, &cursor));
    QCOMPARE(text, s("Drachenhort"));

    // Ends the round by hand, so that the next call collects its candidates anew, now with
    // Drachenei at the front.
    completion.reset();
    QVERIFY(completion.complete(s("Dra"), 3, &text, &cursor));
    QCOMPARE(text, s("Drachenei"));
    QCOMPARE(completion.candidates(), (QStringList{s("Drachenei"), s("Drachenhort"), s("Drache")}));
}

void TestWordCompletion::editingStartsANewRound()
{
    WordMemory memory;
    memory.learnReceived(s("Drache Drachenhort Zwerg Zwergenbart"));
    WordCompletion completion(&memory);
    QString text;
    int cursor = 0;
    QVERIFY(completion.complete(s("Dra"), 3, &text, &cursor));
    QCOMPARE(text, s("Drachenhort"));
    // The player typed on: a different line starts a new round from its own word.
    QVERIFY(completion.complete(s("Drachenhort Zw"), 14, &text, &cursor));
    // 14 is the end of "Drachenhort Zw", so the word to complete is "Zw", and Zwergenbart is the
    // newest word for it.
    QCOMPARE(text, s("Drachenhort Zwergenbart"));
    QCOMPARE(cursor, text.size());
    // The same line with the cursor moved is a new round too.
    QVERIFY(!completion.complete(s("Drachenhort Zwergenbart"), 5, &text, &cursor));
    QVERIFY(!completion.inRound());
    QCOMPARE(text, s("Drachenhort Zwergenbart"));
}

void TestWordCompletion::nothingWhileTheServerEchoes()
{
    WordMemory memory;
    memory.learnReceived(s("Drachenhort"));
    WordCompletion completion(&memory);
    // The first successful call replaces both values; the refused calls after it must not touch
    // them.
    QString text = s("untouched");
    int cursor = 42;
    QVERIFY(completion.complete(s("Dra"), 3, &text, &cursor));
    // The server asks for a password: the line is secret, no word goes into it, and the round
    // that was running is over.
    memory.setServerEcho(true);
    // This call would have continued the round, as it repeats the line and cursor just given; the
    // next one would have begun a new round.
    QVERIFY(!completion.complete(s("Drachenhort"), 11, &text, &cursor));
    QVERIFY(!completion.complete(s("Dra"), 3, &text, &cursor));
    QVERIFY(!completion.inRound());
    // Still the result of the one successful call: Drachenhort with the cursor behind its 11
    // letters.
    QCOMPARE(text, s("Drachenhort"));
    QCOMPARE(cursor, 11);
}

void TestWordCompletion::limitAndOrder()
{
    WordMemory memory;
    memory.learnReceived(s("Apfel Ast Ameise Abend"));
    QCOMPARE(memory.candidates(s("a")), (QStringList{s("Abend"), s("Ameise"), s("Ast"), s("Apfel")}));
    // The limit keeps the newest matches and drops the older ones.
    QCOMPARE(memory.candidates(s("A"), 2), (QStringList{s("Abend"), s("Ameise")}));
    // A limit of 0 means no words, not no limit.
    QCOMPARE(memory.candidates(s("a"), 0), QStringList());
    // An empty prefix matches nothing, where a plain prefix test would match every word.
    QCOMPARE(memory.candidates(QString()), QStringList());
    QCOMPARE(memory.candidates(s("x")), QStringList());
}

void TestWordCompletion::boundedMemory()
{
    WordMemory small(3);
    small.learnReceived(s("Alpha Bravo Charlie Delta"));
    // Four words into three places: Alpha, the oldest, has been pushed out.
    QCOMPARE(small.size(), 3);
    QCOMPARE(small.candidates(s("a")), QStringList());
    // Seen again, Bravo is the newest and so outlives Charlie.
    small.learnReceived(s("Bravo Echo"));
    // From oldest to newest the memory held Bravo, Charlie, Delta. Seeing Bravo again gives
    // Charlie, Delta, Bravo, and Echo then pushes out Charlie.
    QCOMPARE(small.candidates(s("b")), QStringList{s("Bravo")});
    QCOMPARE(small.candidates(s("c")), QStringList());
    QCOMPARE(small.candidates(s("d")), QStringList{s("Delta")});

    // An evening of distinct words keeps the newest capacity() of them.
    WordMemory memory;
    // Each line brings one new word, while "und" and "mehr" are seen again every time and so keep
    // two of the places.
    for (int i = 0; i < 3 * WordMemory::DefaultCapacity; ++i)
        memory.learnReceived(QStringLiteral("Wort%1 und mehr").arg(i));
    QCOMPARE(memory.size(), memory.capacity());
    const QStringList newest = memory.candidates(s("wort"), 2);
    QCOMPARE(newest, (QStringList{QStringLiteral("Wort%1").arg(3 * WordMemory::DefaultCapacity - 1),
                                  QStringLiteral("Wort%1").arg(3 * WordMemory::DefaultCapacity - 2)}));
    QVERIFY(memory.candidates(s("Wort0")).isEmpty());
    memory.clear();
    QCOMPARE(memory.size(), 0);
}

void TestWordCompletion::hugeLines()
{
    WordMemory memory;
    // A megabyte of letters without a break is no word.
    memory.learnReceived(QString(1 << 20, QLatin1Char('x')));
    // An overlong run is dropped whole; a shortened piece of it would make the size 1.
    QCOMPARE(memory.size(), 0);
    // The longest word kept, and one letter more.
    memory.learnReceived(QString(WordMemory::MaxLength, QLatin1Char('y')) + QLatin1Char(' ') +
                         QString(WordMemory::MaxLength + 1, QLatin1Char('z')));
    // Only the y word counts, so a word of exactly MaxLength letters is still kept.
    QCOMPARE(memory.size(), 1);
    QCOMPARE(memory.candidates(s("y")).size(), 1);
    QVERIFY(memory.candidates(s("z")).isEmpty());
    // A megabyte of words stays within the bound.
    QString words;
    // Every word is different, and the line holds more than 100,000 of them.
    for (int i = 0; words.size() < (1 << 20); ++i)
        words += QStringLiteral("Wort%1 ").arg(i);
    memory.learnReceived(words);
    QCOMPARE(memory.size(), memory.capacity());
}

void TestWordCompletion::wordStart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("start");
    QTest::newRow("end of a word") << s("sag Drach") << 9 << 4;
    // The result equals the position, which means that the word before the cursor is empty.
    QTest::newRow("after a blank") << s("sag ") << 4 << 4;
    QTest::newRow("start of the line") << s("Drach") << 0 << 0;
    // "gehe " takes five characters and Süßstraße nine, so the word runs from 5 to 14 without a
    // break at ü or ß.
    QTest::newRow("umlaut and ß") << s("gehe Süßstraße") << 14 << 5;
    // 99 is taken as 5, the length of the text, and "cd" begins at 3.
    QTest::newRow("past the end is the end") << s("ab cd") << 99 << 3;
    QTest::newRow("before the start is the start") << s("ab") << -4 << 0;
}

void TestWordCompletion::wordStart()
{
    QFETCH(QString, text);
    QFETCH(int, pos);
    QFETCH(int, start);
    // wordStart() is static and needs no learned words.
    QCOMPARE(WordMemory::wordStart(text, pos), start);
}

// These tests need no window, so they run without a display.
QTEST_GUILESS_MAIN(TestWordCompletion)
#include "tst_wordcompletion.moc"
