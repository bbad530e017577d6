/*
 * Plays arrivals and key presses against the announcer by jumping a fake clock from one event to
 * the next. The announcer's signals go to the voice and into records as they come; only when
 * nothing more is due are these matched with the received lines to give each its fate. Arrivals
 * and keys therefore have to be added before run(), and fates, notices and strays are read after
 * it.
 */
#include "tests/speech/SpeechTrial.h"

#include "speech/SpeechText.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

SpeechTrial::SpeechTrial(double assumed, double voiceCps, bool voiceObeysCutShort, bool announcerMayCutShort)
    : v(voiceCps, voiceObeysCutShort)
{
    a.setCharsPerSecond(assumed);
    a.setCanCutShort(announcerMayCutShort);
    // The announcer reads the same clock that run() moves, so the handlers below, called while it
    // emits, stamp their records with the moment of the current step.
    a.setClock([this] { return now; });
    QObject::connect(&a, &Announcer::announce, [this](const QString &text) {
        texts << text;
        textTimes << now;
        v.say(text, now);
    });
    QObject::connect(&a, &Announcer::cutShort, [this] { v.cutShort(now); });
    QObject::connect(&a, &Announcer::lineSkipped, [this](const QString &line) { skips.append({now, line}); });
}

void SpeechTrial::arrive(const QVector<Arrival> &lines)
{
    pending += lines;
}

void SpeechTrial::keyPress(qint64 at)
{
    keyTimes.append(at);
}

bool SpeechTrial::run()
{
    // Stable, so lines arriving in the same moment keep the order in which they were given.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const Arrival &x, const Arrival &y) { return x.at < y.at; });
    std::sort(keyTimes.begin(), keyTimes.end());
    // The text is prepared with the announcer's own line limit, since settle() finds a line again
    // only if the voice's text equals it exactly.
    for (const Arrival &arrival : qAsConst(pending))
        lineFates.append({arrival, SpeechText::speakable(arrival.text, a.maxLineChars())});

    int nextLine = 0;
    int nextKey = 0;
    // Each step moves the clock or hands out an announcement; far more steps than that means
    // the announcer keeps asking to be called without getting anywhere.
    const qint64 maxSteps = 4 * (pending.size() + keyTimes.size()) + 100000;
    for (qint64 step = 0; step < maxSteps; ++step) {
        qint64 next = -1;
        auto consider = [&next](qint64 t) {
            if (t >= 0 && (next < 0 || t < next))
                next = t;
        };
        if (nextLine < pending.size())
            consider(pending.at(nextLine).at);
        if (nextKey < keyTimes.size())
            consider(keyTimes.at(nextKey));
        const qint64 due = a.dueAt();
        // A call that is overdue counts as due now; the clock does not go back.
        if (due >= 0)
            consider(std::max(due, now));
        if (next < 0) {
            now = std::max(now, v.freeAt());
            settle();
            return true;
        }
        now = std::max(now, next);
        // A key first: what arrives in the same moment is heard after it.
        while (nextKey < keyTimes.size() && keyTimes.at(nextKey) <= now) {
            v.keyPress(now);
            a.speechInterrupted();
            ++nextKey;
        }
        while (nextLine < pending.size() && pending.at(nextLine).at <= now) {
            a.addLineAs(pending.at(nextLine).text, pending.at(nextLine).kind);
            ++nextLine;
        }
        // Asked again because the keys and lines just handed over may have changed when the
        // announcer wants to be called.
        const qint64 dueNow = a.dueAt();
        if (dueNow >= 0 && dueNow <= now)
            a.poll();
    }
    settle();
    return false;
}

qint64 SpeechTrial::percentile(const QVector<qint64> &sorted, double share)
{
    if (sorted.isEmpty())
        return -1;
    // For five values and a share of 0.5, ceil(2.5) is 3, so index 2, the third smallest, is
    // taken.
    return sorted.at(qBound(0, int(std::ceil(share * sorted.size())) - 1, sorted.size() - 1));
}

qint64 SpeechTrial::noticeCount(const QString &line)
{
    static const QRegularExpression notice(QStringLiteral("^… ([0-9.]+) Zeilen? übersprungen$"));
    const QRegularExpressionMatch m = notice.match(line);
    // The dots group thousands: "1.960" is read as 1960.
    return m.hasMatch() ? m.captured(1).remove(QLatin1Char('.')).toLongLong() : 0;
}

void SpeechTrial::settle()
{
    // Lines are matched by their text, the earliest unresolved one first.
    QHash<QString, QVector<int>> open;
    for (int i = 0; i < lineFates.size(); ++i)
        open[lineFates.at(i).spoken].append(i);
    // Each index is handed out once. A line spoken twice but received once finds nothing the
    // second time and ends up among the strays.
    auto take = [&open](const QString &text) {
        auto it = open.find(text);
        if (it == open.end() || it->isEmpty())
            return -1;
        return it->takeFirst();
    };

    for (const FakeVoice::Line &line : v.lines()) {
        if (const qint64 count = noticeCount(line.text)) {
            heardNotices.append({count, line.start, line.heard});
            continue;
        }
        const int i = take(line.text);
        if (i < 0) {
            strayLines << line.text;
            continue;
        }
        // Set even if the line was not heard, so a handed time with heard still at -1 marks a line
        // cut off before its first word.
        lineFates[i].handed = line.handed;
        if (line.heard)
            lineFates[i].heard = line.start;
    }

    // Notices count the lines given up before them, in the order they were given up.
    QVector<int> skippedInOrder;
    for (const auto &skip : qAsConst(skips)) {
        const int i = take(skip.second);
        if (i < 0) {
            strayLines << skip.second;
            continue;
        }
        lineFates[i].skipped = skip.first;
        skippedInOrder.append(i);
    }
    int k = 0;
    for (const Notice &n : qAsConst(heardNotices)) {
        for (qint64 c = 0; c < n.count && k < skippedInOrder.size(); ++c, ++k) {
            if (n.heard)
                lineFates[skippedInOrder.at(k)].told = n.start;
        }
    }
}

qint64 SpeechTrial::firstWord() const
{
    for (const FakeVoice::Line &line : v.lines()) {
        if (line.heard)
            return line.start;
    }
    return -1;
}

QString SpeechTrial::sized(const QString &head, int chars)
{
    static const QString filler = QStringLiteral(" und der Wind heult kalt über die Klippen");
    QString s = head;
    while (s.size() < chars)
        s += filler;
    // A head longer than chars is cut as well, and dropping the spaces at the end can leave the
    // line a little shorter than asked for.
    s.truncate(chars);
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

QVector<SpeechTrial::Arrival> SpeechTrial::stream(const QString &tag, int count, qint64 start, qint64 everyMs,
                                                  int chars, SpeechKind kind)
{
    QVector<Arrival> out;
    for (int i = 0; i < count; ++i)
        out.append({start + i * everyMs, sized(QStringLiteral("%1 %2:").arg(tag).arg(i), chars), kind});
    return out;
}

QVector<SpeechTrial::Arrival> SpeechTrial::flood(int count, qint64 start, qint64 withinMs, int chars)
{
    QVector<Arrival> out;
    // Multiplying first keeps the spread: 2000 lines within 200 ms come ten to the millisecond,
    // whereas 200 / 2000 on its own would be 0 and put them all at start. The number in the head
    // keeps the texts distinct for settle().
    for (int i = 0; i < count; ++i)
        out.append({start + i * withinMs / count, sized(QStringLiteral("Flut %1:").arg(i), chars)});
    return out;
}
