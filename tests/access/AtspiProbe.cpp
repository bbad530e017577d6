/*
 * Runs a Python helper as a child process and exchanges JSON lines with it over standard input and
 * output. Requests go out through ask(), which then blocks in read() for the next line; answers
 * are matched to requests by order alone. So start() has to come first: it also consumes the
 * helper's greeting line. The functions in atspi only judge events already fetched.
 */
#include "tests/access/AtspiProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimer>

bool AtspiProbe::start()
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ATSPI_PROBE)});
    // A timeout or early exit makes read() return an empty object, whose missing "ready" counts as
    // false.
    return m_process.waitForStarted(20000) && read(60000).value(QStringLiteral("ready")).toBool();
}

bool AtspiProbe::attach()
{
    return ask(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("attach")},
                           {QStringLiteral("pid"), QCoreApplication::applicationPid()}})
        .value(QStringLiteral("ok"))
        .toBool();
}

QJsonObject AtspiProbe::ask(const QJsonObject &request, int timeoutMs)
{
    // Compact JSON holds no raw line break, so the appended one alone ends the request.
    m_process.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    return read(timeoutMs);
}

QJsonObject AtspiProbe::ask(const char *cmd)
{
    return ask(QJsonObject{{QStringLiteral("cmd"), QLatin1String(cmd)}});
}

void AtspiProbe::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    ask("quit");
    if (!m_process.waitForFinished(5000))
        m_process.kill();
}

QJsonArray AtspiProbe::events()
{
    return ask("events").value(QStringLiteral("events")).toArray();
}

QJsonArray AtspiProbe::objects()
{
    return ask("objects").value(QStringLiteral("objects")).toArray();
}

QJsonObject AtspiProbe::focused()
{
    const QJsonArray list = ask("focused").value(QStringLiteral("focused")).toArray();
    return list.isEmpty() ? QJsonObject() : list.first().toObject();
}

QJsonObject AtspiProbe::read(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Draining the pipe before each wait matters: bytes that arrived earlier would not signal
    // again. It also lets a last line written just before exit be returned.
    while (!m_buffer.contains('\n') && !readMore()) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0 || m_process.state() == QProcess::NotRunning)
            return {};
        QEventLoop loop;
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        QObject::connect(&m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                         &QEventLoop::quit);
        // The time left is recomputed on each pass, so partial lines do not extend the limit:
        // after 45000 of 60000 ms, 15000 remain.
        QTimer::singleShot(int(left), &loop, &QEventLoop::quit);
        loop.exec();
    }
    const int at = m_buffer.indexOf('\n');
    const QByteArray line = m_buffer.left(at);
    // Removes the line break too and keeps what follows: with 11 bytes before the break, 12 go.
    m_buffer.remove(0, at + 1);
    return QJsonDocument::fromJson(line).object();
}

bool AtspiProbe::readMore()
{
    m_buffer += m_process.readAllStandardOutput();
    return m_buffer.contains('\n');
}

namespace atspi
{

QString compact(const QJsonObject &event)
{
    return QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

bool mentions(const QJsonArray &list, const QString &secret, QString *where)
{
    for (const QJsonValue &v : list) {
        const QJsonObject e = v.toObject();
        for (const char *field : {"name", "data"}) {
            if (e.value(QLatin1String(field)).toString().contains(secret)) {
                *where = compact(e);
                return true;
            }
        }
    }
    return false;
}

bool onlyStars(const QJsonArray &list, const QString &field, QString *where)
{
    for (const QJsonValue &v : list) {
        const QJsonObject e = v.toObject();
        if (!e.value(QStringLiteral("type")).toString().startsWith(QLatin1String("object:text-changed")) ||
            e.value(QStringLiteral("name")).toString() != field)
            continue;
        const QString data = e.value(QStringLiteral("data")).toString();
        // "**a" has 2 stars in 3 characters and fails; empty data passes, 0 against 0.
        if (data.count(QLatin1Char('*')) != data.size()) {
            *where = compact(e);
            return false;
        }
    }
    return true;
}

bool isType(const QJsonObject &event, const char *type)
{
    return event.value(QStringLiteral("type")).toString() == QLatin1String(type);
}

bool isFocusGained(const QJsonObject &event)
{
    // The same event type also reports a lost focus, with detail1 at 0.
    return isType(event, "object:state-changed:focused") &&
           event.value(QStringLiteral("detail1")).toInt() == 1;
}

} // namespace atspi
