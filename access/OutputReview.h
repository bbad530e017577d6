#pragma once

#include "scrollback/ScrollbackText.h"

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QReadingPane;
class QTextConsole;
class QTextCursor;
class QTextEdit;
class ScrollbackStore;

// Reading the output back by keyboard, line by line, with a caret a screen reader follows.
//
// toggle() (the review key) moves the focus from wherever it is into the output, the caret at
// the start of the newest line that is not blank; pressed there, it returns the focus to the
// command line. While the output has the focus, the arrow keys, Home, End, Page Up, Page Down
// and Ctrl+Home / Ctrl+End move the caret; every other key keeps its meaning. The caret is a
// place in the scrollback, so it reaches every stored line: it starts in the console, which
// keeps following the live output; where it leaves what the console shows, the reading pane
// opens on that line (its window of lines follows the caret) and takes over the caret and the
// focus, and where the caret comes back into the live end, the pane closes and the console
// takes them again. The review ends where the focus leaves the output for another control of
// the window (a click into the command line, Tab), so the arrow keys there keep their own
// meaning; a dialog or another window in between leaves it as it was. Only the caret's line is
// read: nothing here makes a screen reader read the whole scrollback.
class OutputReview : public QObject
{
    Q_OBJECT

public:
    OutputReview(QTextConsole *console, QReadingPane *pane, QWidget *commandLine, QObject *parent = nullptr);

    void toggle();
    bool isActive() const { return m_active; }
    // The view that holds the caret while reviewing (the console or the reading pane).
    QTextEdit *caretView() const;
    // Where the caret is in the scrollback.
    ScrollbackText::Place caretPlace() const { return m_place; }

signals:
    // The caret's line, to be said: on entering, and where the caret jumps (Ctrl+Home,
    // Ctrl+End) or goes to the end of its line (End), a screen reader would read only one
    // character of it, or the line separator at its end. "leer" for a blank line.
    void readLine(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void enter();
    void leave();
    bool moveCaret(const QKeyEvent *key);
    // Puts the caret at a place of the scrollback, in the view that can show it.
    void place(ScrollbackText::Place where);
    // A cursor at the place in the console where the console shows it, else a null cursor.
    QTextCursor consoleCursorShowing(ScrollbackText::Place where) const;
    void markLine();
    // Moves the caret where a screen reader would not read the line, and says it.
    void placeAndRead(ScrollbackText::Place where);
    void onPaneOpenChanged(bool open);
    ScrollbackText::Place newestLine() const;
    ScrollbackText::Place placeIn(QTextEdit *view, int position) const;
    const ScrollbackStore *store() const;
    bool isOutput(const QWidget *widget) const;
    void onFocusChanged(QWidget *now);
    // Ends the review where the focus is, without moving it.
    void stop();

    QTextConsole *m_console;
    QReadingPane *m_pane;
    QPointer<QWidget> m_commandLine;
    bool m_active = false;
    QTextEdit *m_holder = nullptr;
    ScrollbackText::Place m_place;
    // The review itself hands the focus between the views.
    bool m_moving = false;
};
