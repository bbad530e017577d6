#pragma once

// Looking for a text in the scrollback, a slice at a time.

#include <QMetaType>
#include <QString>

#include <vector>

class ScrollbackStore;

// A found text: its line, where in the line's text it starts, and its length.
struct ScrollbackMatch {
    qint64 line = -1;
    int start = 0;
    int length = 0;

    bool isValid() const { return line >= 0; }
    friend bool operator==(const ScrollbackMatch &a, const ScrollbackMatch &b)
    {
        return a.line == b.line && a.start == b.start && a.length == b.length;
    }
};

Q_DECLARE_METATYPE(ScrollbackMatch)

// Looks for a text in the stored lines, ignoring case, from a place towards the older or the
// newer lines (the open line is the newest). A match lies within one line. The search works
// on the stored bytes: a compressed block whose trigram mask cannot hold the text is passed
// over, the others are uncompressed and searched a line at a time; no second copy of the text
// is kept. step() searches a bounded amount, so the caller can give the event loop a turn in
// between; lines dropped meanwhile are simply not searched.
class ScrollbackSearch
{
public:
    enum class Direction { Older, Newer };

    // From the place (line, column): Older looks for the last match that starts before it,
    // Newer for the first that starts after it; with `inclusive` a match starting at the place
    // counts too. An empty text finds nothing.
    void start(const QString &text, Direction direction, qint64 line, int column, bool inclusive);

    // Searches on for about `budget` characters; true once done, with the answer in match()
    // (invalid: none that way).
    bool step(const ScrollbackStore &store, qint64 budget);
    bool isDone() const { return m_done; }
    const ScrollbackMatch &match() const { return m_match; }

    const QString &needle() const { return m_needle; }
    Direction direction() const { return m_direction; }

private:
    // Searches one line's text; true if it holds the match.
    bool searchLine(qint64 number, const QString &text);
    void finish(qint64 line, int start);

    QString m_needle; // folded
    std::vector<quint32> m_bits;
    Direction m_direction = Direction::Older;
    qint64 m_line = 0; // the line searched next
    int m_column = 0;  // the place within the first line
    bool m_inclusive = false;
    bool m_firstLine = true; // m_line is the line the search started in
    bool m_done = true;
    ScrollbackMatch m_match;
    QString m_text; // the line being searched, and folded
    QString m_folded;
};
