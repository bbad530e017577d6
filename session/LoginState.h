#pragma once

// Where the automatic login of one connection stands.

// The automatic login acts only during the login: from the start of a connection until the
// password has gone out, or until the player has logged in by hand. One phase, changed only
// by on(); what the login may answer follows from it.
class LoginState
{
public:
    enum class Phase {
        Waiting,    // the connection stands; nothing of the login has happened yet
        PromptSeen, // the game's name prompt came and we did not answer it (the box was off)
        NameSent,   // our name went out: the password prompt is answered next
        Done,       // the password went out, the player logged in by hand, or the login gave up
    };

    enum class Event {
        Connected,    // a new connection: the login starts afresh
        NamePrompt,   // the game's name prompt appeared anywhere in the text
        NameAnswered, // our name went out
        PasswordSent, // the password went out
        OwnCommand,   // a command of the player's own (typed, a macro, a walk)
        SecretLine,   // a line typed while the server hid the typing: a password by hand
        GiveUp,       // nothing more to answer on this connection
    };

    Phase phase() const { return m_phase; }
    void on(Event event);

    // The name prompt is answered in these phases, the password prompt only after our name.
    bool answersName() const { return m_phase == Phase::Waiting || m_phase == Phase::PromptSeen; }
    bool answersPassword() const { return m_phase == Phase::NameSent; }

private:
    // A session starts before its first connection: nothing is answered until one stands.
    Phase m_phase = Phase::Done;
};
