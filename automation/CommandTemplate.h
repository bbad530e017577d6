#pragma once

// The commands an action sends: a text of commands separated by ";", as a macro button
// holds them, with $0 to $9 standing for the match.
//
// The text is split at every ";" first (empty pieces kept, nothing trimmed, as a macro
// button does), and only then is each piece filled in: $0 becomes the whole match, $1 to $9
// the captures of a regular expression (empty where there is no such capture), "$$" a
// single "$". A ";" inside a capture therefore stays inside its command, and a line break
// or other control character that a received line smuggles in is turned into a space, so
// text from the server can never make a second command.

#include <QString>
#include <QStringList>

class CommandTemplate
{
public:
    // captures[0] is the whole match, captures[n] the n-th group.
    static QStringList expand(const QString &commands, const QStringList &captures = {});

    // A text made safe to stand inside one command: control characters become spaces.
    static QString oneLine(const QString &text);
};
