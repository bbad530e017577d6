// How speech follows the game: the announcer against the fake voice the tests use
// (tests/speech/FakeVoice: a screen reader's queue at a fixed speed, stopped by a key) on a
// fake clock, for the arrival patterns of a screen-reader evening. Each figure is printed next
// to a baseline from the same run: every line handed to the same voice as it arrives (what a
// screen reader does with one notification per line). Times on the fake clock do not depend on
// the machine; the two CPU figures at the end do (best of 5 runs).
//
//   bench_speech [chars per second]     (default 20)

#include "bench/common/BestOf.h"
#include "bench/common/ProcessMeter.h"
#include "speech/Announcer.h"
#include "speech/SpeechText.h"
#include "tests/speech/FakeVoice.h"
#include "tests/speech/SpeechTrial.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using Arrivals = QVector<SpeechTrial::Arrival>;

namespace
{

// Characters a second for the announcer and, unless measure() is told otherwise, the voice. It is
// also a divisor in the printed seconds of speech, so main() sets it, at 1 or more, before the
// first measurement.
double rate = 20.0;

// Times are in milliseconds. With no samples they stay at -1, which seconds() prints as "-", and n
// is 0.
struct Spread {
    qint64 p50 = -1, p95 = -1, max = -1;
    int n = 0;
};

// Takes its vector by value, so the sort leaves the caller's order alone. The empty case returns
// early because last() needs an element.
Spread spread(QVector<qint64> v)
{
    Spread s;
    s.n = v.size();
    if (v.isEmpty())
        return s;
    std::sort(v.begin(), v.end());
    s.p50 = SpeechTrial::percentile(v, 0.5);
    s.p95 = SpeechTrial::percentile(v, 0.95);
    s.max = v.last();
    return s;
}

QString seconds(qint64 ms)
{
    return ms < 0 ? QStringLiteral("-") : QString::number(ms / 1000.0, 'f', 2) + QStringLiteral(" s");
}

// The strings behind qPrintable() are temporaries that live until the end of the printf statement,
// so the pointers must not be stored and used after it.
void printSpread(const char *what, const Spread &s, const char *of = "lines")
{
    std::printf("  %-52s p50 %8s  p95 %8s  max %8s  (%d %s)\n", what, qPrintable(seconds(s.p50)),
                qPrintable(seconds(s.p95)), qPrintable(seconds(s.max)), s.n, of);
}

// The outcome of one trial. heard, skipped and lost exclude each other, and a line that reached
// none of these states is counted in none of them.
struct Run {
    Spread resolved; // Normal lines: first word spoken, or the notice counting them spoken
    Spread told;     // lines given up: the notice counting them spoken
    Spread alerts;   // alerts: first word spoken
    int heard = 0, skipped = 0, lost = 0;
    qint64 firstWord = -1, speech = 0;
    int announcements = 0;
    QString first;
};

// Plays the arrivals and key presses through a fresh SpeechTrial and sorts each line's fate into
// delays counted from its own arrival. A voiceRate of 0 gives the voice the announcer's rate. A
// failed run ends the program, so no figures are printed from it.
Run measure(const Arrivals &lines, const QVector<qint64> &keys = {}, bool cuttable = false,
            double voiceRate = 0)
{
    SpeechTrial trial(rate, voiceRate > 0 ? voiceRate : rate, cuttable, cuttable);
    trial.arrive(lines);
    for (qint64 k : keys)
        trial.keyPress(k);
    if (!trial.run() || !trial.strays().isEmpty()) {
        std::fprintf(stderr, "bench_speech: the announcer did not settle, or said a line twice\n");
        std::exit(1);
    }
    Run r;
    QVector<qint64> resolved, told, alerts;
    for (const SpeechTrial::Fate &f : trial.fates()) {
        const qint64 at = f.arrival.at;
        // The first match wins: a line that was heard counts as heard whatever else happened to
        // it. Lost means handed over, but neither heard nor skipped.
        if (f.heard >= 0)
            ++r.heard;
        else if (f.skipped >= 0)
            ++r.skipped;
        else if (f.handed >= 0)
            ++r.lost;
        // Alerts stay out of the resolved and told figures. One that was never heard adds no
        // sample, so with a single alert the maximum is then -1.
        if (f.arrival.kind == SpeechKind::Alert) {
            if (f.heard >= 0)
                alerts << f.heard - at;
            continue;
        }
        // The first word counts before the notice, and the notice before the moment of skipping. A
        // line that came at 600 and was counted in a notice at 4100 adds 3500. A line with none of
        // the three adds nothing, so n can be smaller than the number of lines.
        if (f.heard >= 0)
            resolved << f.heard - at;
        else if (f.told >= 0)
            resolved << f.told - at;
        else if (f.skipped >= 0)
            resolved << f.skipped - at;
        if (f.skipped >= 0 && f.told >= 0)
            told << f.told - at;
    }
    r.resolved = spread(resolved);
    r.told = spread(told);
    r.alerts = spread(alerts);
    // Measured from the first element, not from the smallest time, so callers put the earliest
    // arrival first; extra lines may be appended out of order.
    r.firstWord = trial.firstWord() - (lines.isEmpty() ? 0 : lines.first().at);
    r.speech = trial.voice().speakingMs();
    r.announcements = trial.announced().size();
    // value(0) yields an empty string when nothing was announced, and splitting that still gives
    // one element, so first() has something to return.
    r.first = trial.announced().value(0).split(QLatin1Char('\n')).first();
    return r;
}

// The baseline: every line to the voice at once, as it arrives.
Spread straight(const Arrivals &lines, qint64 *speech = nullptr)
{
    FakeVoice voice(rate, false);
    for (const SpeechTrial::Arrival &a : lines)
        voice.say(SpeechText::speakable(a.text, INT_MAX), a.at);
    QVector<qint64> late;
    const QVector<FakeVoice::Line> said = voice.lines();
    // Voice lines are matched to arrivals by index, which relies on each say() adding one line in
    // call order.
    for (int i = 0; i < said.size(); ++i)
        late << said.at(i).start - lines.at(i).at;
    if (speech)
        *speech = voice.speakingMs();
    return spread(late);
}

void fight()
{
    // At the default rate 38 characters take 1.9 s to speak while the next line comes after 0.3 s,
    // so the baseline falls about 1.6 s further behind with every line.
    const Arrivals lines = SpeechTrial::stream(QStringLiteral("Runde"), 20, 0, 300, 38);
    std::printf("\nfight: 20 lines, one every 300 ms, %d characters each (%.1f s of speech)\n",
                int(lines.first().text.size()), lines.first().text.size() / rate);
    const Run r = measure(lines);
    printSpread("each line spoken, or its count spoken", r.resolved);
    printSpread("the count of a skipped line spoken", r.told);
    std::printf("  spoken %d, skipped %d, in %d announcements\n", r.heard, r.skipped, r.announcements);
    printSpread("baseline: every line straight to the voice", straight(lines));

    // The same fight ending at each moment of the announcer's cycle: one more line 160 to
    // 2,990 ms after the 20th; or one together with it (within 150 ms: a burst, read whole).
    QVector<qint64> alone, together;
    // This makes 300 separate trials, each on its own copy of the fight. With the burst limit at
    // 150 ms, d from 0 to 150 puts 16 results into together and the other 284 into alone.
    for (qint64 d = 0; d < 3000; d += 10) {
        Arrivals more = lines;
        more.append({lines.last().at + d, SpeechTrial::sized(QStringLiteral("Schluss:"), 38)});
        (d <= SpeechQueue::BurstMs ? together : alone) << measure(more).resolved.max;
    }
    printSpread("worst line, a 21st line 160..2990 ms after the 20th", spread(alone), "endings");
    printSpread("worst line, a 21st line with the 20th (burst)", spread(together), "endings");

    const Arrivals longFight = SpeechTrial::stream(QStringLiteral("Runde"), 200, 0, 300, 38);
    std::printf("\nlong fight: 200 lines, one every 300 ms\n");
    const Run l = measure(longFight);
    printSpread("each line spoken, or its count spoken", l.resolved);
    printSpread("the count of a skipped line spoken", l.told);
    std::printf("  spoken %d, skipped %d, in %d announcements\n", l.heard, l.skipped, l.announcements);
    printSpread("baseline: every line straight to the voice", straight(longFight));
    // Only the voice changes speed; the announcer keeps planning with rate. At the default, 16
    // characters a second stretch a 38-character line from 1.9 s to about 2.4 s, and the 25 of the
    // fast run below shorten it to about 1.5 s.
    const Run slow = measure(longFight, {}, false, rate * 0.8);
    printSpread("a voice 20% slower than the announcer assumes", slow.resolved);
    const Run fast = measure(longFight, {}, false, rate * 1.25);
    printSpread("a voice 25% faster than the announcer assumes", fast.resolved);
}

void flood()
{
    const Arrivals lines = SpeechTrial::flood(2000, 0, 200, 40);
    std::printf("\nflood: 2,000 lines of %d characters within 200 ms\n", int(lines.first().text.size()));
    const Run r = measure(lines);
    qint64 baselineSpeech = 0;
    // Only the total speaking time is wanted here, so the returned spread is dropped. At the
    // default rate 2,000 lines of 40 characters come to about 4,000 s.
    straight(lines, &baselineSpeech);
    std::printf("  first word after %s (\"%s\"), speech %s in all, %d announcements, %d lines spoken\n",
                qPrintable(seconds(r.firstWord)), qPrintable(r.first), qPrintable(seconds(r.speech)),
                r.announcements, r.heard);
    std::printf("  baseline: every line straight to the voice: speech %s in all\n",
                qPrintable(seconds(baselineSpeech)));
    const Run slow = measure(SpeechTrial::flood(2000, 0, 2000, 40));
    std::printf("  the same 2,000 lines over 2 s: first word after %s, speech %s in all\n",
                qPrintable(seconds(slow.firstWord)), qPrintable(seconds(slow.speech)));
}

void alerts()
{
    std::printf("\nalerts (a tell), while other text is spoken\n");
    QVector<qint64> cut, queued, queuedBaseline;
    // During a fight, at 30 moments of the announcer's cycle.
    for (qint64 d = 0; d < 3000; d += 100) {
        Arrivals lines = SpeechTrial::stream(QStringLiteral("Runde"), 40, 0, 300, 38);
        // The alert comes between 3.0 and 5.9 s, while the fight's lines run until 11.7 s, so
        // there is other text before and after it at every d.
        lines.append({3000 + d, QStringLiteral("Mara teilt dir mit: Rückzug!"), SpeechKind::Alert});
        cut << measure(lines, {}, true).alerts.max;
        queued << measure(lines, {}, false).alerts.max;
        // The baseline voice must get its lines in order of time, and the alert was appended last.
        // The stable sort keeps a fight line ahead of an alert of the same moment, as at d = 0,
        // where both come at 3000. The alert then waits behind 11 lines, or about 20.9 - 3.0 =
        // 17.9 s at the default rate.
        std::stable_sort(
            lines.begin(), lines.end(),
            [](const SpeechTrial::Arrival &x, const SpeechTrial::Arrival &y) { return x.at < y.at; });
        FakeVoice voice(rate, false);
        for (const SpeechTrial::Arrival &a : qAsConst(lines))
            voice.say(a.text, a.at);
        for (int i = 0; i < lines.size(); ++i) {
            if (lines.at(i).kind == SpeechKind::Alert)
                queuedBaseline << voice.lines().at(i).start - lines.at(i).at;
        }
    }
    printSpread("in a fight, the voice stops when asked", spread(cut), "alerts");
    printSpread("in a fight, a voice that cannot be cut short", spread(queued), "alerts");
    printSpread("baseline: every line straight to the voice", spread(queuedBaseline), "alerts");
    // The local variable hides the function flood() from here on. Its last line is in by 200 ms,
    // so the alert at 1500 meets only the backlog.
    Arrivals flood = SpeechTrial::flood(2000, 0, 200, 40);
    flood.append({1500, QStringLiteral("Mara teilt dir mit: Hilfe!"), SpeechKind::Alert});
    std::printf("  in a flood, 1.5 s in: %s (voice stops when asked), %s (cannot be cut short)\n",
                qPrintable(seconds(measure(flood, {}, true).alerts.max)),
                qPrintable(seconds(measure(flood, {}, false).alerts.max)));
}

void interruption()
{
    std::printf("\na key stops the voice\n");
    // A narration that speech just keeps up with; a tell 20 s into it; a key 4 s later.
    Arrivals lines = SpeechTrial::stream(QStringLiteral("Erzählung"), 30, 0, 2000, 38);
    // The tell comes 100 ms after the narration line at 20000. At the default rate each narration
    // line takes 1.9 of its 2 s, which leaves little slack to catch up.
    lines.append({20100, QStringLiteral("Mara teilt dir mit: Komm her.")});
    SpeechTrial trial(rate, rate);
    trial.arrive(lines);
    trial.keyPress(24100);
    trial.run();
    for (const SpeechTrial::Fate &f : trial.fates()) {
        if (f.arrival.text.startsWith(QLatin1String("Mara")))
            std::printf("  a tell during a long narration, a key 4 s later: spoken %s after it came\n",
                        qPrintable(seconds(f.heard >= 0 ? f.heard - f.arrival.at : -1)));
    }
    // Half a minute of "vorlesen" lines; a key after 5 s: how soon the rest is spoken again.
    SpeechTrial poem(rate, rate);
    // All 15 lines come at once; at the default rate 15 x 40 / 20 gives the 30 s, so most of the
    // poem is still unspoken when the key comes.
    poem.arrive(SpeechTrial::stream(QStringLiteral("Gedicht"), 15, 0, 0, 40, SpeechKind::Always));
    poem.keyPress(5000);
    poem.run();
    qint64 again = -1;
    for (const FakeVoice::Line &line : poem.voice().lines()) {
        // A line already being spoken at the key started before 5000 and does not count; the first
        // heard line that starts later ends the search. Without one, again stays -1.
        if (line.heard && line.start >= 5000) {
            again = line.start - 5000;
            break;
        }
    }
    std::printf("  30 s of \"vorlesen\" lines, a key after 5 s: speech goes on %lld ms after the key\n",
                static_cast<long long>(again));
}

void hugeLine()
{
    const QString huge = SpeechTrial::sized(QStringLiteral("Riesig:"), 20 * 1000 * 1000);
    Announcer announcer;
    announcer.setCharsPerSecond(rate);
    QString said;
    QObject::connect(&announcer, &Announcer::announce, [&said](const QString &text) { said = text; });
    qint64 t = 0;
    announcer.setClock([&t] { return t; });
    const qint64 rssBefore = ProcessMeter::rssBytes();
    // stop() comes before each addLine(), so every round starts from a stopped announcer; its cost
    // is part of the figure.
    const double add = bestSeconds(5, [&] {
        announcer.stop();
        announcer.addLine(huge);
    });
    // The clock stood at 0 while the line was added. It has to move on before poll(), because no
    // event loop runs here to deliver the announcement later.
    t = 1000;
    announcer.poll();
    // Read before the copies below are made, so their buffers do not count as the announcer's
    // memory.
    const qint64 rssAfter = ProcessMeter::rssBytes();
    const double copy = bestSeconds(5, [&] {
        QString c = huge;
        // Assigning a QString only shares its buffer. detach() forces the real copy, 40 MB at two
        // bytes a character.
        c.detach();
        c[0] = QLatin1Char('r');
    });
    std::printf("\na line of 20,000,000 characters\n");
    std::printf("  announced as %d characters (%.1f s of speech), ending \"%s\"\n", int(said.size()),
                said.size() / rate, qPrintable(said.right(SpeechText::cutMark().size())));
    std::printf(
        "  adding it costs %.1f us; copying it once costs %.1f us (ratio %.5f); memory grew by %lld KiB\n",
        add * 1e6, copy * 1e6, add / copy, static_cast<long long>((rssAfter - rssBefore) / 1024));
}

void costPerLine()
{
    // The announcer's own work in a flood of a million lines, at 20 characters a second.
    const Arrivals lines = SpeechTrial::flood(100000, 0, 10000, 60);
    QStringList texts;
    for (const SpeechTrial::Arrival &a : lines)
        texts << a.text;
    qint64 t = 0;
    int announced = 0;
    const double all = bestSeconds(5, [&] {
        Announcer announcer;
        announcer.setCharsPerSecond(rate);
        announcer.setClock([&t] { return t; });
        QObject::connect(&announcer, &Announcer::announce, [&announced] { ++announced; });
        for (int i = 0; i < texts.size(); ++i) {
            // The clock follows the arrivals, not real time: 100,000 lines in 10,000 ms means
            // about ten lines share each millisecond.
            t = lines.at(i).at;
            announcer.addLine(texts.at(i));
            // Stands in for a timer: a negative dueAt() means nothing is waiting, and anything due
            // by now is announced before the next line goes in.
            if (announcer.dueAt() >= 0 && announcer.dueAt() <= t)
                announcer.poll();
        }
    });
    int kept = 0;
    const double clean = bestSeconds(5, [&] {
        for (const QString &text : qAsConst(texts))
            kept += SpeechText::speakable(text, 160).size();
    });
    // Seconds for a whole round become nanoseconds a line: 0.05 s over 100,000 lines is 500 ns.
    std::printf("\nannouncer cost in a flood of 100,000 lines (10,000 a second): %.0f ns a line; "
                "cleaning the text alone: %.0f ns a line\n",
                all * 1e9 / texts.size(), clean * 1e9 / texts.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atof() returns 0 for text that is not a number, which the lower bound turns into 1.
    if (argc > 1)
        rate = std::max(1.0, std::atof(argv[1]));
    std::printf("bench_speech: fake voice and announcer at %.0f characters a second; nproc %d\n", rate,
                QThread::idealThreadCount());
    fight();
    flood();
    alerts();
    interruption();
    hugeLine();
    costPerLine();
    return 0;
}
