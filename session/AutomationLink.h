#pragma once

// What the player's automation needs of the session: the one send path and the console.

#include <QString>

class AutomationLink
{
public:
    virtual ~AutomationLink() = default;

    virtual bool isConnected() const = 0;

    // One command through the one send path (log, socket, own-command echo), never through
    // the aliases again. True if it went out.
    virtual bool sendCommand(const QString &cmd) = 0;

    // A line of our own in the console: never sent, never seen by triggers.
    virtual void echo(const QString &text) = 0;

    // A German message to the player about automation: a script error with its file and
    // line, commands held back by the rate limit, automation stopped.
    virtual void notify(const QString &message) = 0;
};
