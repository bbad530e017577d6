#pragma once

// One rule of the player's: a pattern and what happens to a received line that matches it.

#include <QMetaType>
#include <QString>

struct Rule {
    // No colour: the console's own colour stays.
    static constexpr int NoColour = -1;
    // Colours are indices into the console's 16: 0-7 the normal row, 8-15 the bright row.
    static constexpr int ColourCount = 16;

    // Which part of a matching line a highlight colours.
    enum class Scope { Match, Line };
    // Whether a matching line is read aloud: as any other line, always ("vorlesen":
    // never given up when speech cannot keep up) or never ("nicht vorlesen": spam).
    enum class Speech { AsUsual, AlwaysRead, NeverRead };

    QString pattern;
    bool regex = false;         // a regular expression, otherwise plain text
    bool caseSensitive = false; // case is ignored unless asked for
    bool enabled = true;

    // Hervorheben: foreground and/or background; a rule with neither does not highlight.
    Scope scope = Scope::Match;
    int foreground = NoColour;
    int background = NoColour;

    // Befehl senden: commands separated by ";" with $0 to $9 for the match, sent by the
    // player's automation (the rules engine itself only judges).
    QString commands;

    bool gag = false;   // Ausblenden: the line is not shown (the log keeps it)
    bool alert = false; // Melden: ask for the player's attention while the window is inactive
    bool bell = false;  // with the alert, the bell too

    Speech speech = Speech::AsUsual;

    bool highlights() const { return foreground != NoColour || background != NoColour; }
    // Whether a matching line shows anything: a highlight or an alert.
    bool shows() const { return highlights() || alert; }

    // Why the rule cannot be used, in German (an empty pattern, a colour out of range, a
    // regular expression that does not compile); empty when it is sound.
    QString problem() const;

    // A text for a German message: in quotes „…“, on one line and cut after 40 characters.
    static QString quoted(const QString &text);

    bool operator==(const Rule &other) const;
    bool operator!=(const Rule &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(Rule)
