#pragma once

// The session as automation sees it, recording what automation asks of it: the commands
// sent through the one send path, our own console lines and the German messages.

#include "session/AutomationLink.h"

#include <QStringList>

#include <functional>

class RecordingLink : public AutomationLink
{
public:
    bool isConnected() const override { return connected; }
    bool sendCommand(const QString &cmd) override
    {
        if (!connected)
            return false;
        sent << cmd;
        if (onSent)
            onSent(cmd);
        return true;
    }
    void echo(const QString &text) override { echoes << text; }
    void notify(const QString &message) override { notices << message; }

    // The notices but the ones that say which scripts were loaded.
    QStringList problems() const
    {
        QStringList out;
        for (const QString &n : notices)
            if (!n.startsWith(QLatin1String("Skripte geladen")))
                out << n;
        return out;
    }

    bool connected = true;
    QStringList sent;
    QStringList echoes;
    QStringList notices;
    std::function<void(const QString &)> onSent;
};
