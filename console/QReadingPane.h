#pragma once

#include <QTextBrowser>

class ConsoleSearch;
class QMimeData;
class QTextConsole;

// A second view on the console's document for reading back while the game goes on.
//
// The pane shares the console's QTextDocument, so nothing is copied and the colours are the
// same. It opens when the player scrolls the console up (the scroll is taken over by the pane
// and the console stays at the bottom), keeps its top line where the player put it while text
// arrives or old text is dropped at the start, and closes when it is scrolled to the end.
// Unlike the console it lets the mouse select text and copies it as plain text.
class QReadingPane : public QTextBrowser
{
    Q_OBJECT

public:
    explicit QReadingPane(QTextConsole *console, QWidget *parent = nullptr);

    bool isOpen() const { return open; }

    // Opens the pane with the document line at pixel position y at its top.
    void openAt(int y);
    void close();

    // A page up or down; opens the pane (from the end) or closes it (at the end).
    void pageUp();
    void pageDown();

    enum Direction { Older, Newer };
    enum FindOutcome { Found, NoMoreMatches, NotFound };
    Q_ENUM(FindOutcome)
    // Looks for text, ignoring case, in the whole output as it was received (a long line's
    // continuation paragraphs joined), starting from the current match, or from the newest
    // text if there is none. With `again` (Return, Shift+Return) the search steps past the
    // current match in the given direction and stops at the oldest or newest match
    // (NoMoreMatches, the current match stays). Without it (typing on) the current match may
    // match again, and otherwise the nearest older or else the newest match is taken. A match
    // is selected and shown in the pane, which opens for it. The search runs in slices
    // between the window's events; findDone() gives the outcome.
    void find(const QString &text, Direction direction, bool again);
    // The find bar opened: the copy of the text that find() searches is made meanwhile.
    void prepareFind();
    // The find bar closed: any search stops and its copy is freed.
    void cancelFind();

    // Closes the pane: the console below shows the live end of the output.
    void backToLiveEnd();

    // The plain text a copy of the selection gives: no formats, no escape sequences.
    static QString plainCopy(const QString &selected);

signals:
    void openChanged(bool open);
    void findDone(QReadingPane::FindOutcome outcome);

protected:
    QMimeData *createMimeDataFromSelection() const override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setOpen(bool on);
    void onConsoleAction(int action);
    void onOwnAction(int action);
    void onContentsChange(int position, int removed, int added);
    int topOf(int position) const;
    void rememberTop();
    void restoreTop();
    void scheduleRestore();
    void scrollTo(int y);
    void showMatch(const class QTextCursor &match);
    void onSearchFinished(int position, int length);

    QTextConsole *console;
    bool open = false;
    // The top of the view as a document position and a pixel offset below that position's
    // line, so the view can be put back after the layout above it changed.
    int anchorPosition = 0;
    int anchorOffset = 0;
    bool restoring = false;
    bool restorePending = false;
    ConsoleSearch *search;
    bool searchFromMatch = false; // the running search steps on from a current match
};
