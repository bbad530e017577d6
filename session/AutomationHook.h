#pragma once

// What the session asks of the player's automation (triggers, aliases, timers, scripts).
//
// The session knows nothing of how automation works: it hands over each received line and
// each typed line and says when the connection comes and goes. Lines received while the
// server echoes (a password is being typed), and what the player types then, are marked
// secret; automation never looks at them.

#include <QString>

class AutomationHook
{
public:
    virtual ~AutomationHook() = default;

    // One complete received line as plain text (colour codes removed, no line feed). True
    // when automation hides the line from the console (the log keeps it).
    virtual bool lineReceived(const QString &line, bool secret) = 0;

    // A line the player typed, before it is sent. True when an alias took it: the line then
    // goes out only through what the alias sends. False: send it as it stands, one command.
    virtual bool lineTyped(const QString &line, bool secret) = 0;

    // The connection stands or is gone; timers run only while it stands.
    virtual void connectionChanged(bool connected) = 0;

    // Whether received lines are wanted at all (some trigger or script may act on them).
    // While not, lines are not held back for automation's word; the owner tells the session
    // when this changes (GameSession::automationChanged).
    virtual bool wantsLines() const = 0;
};
