#pragma once

// A trigger or an alias of the player's: a pattern and the commands to send when it matches.

#include <QMetaType>
#include <QString>

struct PatternAction {
    // A trigger looks at received lines, an alias at typed ones.
    enum class Kind { Trigger, Alias };

    QString pattern;
    bool regex = false;         // a regular expression, otherwise plain text
    bool caseSensitive = false; // case is ignored unless asked for
    bool enabled = true;
    // Commands separated by ";", with $0 to $9 for the match (CommandTemplate).
    QString commands;

    // The regular expression the entry is matched with. A trigger's plain text is found
    // anywhere in the line, as a rule's is. An alias's plain text is a word typed at the
    // start of the line, alone or followed by a space and more: "$1" is then that rest.
    QString source(Kind kind) const;

    // Why the entry cannot be used, in German (an empty pattern, a regular expression that
    // does not compile); empty when it is sound.
    QString problem() const;

    bool operator==(const PatternAction &o) const
    {
        return pattern == o.pattern && regex == o.regex && caseSensitive == o.caseSensitive &&
               enabled == o.enabled && commands == o.commands;
    }
    bool operator!=(const PatternAction &o) const { return !(*this == o); }
};

Q_DECLARE_METATYPE(PatternAction)
