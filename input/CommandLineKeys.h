#pragma once

// The command line's keys beyond the classic ones: word completion on Ctrl+Space, and the
// switch "Eingabe wie in anderen Clients" that makes Up, Return and Tab behave as in other
// game clients.

#include "completion/WordCompletion.h"

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>

class QCmdWidget;
class QKeyEvent;
class WordMemory;

// Watches the command line's key presses ahead of the line itself (an event filter installed
// after the line's own, so it sees them first) and leaves every key it does not use to it.
//
// Ctrl+Space completes the word before the cursor from the words the game and the player have
// used (WordCompletion); pressing it again gives the next candidate. A selection in the line
// (the history's inline completion) makes way first. Nothing is completed while the line is
// secret.
//
// With the switch on (off by default, and then every key is the line's own):
// - Up on a new line (after sending, or while typing one) recalls the newest entry of the
//   history, the command just sent; Up again goes on to older ones. Down from the newest entry
//   gives an empty line again; on a new line Down does nothing;
// - Return sends only what was typed: the history's inline completion, while it stands as
//   offered (selected behind the cursor), is left out; Right or End take it into the line;
// - Tab completes words like Ctrl+Space instead of moving the focus (Shift+Tab still moves
//   it back).
class CommandLineKeys : public QObject
{
    Q_OBJECT

public:
    // Both belong to the caller; the memory outlives this object, which is the line's child.
    CommandLineKeys(QCmdWidget *line, const WordMemory *words);

    void setLikeOtherClients(bool on) { m_likeOtherClients = on; }
    bool likeOtherClients() const { return m_likeOtherClients; }

    // Completes the word before the cursor, or goes on to the next candidate; false when
    // there is nothing to complete.
    bool completeWord();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool keyPress(QKeyEvent *key);
    // The history's inline completion stands as offered: the line is what was typed followed
    // by the rest of an entry, selected, with the cursor at the end of the typed part.
    bool inlineCompletionStands() const;
    // The line shows the current history entry as recalled, not a line of the player's own.
    bool showsRecalledEntry() const;
    void recall(int index);
    void followEdits();

    QCmdWidget *m_line;
    WordCompletion m_completion;
    bool m_likeOtherClients = false;
    bool m_newLine = true; // nothing recalled since the last send
    QString m_typed;       // the line as the player last edited it
    QPointer<QLineEdit> m_followed;
};
