#include "session/LoginState.h"

void LoginState::on(Event event)
{
    switch (event) {
    case Event::Connected:
        m_phase = Phase::Waiting;
        break;
    case Event::NamePrompt:
        if (m_phase == Phase::Waiting)
            m_phase = Phase::PromptSeen;
        break;
    case Event::NameAnswered:
        if (answersName())
            m_phase = Phase::NameSent;
        break;
    case Event::PasswordSent:
        m_phase = Phase::Done;
        break;
    case Event::OwnCommand:
        // A command before the game asked for a name (a greeting that wants Return) leaves
        // the login waiting; after the name prompt it is a login by hand, after our name the
        // player taking over.
        if (m_phase != Phase::Waiting)
            m_phase = Phase::Done;
        break;
    case Event::SecretLine:
    case Event::GiveUp:
        m_phase = Phase::Done;
        break;
    }
}
