/*
 * Runs command line tools against the X server, each call in a process of its own that run() waits
 * for. The other functions build on run() and on its two kinds of empty answer: a null array means
 * the tool failed, an empty one that it succeeded without printing. Waiting is left to xdotool's
 * --sync where it has one, and otherwise done by polling with QTest::qWaitFor().
 */
#include "tests/common/XTool.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace XTool
{

// Passing exitCode makes a non-zero exit an answer instead of a failure, and keeps it out of the
// warnings. After a timeout or a failed start *exitCode is left as it was.
QByteArray run(const QString &program, const QStringList &args, int timeoutMs, int *exitCode)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        qWarning("%s %s: %s", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))),
                 p.state() == QProcess::NotRunning ? "did not start" : "timed out");
        p.kill();
        // Lets the killed process end, so that p is not destroyed while it still runs.
        p.waitForFinished();
        return {};
    }
    if (exitCode)
        *exitCode = p.exitCode();
    if (p.exitStatus() != QProcess::NormalExit || (!exitCode && p.exitCode() != 0)) {
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))),
                 p.readAllStandardError().constData());
        return {};
    }
    const QByteArray out = p.readAllStandardOutput();
    // A tool that printed nothing may leave a null array here, which callers would take for
    // failure.
    return out.isNull() ? QByteArray("") : out;
}

QByteArray xdotool(const QStringList &args, int timeoutMs)
{
    return run(QStringLiteral("xdotool"), args, timeoutMs);
}

QString findWindow(const QString &title, int timeoutMs)
{
    const QByteArray out = xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                                    QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title},
                                   timeoutMs);
    // "12\n34\n" gives "34". After a failed search the list still holds one empty item, so last()
    // is valid and the result is empty.
    const QList<QByteArray> ids = out.trimmed().split('\n');
    return QString::fromLatin1(ids.last().trimmed());
}

bool waitWindowGone(const QString &title, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            // xdotool search ends with 1 when nothing matches
            int code = 0;
            // Both parts are needed: a search that timed out returns null and must not pass for a
            // window that has gone.
            const QByteArray out = run(
                QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title},
                5000, &code);
            return !out.isNull() && code != 0;
        },
        timeoutMs);
}

QString focusedWindow()
{
    return QString::fromLatin1(xdotool({QStringLiteral("getwindowfocus")}).trimmed());
}

bool focusWindow(const QString &window)
{
    if (window.isEmpty())
        return false;
    // The code is asked for so that a failing windowactivate goes quietly on to windowfocus; 3
    // seconds bound its --sync wait.
    int code = 0;
    if (!run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window},
             3000, &code)
             .isNull() &&
        code == 0)
        return true;
    return !xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}).isNull();
}

bool key(const QString &keys, const QString &window)
{
    QStringList args{QStringLiteral("key")};
    if (!window.isEmpty())
        args << QStringLiteral("--window") << window;
    // xdotool takes each key as its own argument: "ctrl+s KP_8" becomes two.
    args << QStringLiteral("--delay") << QStringLiteral("40") << keys.split(QLatin1Char(' '));
    return !xdotool(args).isNull();
}

bool type(const QString &text)
{
    return !xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}).isNull();
}

bool numLockIsOn()
{
    // If xset fails, the text is empty and the answer is false.
    return QRegularExpression(QStringLiteral("Num Lock:\\s+on"))
        .match(QString::fromLatin1(run(QStringLiteral("xset"), {QStringLiteral("q")})))
        .hasMatch();
}

bool switchNumLockOn()
{
    if (!QStandardPaths::findExecutable(QStringLiteral("numlockx")).isEmpty()) {
        if (run(QStringLiteral("numlockx"), {QStringLiteral("on")}).isNull())
            return false;
    } else if (!numLockIsOn() && !key(QStringLiteral("Num_Lock"))) {
        return false;
    }
    return QTest::qWaitFor(numLockIsOn, 5000);
}

} // namespace XTool
