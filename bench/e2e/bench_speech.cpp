// Whether speech follows the game in the real window, as a screen reader user hears it: the
// built client under an X server with an accessibility bus (tools/x11-run.sh --atspi),
// connected to a loopback server that stamps every line it sends, an alert rule for tells,
// and a listener on the bus (tests/access/atspi_probe.py) that notes when each notification
// arrives. A stand-in voice speaks what arrives in order at 20 characters a second, as a
// screen reader queues notifications; the client assumes the same speed (tempo=20).
//
// Played: a fight (one line of about 1.9 s of speech every 300 ms), the same fight with a tell
// in the middle, then a flood of 2,000 lines at once. Printed, beside every line handed
// straight to the same voice (the baseline, from the same send times):
// - fight: from sending a line until the voice starts it or starts the notice that counts it
//   as skipped (p50, p95, max; goal p95 within 3 s), and each of the two apart;
// - the tell: until the voice starts it (goal within 1 s, though other speech goes on);
// - flood: until the first word (goal within 0.3 s) and the speech it takes (goal 10 s).
//
//   tools/x11-run.sh --atspi --screen 1920x1200 -- build/bench/e2e/bench_e2e_speech [fight lines] [quiet s]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir> // before the X headers XBench brings, whose macros clash with Qt
#include <QThread>

#include <cstdio>

#include "bench/common/ProcessMeter.h"
#include "bench/e2e/XBench.h"

using namespace flood;

namespace
{

constexpr double CharsPerSecond = 20.0;
constexpr int FightSpacingMs = 300;
constexpr int FloodLines = 2000;
const QString Tell = QStringLiteral("Mira teilt Dir mit: Hinter Dir steht ein Troll!");

// Seconds on the monotonic clock the listener stamps its events with.
double now()
{
    return ProcessMeter::monotonicNs() / 1e9;
}

struct Sent {
    QString text;
    double at;
};

struct Heard {
    QString text; // one line of an announcement
    double start; // when the stand-in voice starts it
};

class Probe
{
public:
    bool start(qint64 pid)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ATSPI_PROBE)});
        if (!m_process.waitForStarted(20000) || readLine().isEmpty())
            return false;
        m_process.write(QStringLiteral("{\"cmd\": \"attach\", \"pid\": %1}\n").arg(pid).toUtf8());
        return readLine().contains("true");
    }
    // The notifications shown since the last call: (arrival, text).
    QVector<QPair<double, QString>> notifications()
    {
        m_process.write("{\"cmd\": \"events\"}\n");
        const QJsonArray events =
            QJsonDocument::fromJson(readLine()).object().value(QStringLiteral("events")).toArray();
        QVector<QPair<double, QString>> out;
        for (const QJsonValue &v : events) {
            const QJsonObject e = v.toObject();
            if (e.value(QStringLiteral("type")).toString() == QLatin1String("object:state-changed:showing") &&
                e.value(QStringLiteral("role")).toString() == QLatin1String("notification") &&
                e.value(QStringLiteral("detail1")).toInt() == 1)
                out.append(
                    {e.value(QStringLiteral("t")).toDouble(), e.value(QStringLiteral("name")).toString()});
        }
        return out;
    }
    void stop()
    {
        m_process.write("{\"cmd\": \"quit\"}\n");
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

private:
    QByteArray readLine()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(60000))
                return QByteArray();
        }
        return m_process.readLine();
    }
    QProcess m_process;
};

// A voice that speaks what it is given in order, each character 1/20 s, never interrupted.
QVector<Heard> speak(const QVector<QPair<double, QString>> &given, double *busyUntil)
{
    QVector<Heard> heard;
    double free = 0;
    for (const auto &utterance : given) {
        double at = std::max(free, utterance.first);
        for (const QString &line : utterance.second.split(QLatin1Char('\n'))) {
            heard.append({line, at});
            at += (line.size() + 1) / CharsPerSecond;
        }
        free = at;
    }
    *busyUntil = free;
    return heard;
}

void writeAll(int fd, const QByteArray &bytes)
{
    sendAll(fd, bytes.constData(), bytes.size());
}

// Waits (reading the listener all along, so nothing piles up) until `seconds` have passed.
void collect(Probe &probe, QVector<QPair<double, QString>> &into, double seconds)
{
    const double until = now() + seconds;
    while (now() < until) {
        into += probe.notifications();
        QThread::msleep(100);
    }
    into += probe.notifications();
}

void printStats(const char *what, std::vector<double> ms, const char *goal)
{
    if (ms.empty()) {
        std::printf("  %-44s  (none)\n", what);
        return;
    }
    const Stats s = stats(ms);
    std::printf("  %-44s  p50 %7.0f  p95 %7.0f  max %7.0f ms   %s\n", what, s.p50, s.p95, s.max, goal);
}

} // namespace

int main(int argc, char *argv[])
{
    XBench bench("bench_e2e_speech", argc, argv);
    const int fightLines = argc > 1 ? std::max(10, atoi(argv[1])) : 40;
    // How long the voice is listened to after the fight and after the flood (what it still says
    // then is not counted; the default leaves it the time for all it may say).
    const double quietSeconds = argc > 2 ? std::max(2, atoi(argv[2])) : 20;
    if (!bench.openDisplay(true, "run under tools/x11-run.sh --atspi"))
        return 1;
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return bench.fail("no accessibility bus (run under tools/x11-run.sh --atspi)");
    if (!bench.openServer())
        return 1;
    Display *d = bench.display();
    {
        QFile extras(bench.binDir() + QStringLiteral("/Kelvor.extras.kv"));
        if (!extras.open(QIODevice::WriteOnly))
            return bench.fail("cannot write the client's second settings file");
        extras.write("[Sprache]\ntempo=20\n[Regeln]\n1\\pattern=teilt Dir mit\n1\\alert=1\nsize=1\n");
    }

    QProcess client;
    if (!launchClient(client, bench.binary(), bench.workDir(), bench.watch()))
        return bench.fail("the client did not show");
    Probe probe;
    if (!probe.start(client.processId()))
        return bench.fail("the listener could not attach to the client");
    const int fd = connectThroughWindow(d, bench.listener());
    if (fd < 0)
        return bench.fail("the client did not connect");
    focusCommandLine(d);
    // The connection's own messages are said before the game begins: the stand-in voice says
    // them too, and the fight starts once it is done (as the client reckons it is).
    QVector<QPair<double, QString>> given;
    collect(probe, given, 4);
    for (double busy = 0;;) {
        speak(given, &busy);
        if (now() > busy + 1)
            break;
        collect(probe, given, std::min(10.0, busy + 1 - now()));
    }
    given.clear();

    // A fight, first without and then with a tell halfway. Each round is its own run of lines
    // (Runde for the plain one, Kampf for the other), heard by a voice that starts free.
    auto playFight = [&](const QString &tag, bool withTell, double *tellAt) {
        QVector<Sent> fight;
        QVector<QPair<double, QString>> heardGiven;
        const double fightStart = now();
        for (int i = 0; i < fightLines; ++i) {
            const double due = fightStart + i * FightSpacingMs / 1000.0;
            while (now() < due) {
                heardGiven += probe.notifications();
                QThread::msleep(5);
            }
            const QString line =
                QStringLiteral("Der Ork trifft Dich hart, %1 %2.").arg(tag).arg(i, 3, 10, QLatin1Char('0'));
            fight.append({line, now()});
            writeAll(fd, line.toUtf8() + "\r\n");
            if (withTell && i == fightLines / 2) {
                QThread::msleep(FightSpacingMs / 2);
                *tellAt = now();
                writeAll(fd, Tell.toUtf8() + "\r\n");
            }
        }
        collect(probe, heardGiven, quietSeconds);
        double busy = 0;
        return qMakePair(fight, speak(heardGiven, &busy));
    };
    double tellAt = 0;
    const auto plainFight = playFight(QStringLiteral("Runde"), false, &tellAt);
    const auto tellFight = playFight(QStringLiteral("Kampf"), true, &tellAt);

    // The flood.
    QVector<QPair<double, QString>> floodGiven;
    QByteArray flood;
    for (int i = 0; i < FloodLines; ++i)
        flood += QStringLiteral("Flut %1: Wellen schlagen über das Deck.\r\n")
                     .arg(i, 4, 10, QLatin1Char('0'))
                     .toUtf8();
    const double floodAt = now();
    writeAll(fd, flood);
    collect(probe, floodGiven, quietSeconds + 5);
    double floodBusy = 0;
    const QVector<Heard> floodHeard = speak(floodGiven, &floodBusy);

    probe.stop();
    ::close(fd);
    client.terminate();
    client.waitForFinished(10000);

    static const QRegularExpression notice(QStringLiteral("^… ([0-9.]+) Zeilen? übersprungen$"));
    std::printf("bench_e2e_speech: the real window on the accessibility bus, a stand-in voice at %.0f "
                "characters/s (nproc %d)\n",
                CharsPerSecond, QThread::idealThreadCount());
    // Each fight line: when the voice started it, or the notice that counted it as skipped
    // (the notices count the lines not heard, oldest first). Returns when the tell was heard.
    auto reportFight = [&](const QVector<Sent> &fight, const QVector<Heard> &fightHeard) {
        QHash<QString, double> startOf;
        QVector<QPair<int, double>> notices; // count, start
        double tellHeard = -1;
        for (const Heard &h : fightHeard) {
            const QRegularExpressionMatch m = notice.match(h.text);
            if (m.hasMatch())
                notices.append({m.captured(1).remove(QLatin1Char('.')).toInt(), h.start});
            else if (h.text == Tell)
                tellHeard = h.start;
            else if (!startOf.contains(h.text))
                startOf.insert(h.text, h.start);
        }
        std::vector<double> fightLate, heardLate, countLate, baselineLate;
        int heardLines = 0, counted = 0, lost = 0;
        int noticeIndex = 0, leftInNotice = notices.isEmpty() ? 0 : notices.first().first;
        double baselineFree = 0;
        for (const Sent &s : fight) {
            baselineFree = std::max(baselineFree, s.at);
            baselineLate.push_back((baselineFree - s.at) * 1000);
            baselineFree += (s.text.size() + 1) / CharsPerSecond;
            if (startOf.contains(s.text)) {
                ++heardLines;
                fightLate.push_back((startOf.value(s.text) - s.at) * 1000);
                heardLate.push_back(fightLate.back());
                continue;
            }
            while (noticeIndex < notices.size() && leftInNotice == 0) {
                if (++noticeIndex < notices.size())
                    leftInNotice = notices.at(noticeIndex).first;
            }
            if (noticeIndex >= notices.size()) {
                ++lost;
                continue;
            }
            --leftInNotice;
            ++counted;
            fightLate.push_back(std::max(0.0, notices.at(noticeIndex).second - s.at) * 1000);
            countLate.push_back(fightLate.back());
        }
        std::printf("  heard %d, counted as skipped %d, neither %d\n", heardLines, counted, lost);
        printStats("line spoken, or its count said (Kelvor)", fightLate, "goal p95 <= 3000");
        printStats("  of them lines spoken", heardLate, "");
        printStats("  of them counts of skipped lines said", countLate, "");
        printStats("line spoken (every line to the voice)", baselineLate, "baseline");
        return tellHeard;
    };
    std::printf("fight: %d lines every %d ms, each %.1f s of speech\n", fightLines, FightSpacingMs,
                (plainFight.first.first().text.size() + 1) / CharsPerSecond);
    reportFight(plainFight.first, plainFight.second);
    std::printf("the same fight with a tell after line %d\n", fightLines / 2);
    const double tellHeard = reportFight(tellFight.first, tellFight.second);
    const double tellBaseline = [&] {
        double free = 0;
        for (const Sent &s : tellFight.first) {
            if (s.at > tellAt)
                break;
            free = std::max(free, s.at) + (s.text.size() + 1) / CharsPerSecond;
        }
        return std::max(0.0, free - tellAt) * 1000;
    }();
    if (tellHeard < 0)
        std::printf("  tell: not heard   goal <= 1000 ms\n");
    else
        std::printf("  tell: spoken after %.0f ms (every line to the voice: %.0f ms)   goal <= 1000 ms\n",
                    (tellHeard - tellAt) * 1000, tellBaseline);

    // The flood: the first word, and how much speech it takes.
    double floodFirst = -1, floodSpeech = 0;
    int floodNotices = 0;
    for (const Heard &h : floodHeard) {
        if (floodFirst < 0)
            floodFirst = h.start;
        floodSpeech += (h.text.size() + 1) / CharsPerSecond;
        floodNotices += notice.match(h.text).hasMatch();
    }
    const double baselineFlood = [&] {
        double chars = 0;
        for (int i = 0; i < FloodLines; ++i)
            chars += QStringLiteral("Flut 0000: Wellen schlagen über das Deck.").size() + 1;
        return chars / CharsPerSecond;
    }();

    std::printf("flood: %d lines at once\n", FloodLines);
    if (floodFirst < 0)
        std::printf("  nothing heard\n");
    else
        std::printf(
            "  first word after %.0f ms   goal <= 300 ms\n"
            "  speech it takes %.1f s, %d notice(s) of skipped lines (every line to the voice: %.0f s)"
            "   goal <= 10 s\n",
            (floodFirst - floodAt) * 1000, floodSpeech, floodNotices, baselineFlood);
    // Goals missed are figures; only a run in which nothing was heard has failed.
    return plainFight.second.isEmpty() && tellFight.second.isEmpty() && floodHeard.isEmpty()
               ? bench.fail("nothing was heard")
               : 0;
}
