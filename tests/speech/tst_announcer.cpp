// Announcements that follow the game: the announcer against a fake voice on a fake clock, for
// arrival patterns a player meets (a fight, a flood, an alert in the middle of either, a key
// that stops the voice, lines never to be spoken, a huge line, blank lines), and what is
// spoken when. Besides each pattern's own goal, every run is checked for the same accounting:
// each line is heard once, or given up and counted in a notice, or (only where something
// stops the voice) cut off unheard; lines come out in order; nothing is said that never came.
// The grouping timer and the switch are also checked on the real clock.

#include "speech/Announcer.h"
#include "speech/SpeechText.h"
#include "tests/speech/SpeechTrial.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using Arrival = SpeechTrial::Arrival;
using Arrivals = QVector<Arrival>;
using Keys = QVector<qint64>;

namespace
{

// What a run must show, beyond the accounting every run is checked for; -1: not checked.
struct Expect {
    qint64 lateMs = -1;   // 95 % of the Normal lines heard, or their count heard, within this of arrival
    qint64 latestMs = -1; // and every one of them within this
    qint64 firstMs = -1;  // the first word within this of the first arrival
    qint64 speechMs = -1; // all speech together at most this
    qint64 alertMs = -1;  // every alert heard within this of its arrival
    qint64 keyMs = -1;    // after each key, speech starts again within this
    int skipped = -1;     // lines given up
    QStringList heard;    // if not empty: exactly these lines heard, in this order
    QString lastHeard;    // if not empty: the last line heard
};

QString sized(const QString &head, int chars)
{
    return SpeechTrial::sized(head, chars);
}

Arrivals stream(const QString &tag, int count, qint64 start, qint64 everyMs, int chars,
                SpeechKind kind = SpeechKind::Normal)
{
    return SpeechTrial::stream(tag, count, start, everyMs, chars, kind);
}

Arrivals flood(int count, qint64 start, qint64 withinMs, int chars)
{
    return SpeechTrial::flood(count, start, withinMs, chars);
}

Arrival alert(qint64 at, const QString &text)
{
    return {at, text, SpeechKind::Alert};
}

QStringList texts(const Arrivals &lines)
{
    QStringList out;
    for (const Arrival &a : lines)
        out << a.text;
    return out;
}

} // namespace

Q_DECLARE_METATYPE(Expect)

class TestAnnouncer : public QObject
{
    Q_OBJECT

private slots:
    void followsTheGame_data();
    void followsTheGame();
    void protectedLinesHaveABound_data();
    void protectedLinesHaveABound();
    void maxLineChars_data();
    void maxLineChars();

    void linesGroupedInOrder_data();
    void linesGroupedInOrder();
    void switchedOffSaysNothing();
    void stopDropsWhatWaits();
};

void TestAnnouncer::followsTheGame_data()
{
    QTest::addColumn<Arrivals>("lines");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<bool>("cuttable"); // the voice stops when asked to, and the announcer may ask
    QTest::addColumn<Expect>("expect");

    {
        // A room as the game describes it: read whole, in order, at once.
        const Arrivals room = stream(QStringLiteral("Raum"), 4, 0, 0, 40);
        Expect e;
        e.firstMs = 200;
        e.skipped = 0;
        e.heard = texts(room);
        QTest::newRow("a room, read whole") << room << Keys{} << false << e;
    }
    {
        // 20 lines 300 ms apart, each about 1.9 s of speech: far more than can be spoken. Once
        // the voice says a count and a line, about 3.1 s, what comes meanwhile waits that long:
        // the end of a short fight is a little later than the 3 s a long one keeps to.
        Expect e;
        e.lateMs = 3100;
        e.latestMs = 3700;
        e.firstMs = 200;
        QTest::newRow("fight") << stream(QStringLiteral("Runde"), 20, 0, 300, 38) << Keys{} << false << e;
        const Arrivals longFight = stream(QStringLiteral("Runde"), 200, 0, 300, 38);
        e.lateMs = 3000;
        e.lastHeard = longFight.last().text;
        QTest::newRow("long fight") << longFight << Keys{} << false << e;
    }
    {
        // Short lines, ten a second.
        Expect e;
        e.lateMs = 3000;
        e.latestMs = 4000;
        QTest::newRow("fight of short lines")
            << stream(QStringLiteral("Hieb"), 100, 0, 100, 14) << Keys{} << false << e;
    }
    {
        // 2,000 lines within a fifth of a second.
        const Arrivals lines = flood(2000, 0, 200, 40);
        Expect e;
        e.firstMs = 300;
        e.speechMs = 10000;
        e.lastHeard = lines.last().text;
        QTest::newRow("flood") << lines << Keys{} << false << e;
        QTest::newRow("flood, then a key") << lines << Keys{4000} << false << e;
    }
    {
        const Arrivals lines =
            flood(2000, 0, 200, 40) + Arrivals{alert(1500, QStringLiteral("Mara teilt dir mit: Hilfe!"))};
        Expect e;
        e.alertMs = 1000;
        e.speechMs = 12000;
        QTest::newRow("alert during a flood") << lines << Keys{} << true << e;
    }
    {
        const Arrivals lines = stream(QStringLiteral("Runde"), 40, 0, 300, 38) +
                               Arrivals{alert(3100, QStringLiteral("Mara teilt dir mit: Rückzug!")),
                                        alert(7450, QStringLiteral("Mara teilt dir mit: Jetzt!"))};
        // The alerts take their own time in the voice (about 1.5 s each); the lines that come
        // meanwhile wait that much longer.
        Expect e;
        e.alertMs = 1000;
        e.lateMs = 4500;
        e.latestMs = 5000;
        QTest::newRow("alerts during a fight") << lines << Keys{} << true << e;
        // A voice that cannot be cut short: the alert waits for what it is saying, no longer.
        e.alertMs = SpeechQueue::MaxUtteranceMs + 100;
        QTest::newRow("alerts during a fight, voice not cut short") << lines << Keys{} << false << e;
    }
    {
        // Alerts in a flood of alerts are all spoken, in order, even though speech cannot keep up.
        const Arrivals lines =
            flood(500, 0, 100, 40) + stream(QStringLiteral("Ruf"), 6, 50, 10, 30, SpeechKind::Alert);
        Expect e;
        QTest::newRow("many alerts in a flood") << lines << Keys{} << true << e;
    }
    {
        // Lines the player always wants to hear are never given up, even in a fight.
        const Arrivals lines = stream(QStringLiteral("Runde"), 30, 0, 300, 38) +
                               stream(QStringLiteral("Wichtig"), 5, 1000, 1500, 20, SpeechKind::Always);
        Expect e;
        QTest::newRow("vorlesen in a fight") << lines << Keys{} << false << e;
    }
    {
        // A tell 20 s into a stretch of speech that just keeps up; the player presses a key 4 s later.
        const Arrivals lines = stream(QStringLiteral("Erzählung"), 20, 0, 2000, 38) +
                               Arrivals{{20100, QStringLiteral("Mara teilt dir mit: Komm her.")}};
        Expect e;
        e.lateMs = 3000;
        e.latestMs = 4000;
        e.keyMs = 200;
        QTest::newRow("tell during long speech, then a key") << lines << Keys{24100} << false << e;
    }
    {
        // Half a minute of lines the player always wants to hear; a key stops the voice after
        // 5 s, and what waits is spoken at once.
        Expect e;
        e.keyMs = 200;
        e.skipped = 0;
        QTest::newRow("key during long speech")
            << stream(QStringLiteral("Gedicht"), 15, 0, 0, 40, SpeechKind::Always) << Keys{5000} << false
            << e;
    }
    {
        const Arrivals lines{{0, QStringLiteral("Du stehst im Wald.")},
                             {0, QStringLiteral("Ein Händler preist seine Waren an."), SpeechKind::Never},
                             {0, QStringLiteral("Ein Weg führt nach Norden.")},
                             {5000, QStringLiteral("Ein Händler preist seine Waren an."), SpeechKind::Never}};
        Expect e;
        e.skipped = 0;
        e.heard =
            QStringList{QStringLiteral("Du stehst im Wald."), QStringLiteral("Ein Weg führt nach Norden.")};
        QTest::newRow("never spoken") << lines << Keys{} << false << e;
    }
    {
        const QString esc(QChar(0x1b));
        const Arrivals lines{
            {0, QStringLiteral("oben")},  {0, QString()},
            {0, QStringLiteral("   \t")}, {0, esc + QStringLiteral("[0m") + esc + QStringLiteral("[1;31m")},
            {0, QStringLiteral("\a\r")},  {0, QStringLiteral("unten")}};
        Expect e;
        e.skipped = 0;
        e.heard = QStringList{QStringLiteral("oben"), QStringLiteral("unten")};
        QTest::newRow("blank lines left out") << lines << Keys{} << false << e;
    }
    {
        // A line of 20 million characters, then an ordinary one.
        const QString huge = sized(QStringLiteral("Riesig:"), 20 * 1000 * 1000);
        const Arrivals lines{{0, huge}, {100, QStringLiteral("Danach.")}};
        Expect e;
        e.skipped = 0;
        e.firstMs = 200;
        e.speechMs = (Announcer::MaxLineSeconds + 2) * 1000;
        e.lastHeard = QStringLiteral("Danach.");
        QTest::newRow("huge line") << lines << Keys{} << false << e;
    }
}

void TestAnnouncer::followsTheGame()
{
    QFETCH(Arrivals, lines);
    QFETCH(Keys, keys);
    QFETCH(bool, cuttable);
    QFETCH(Expect, expect);

    SpeechTrial trial(20, 20, cuttable, cuttable);
    trial.arrive(lines);
    for (qint64 key : keys)
        trial.keyPress(key);
    QVERIFY(trial.run());
    QVERIFY2(trial.strays().isEmpty(), qPrintable(trial.strays().join(QLatin1Char('|')).left(300)));

    const bool voiceStops = cuttable || !keys.isEmpty();
    const int longest = trial.announcer().maxLineChars();
    int skipped = 0;
    QStringList heard;
    QString lastHeard;
    qint64 lastHeardAt = -1;
    qint64 lastNormal = -1;
    qint64 lastAlert = -1;
    QVector<qint64> late;
    for (const SpeechTrial::Fate &f : trial.fates()) {
        const QByteArray what = f.spoken.left(60).toUtf8();
        const Arrival &a = f.arrival;
        if (a.kind == SpeechKind::Never || SpeechText::isBlank(f.spoken)) {
            QVERIFY2(f.handed < 0 && f.skipped < 0, what.constData());
            continue;
        }
        QVERIFY2(f.spoken.size() <= longest, what.constData());
        const bool lost = f.handed >= 0 && f.heard < 0;
        QVERIFY2((f.heard >= 0) + (f.skipped >= 0) + lost == 1, what.constData());
        QVERIFY2(!lost || voiceStops, what.constData());
        if (a.kind != SpeechKind::Normal)
            QVERIFY2(f.skipped < 0, what.constData());
        if (f.skipped >= 0) {
            ++skipped;
            QVERIFY2(f.told >= f.skipped || voiceStops, what.constData());
        }
        if (f.heard >= 0) {
            // In order of arrival, alerts among themselves and all other lines among themselves.
            qint64 &previous = a.kind == SpeechKind::Alert ? lastAlert : lastNormal;
            QVERIFY2(f.heard > previous, what.constData());
            previous = f.heard;
            if (f.heard > lastHeardAt) {
                lastHeardAt = f.heard;
                lastHeard = a.text;
            }
        }
        if (a.kind == SpeechKind::Normal && !lost) {
            // What the player hears: the line, or the notice that counts it (where a key cut the
            // notice off, the moment the line was given up).
            const qint64 resolved = f.heard >= 0 ? f.heard : f.told >= 0 ? f.told : f.skipped;
            late << resolved - a.at;
            QVERIFY2(
                expect.latestMs < 0 || resolved - a.at <= expect.latestMs,
                qPrintable(QStringLiteral("%1: %2 ms").arg(QString::fromUtf8(what)).arg(resolved - a.at)));
        }
        if (expect.alertMs >= 0 && a.kind == SpeechKind::Alert) {
            QVERIFY2(
                f.heard >= 0 && f.heard - a.at <= expect.alertMs,
                qPrintable(QStringLiteral("%1: %2 ms").arg(QString::fromUtf8(what)).arg(f.heard - a.at)));
        }
    }
    for (const FakeVoice::Line &line : trial.voice().lines()) {
        QVERIFY(!SpeechText::isBlank(line.text));
        if (line.heard && !SpeechTrial::noticeCount(line.text))
            heard << line.text;
    }
    // Every line given up is counted in a notice, exactly once.
    qint64 counted = 0;
    for (const SpeechTrial::Notice &n : trial.notices())
        counted += n.count;
    QCOMPARE(counted, qint64(skipped));

    if (expect.lateMs >= 0) {
        QVERIFY(!late.isEmpty());
        std::sort(late.begin(), late.end());
        const qint64 p95 = SpeechTrial::percentile(late, 0.95);
        QVERIFY2(p95 <= expect.lateMs, qPrintable(QStringLiteral("95th percentile %1 ms").arg(p95)));
    }
    if (expect.skipped >= 0)
        QCOMPARE(skipped, expect.skipped);
    if (!expect.heard.isEmpty())
        QCOMPARE(heard, expect.heard);
    if (!expect.lastHeard.isEmpty())
        QCOMPARE(lastHeard, expect.lastHeard);
    if (expect.firstMs >= 0) {
        QVERIFY(trial.firstWord() >= 0);
        QVERIFY2(trial.firstWord() - lines.first().at <= expect.firstMs,
                 qPrintable(QString::number(trial.firstWord())));
    }
    if (expect.speechMs >= 0)
        QVERIFY2(trial.voice().speakingMs() <= expect.speechMs,
                 qPrintable(QString::number(trial.voice().speakingMs())));
    if (expect.keyMs >= 0) {
        for (qint64 key : keys) {
            qint64 next = -1;
            for (const FakeVoice::Line &line : trial.voice().lines()) {
                if (line.heard && line.start >= key) {
                    next = line.start;
                    break;
                }
            }
            QVERIFY2(next >= 0 && next - key <= expect.keyMs, qPrintable(QString::number(next - key)));
        }
    }
}

void TestAnnouncer::protectedLinesHaveABound_data()
{
    QTest::addColumn<SpeechKind>("kind");
    QTest::newRow("alerts") << SpeechKind::Alert;
    QTest::newRow("vorlesen") << SpeechKind::Always;
}

void TestAnnouncer::protectedLinesHaveABound()
{
    // 200 lines of 2 s each, all at once, none of which may be given up for newer text: the
    // newest minute of them is spoken, the rest counted.
    QFETCH(SpeechKind, kind);
    SpeechTrial trial;
    trial.arrive(stream(QStringLiteral("Ruf"), 200, 0, 0, 40, kind));
    QVERIFY(trial.run());
    QVERIFY(trial.strays().isEmpty());
    int skipped = 0;
    int firstHeard = -1;
    for (int i = 0; i < trial.fates().size(); ++i) {
        const SpeechTrial::Fate &f = trial.fates().at(i);
        QVERIFY((f.heard >= 0) != (f.skipped >= 0));
        if (f.skipped >= 0) {
            ++skipped;
            QVERIFY2(firstHeard < 0, "an older line spoken, a newer one skipped");
        } else if (firstHeard < 0) {
            firstHeard = i;
        }
    }
    QVERIFY(skipped > 0);
    qint64 counted = 0;
    for (const SpeechTrial::Notice &n : trial.notices())
        counted += n.heard ? n.count : 0;
    QCOMPARE(counted, qint64(skipped));
    QVERIFY2(trial.voice().speakingMs() <= SpeechQueue::MaxProtectedMs + 5000,
             qPrintable(QString::number(trial.voice().speakingMs())));
    QVERIFY(trial.voice().speakingMs() >= SpeechQueue::MaxProtectedMs - 5000);
}

void TestAnnouncer::maxLineChars_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("chars");
    QTest::newRow("20 a second") << 20.0 << 20 * Announcer::MaxLineSeconds;
    QTest::newRow("a fast voice") << 50.0 << 50 * Announcer::MaxLineSeconds;
    QTest::newRow("no faster than the cap") << 1000000.0 << int(Announcer::MaxLineChars);
    QTest::newRow("a crawl still says something") << 0.01 << int(Announcer::MinLineChars);
}

void TestAnnouncer::maxLineChars()
{
    QFETCH(double, rate);
    QFETCH(int, chars);
    Announcer announcer;
    announcer.setCharsPerSecond(rate);
    QCOMPARE(announcer.maxLineChars(), chars);
}

void TestAnnouncer::linesGroupedInOrder_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("announced");
    QTest::newRow("one line") << QStringList{QStringLiteral("Du stehst im Wald.")}
                              << QStringLiteral("Du stehst im Wald.");
    QTest::newRow("several, in order")
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
        << QStringLiteral("a\nb\nc");
    QTest::newRow("blank lines left out")
        << QStringList{QString(), QStringLiteral("a"), QStringLiteral("   "), QStringLiteral("\t\a"),
                       QStringLiteral("b")}
        << QStringLiteral("a\nb");
    QTest::newRow("a prompt") << QStringList{QStringLiteral("Wie heißt du, Spieler) ?")}
                              << QStringLiteral("Wie heißt du, Spieler) ?");
}

void TestAnnouncer::linesGroupedInOrder()
{
    // The announcer's own clock and timer.
    QFETCH(QStringList, lines);
    QFETCH(QString, announced);
    Announcer announcer;
    QSignalSpy spy(&announcer, &Announcer::announce);
    for (const QString &line : lines)
        announcer.addLine(line);
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), announced);
}

void TestAnnouncer::switchedOffSaysNothing()
{
    Announcer announcer;
    QSignalSpy spy(&announcer, &Announcer::announce);
    announcer.addLine(QStringLiteral("vorher"));
    announcer.setEnabled(false);
    announcer.addLine(QStringLiteral("still"));
    announcer.addLineAs(QStringLiteral("auch still"), SpeechKind::Alert);
    QVERIFY(!spy.wait(600));
    announcer.setEnabled(true);
    announcer.addLine(QStringLiteral("wieder da"));
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("wieder da"));
}

void TestAnnouncer::stopDropsWhatWaits()
{
    Announcer announcer;
    QSignalSpy spy(&announcer, &Announcer::announce);
    announcer.addLine(QStringLiteral("weg damit"));
    announcer.addLineAs(QStringLiteral("auch weg"), SpeechKind::Always);
    announcer.stop();
    QVERIFY(!spy.wait(600));
    announcer.addLine(QStringLiteral("neu"));
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("neu"));
}

QTEST_GUILESS_MAIN(TestAnnouncer)
#include "tst_announcer.moc"
