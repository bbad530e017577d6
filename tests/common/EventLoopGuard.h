#pragma once

// Ends the application's event loop with `code` if it still runs after `ms`: a test that
// waits in QCoreApplication::exec() for something that never happens fails instead of
// hanging. The timer stops when the guard goes out of scope, so it can never fire into a
// later test and make its event loops return early.

#include <QCoreApplication>
#include <QTimer>

class EventLoopGuard
{
public:
    explicit EventLoopGuard(int ms = 10000, int code = 99)
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, qApp, [code] { QCoreApplication::exit(code); });
        timer.start(ms);
    }
    EventLoopGuard(const EventLoopGuard &) = delete;
    EventLoopGuard &operator=(const EventLoopGuard &) = delete;

private:
    QTimer timer;
};
