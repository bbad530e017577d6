#pragma once

// One line of the output as the program keeps it: its text without escape codes, the colour
// runs over it, what kind of text it is and when it began to arrive.

#include "scrollback/Rendition.h"

#include <QString>
#include <QStringView>
#include <QVector>

// A run starts at `start` and lasts up to the next run's start (the last one to the end).
struct StyleRun {
    int start = 0;
    Rendition rendition;

    friend bool operator==(const StyleRun &a, const StyleRun &b)
    {
        return a.start == b.start && a.rendition == b.rendition;
    }
};

// The runs of a line cover its text from 0 without gaps; two runs next to each other never
// have the same rendition, and no run is empty. A line without text has no runs.
class StyledLine
{
public:
    // Where a line's text comes from. A line takes the kind of the text that began it.
    enum class Kind : quint8 {
        Game,    // received from the server
        Status,  // one of the program's own status texts ("<Kelvor> ...")
        Command, // a command the player sent, shown
        Plain,   // help texts, the version line, the news and other plain texts
    };

    QString text;
    QVector<StyleRun> runs;
    Kind kind = Kind::Game;
    qint64 time = 0; // milliseconds since the epoch

    // Appends text in a rendition (the text holds no line end).
    void append(QStringView piece, const Rendition &rendition);

    // The rendition of the character at `position`.
    Rendition renditionAt(int position) const;
    // Where run `index` ends.
    int runEnd(int index) const { return index + 1 < runs.size() ? runs[index + 1].start : text.size(); }

    // Lays a player's highlight over [start, start + length): colour indices of the console's
    // table, -1 for a side the rule leaves to the stream. The stretch is marked as highlighted.
    void highlight(int start, int length, int foreground, int background);

    // Empties the line, keeping the memory it holds for the next one.
    void clear();

    friend bool operator==(const StyledLine &a, const StyledLine &b)
    {
        return a.text == b.text && a.runs == b.runs && a.kind == b.kind && a.time == b.time;
    }
    friend bool operator!=(const StyledLine &a, const StyledLine &b) { return !(a == b); }
};
