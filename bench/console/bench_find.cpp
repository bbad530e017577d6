// Searching a full scrollback with the find bar of the real main window: 2,000,000 game lines
// (fed through Kelvor::addText), a word that occurs only in the oldest line and a word that
// does not occur. A thread types the word into the find bar the way the
// window system queues key events; measured are how long after the last key the answer shows
// (the match selected in the reading pane, or "nicht gefunden"), and how late the window
// handled any key it was given (the longest the window was blocked while the player typed).
// Baseline of the same run: the same text kept plainly in one string, searched backwards with
// QString::lastIndexOf ignoring case.
//
//   QT_QPA_PLATFORM=offscreen bench_find [--lines N]
//   tools/x11-run.sh -- env QT_QPA_PLATFORM=xcb bench_find     (the real window, painted)

#include "bench/common/MudStream.h"
#include "bench/common/ProcessMeter.h"
#include "config/Config.h"
#include "config/DefaultSettings.h"
#include "console/QFindBar.h"
#include "console/QReadingPane.h"
#include "console/QTextConsole.h"
#include "mainwindow/Kelvor.h"
#include "scrollback/ScrollbackStore.h"
#include "scrollback/ScrollbackText.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

void waitForEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Notes when each key event reaches the find field.
class KeyClock : public QObject
{
public:
    std::mutex lock;
    std::vector<std::pair<qint64, qint64>> keys; // posted, handled

    std::vector<qint64> postedAt;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const qint64 handled = ProcessMeter::monotonicNs();
            std::lock_guard<std::mutex> guard(lock);
            const size_t i = keys.size();
            if (i < postedAt.size())
                keys.emplace_back(postedAt[i], handled);
        }
        return false;
    }
};

struct Outcome {
    double answerMs = -1;  // last key posted until the answer shows
    double worstKeyMs = 0; // the longest a key waited for the window
    bool found = false;
};

// Types `word` into the find field from a thread, 60 ms between keys, and waits for the
// answer to the whole word.
Outcome typeAndWait(QFindBar *bar, QReadingPane *pane, const QString &word)
{
    QLineEdit *field = bar->field();
    auto *status = bar->findChild<QLabel *>(QStringLiteral("lblFindStatus"));
    KeyClock clock;
    clock.postedAt.reserve(size_t(word.size()));
    field->installEventFilter(&clock);

    std::atomic<qint64> lastPosted{0};
    std::thread typist([&] {
        for (const QChar c : word) {
            const qint64 t = ProcessMeter::monotonicNs();
            {
                std::lock_guard<std::mutex> guard(clock.lock);
                clock.postedAt.push_back(t);
            }
            const int key = Qt::Key_A + (c.toLower().unicode() - 'a');
            QCoreApplication::postEvent(field,
                                        new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(c)));
            QCoreApplication::postEvent(field,
                                        new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(c)));
            lastPosted = t;
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
    });

    Outcome out;
    auto answered = [&] {
        if (status && status->text() == QLatin1String("nicht gefunden") && field->text() == word)
            return true;
        const QTextCursor match = pane->textCursor();
        return pane->isOpen() && match.hasSelection() &&
               match.selectedText().compare(word, Qt::CaseInsensitive) == 0;
    };
    QElapsedTimer limit;
    limit.start();
    bool all = false;
    while (limit.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        {
            std::lock_guard<std::mutex> guard(clock.lock);
            all = clock.keys.size() == size_t(word.size());
        }
        if (all && answered()) {
            out.answerMs = (ProcessMeter::monotonicNs() - lastPosted) / 1e6;
            out.found = !(status && status->text() == QLatin1String("nicht gefunden"));
            break;
        }
    }
    typist.join();
    field->removeEventFilter(&clock);
    for (const auto &k : clock.keys)
        out.worstKeyMs = std::max(out.worstKeyMs, (k.second - k.first) / 1e6);
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int li = args.indexOf(QStringLiteral("--lines"));
    const int lines = li >= 0 ? args.value(li + 1).toInt() : 2000000;

    QTemporaryDir work; // the configuration and logs of this run
    QDir::setCurrent(work.path());
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Consolas.ttf"));
    QFile::remove(Config::filePath());
    DefaultSettings();
    Kelvor::setNewsUrl(QUrl(QStringLiteral("https://127.0.0.1:1/kelvor/news")));
    Kelvor window;
    window.show();
    waitForEvents(300);

    // The oldest line holds the word; the rest is the usual game text.
    const QByteArray first = "Im Drachenhort liegt \x1b[1;33mGold\x1b[0m.\n";
    window.addText(first.constData(), first.size());
    // A few lines short of the console's bound, so nothing is dropped and the oldest line stays.
    const QByteArray stream = MudStream::lines(lines - 100);
    for (int at = 0; at < stream.size(); at += MudStream::ChunkSize) {
        const int len = std::min(MudStream::ChunkSize, int(stream.size()) - at);
        window.addText(stream.constData() + at, len);
        if ((at / MudStream::ChunkSize) % 64 == 63)
            QCoreApplication::processEvents();
    }
    waitForEvents(300);

    auto *console = window.findChild<QTextConsole *>(QStringLiteral("txtConsole"));
    auto *bar = window.findChild<QFindBar *>();
    auto *pane = window.findChild<QReadingPane *>();
    std::printf("Find bar over %d stored lines (%lld kept, the console's document holds %d paragraphs)\n",
                lines, static_cast<long long>(console->scrollback()->lineCount()),
                console->document()->blockCount());
    // The baseline: the same text kept plainly in one string, searched backwards ignoring case.
    const QString plain = ScrollbackText::all(*console->scrollback());
    std::printf("%-28s %16s %16s %8s %22s\n", "word", "answer ms", "worst key ms", "found",
                "baseline indexOf ms");

    for (const QString &word : {QStringLiteral("drachenhort"), QStringLiteral("einhornmist")}) {
        QElapsedTimer t;
        t.start();
        const int old = plain.lastIndexOf(word, -1, Qt::CaseInsensitive);
        const double baseline = t.nsecsElapsed() / 1e6;
        Q_UNUSED(old);

        bar->closeBar();
        pane->close();
        waitForEvents(100);
        // Ctrl+F as the player presses it.
        QApplication::setActiveWindow(&window);
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        bar->field()->clear();
        waitForEvents(100);
        const Outcome o = typeAndWait(bar, pane, word);
        std::printf("%-28s %16.1f %16.1f %8s %22.1f\n", qPrintable(word), o.answerMs, o.worstKeyMs,
                    o.found ? "yes" : "no", baseline);
        std::fflush(stdout);
    }
    std::printf("goal: the answer within 100 ms, no key waiting more than 16 ms\n");
    return 0;
}
