#pragma once

// Completing the word before the cursor of a line from a WordMemory, with a step to the next
// candidate when asked again.

#include <QString>
#include <QStringList>

class WordMemory;

// The first complete() on a line puts the newest word that begins with the letters before the
// cursor in their place: the typed letters keep their case, the rest of the word follows them
// and the cursor stands behind it. Asked again with the line and cursor it gave, it puts the
// next candidate there instead; after the oldest the line is back as typed, then the newest
// comes again. The candidates are taken once, when a round starts, so words arriving in the
// meantime do not shuffle them. Any other line or cursor starts a new round.
//
// Nothing is completed where the cursor stands inside a word (a word character follows it),
// where no word begins before it, or while the server echoes (the line is a password).
class WordCompletion
{
public:
    explicit WordCompletion(const WordMemory *memory);

    // Completes `text` at `cursor`; true and the new line and cursor if there was something to
    // complete, false (and both left as they are) otherwise.
    bool complete(const QString &text, int cursor, QString *newText, int *newCursor);

    // Ends the round, so the next complete() starts afresh (the player edited the line).
    void reset();

    bool inRound() const { return m_inRound; }
    // The candidates of the current round, newest first.
    QStringList candidates() const { return m_candidates; }

private:
    void fill(QString *newText, int *newCursor);

    const WordMemory *m_memory;
    bool m_inRound = false;
    QString m_head;  // the line before the typed letters
    QString m_typed; // the letters before the cursor when the round began
    QString m_tail;  // the line after the cursor
    QStringList m_candidates;
    int m_index = -1; // the candidate shown; -1 for the line as typed
    QString m_lastText;
    int m_lastCursor = -1;
};
