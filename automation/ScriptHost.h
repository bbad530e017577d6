#pragma once

// What the scripts' state needs of the automation around it.

#include <QString>

class ScriptHost
{
public:
    virtual ~ScriptHost() = default;
    virtual bool isConnected() const = 0;
    // One command for the game, through the rate limit and the one send path.
    virtual void sendCommand(const QString &cmd) = 0;
    // A line of our own in the console.
    virtual void echo(const QString &text) = 0;
    // A German message to the player.
    virtual void notify(const QString &message) = 0;
};
