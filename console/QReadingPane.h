#pragma once

#include "console/LineRenderer.h"
#include "scrollback/ScrollbackFind.h"

#include <QTextBrowser>

class QMimeData;
class QScrollBar;
class QTextConsole;
class ScrollbackStore;

// A view over the scrollback for reading back while the game goes on.
//
// The pane shows a window of the stored lines around the line the player reads (in a document
// of its own, each line a paragraph as in the console), and its scroll bar spans every stored
// line of the evening. It opens when the player scrolls the console up (the scroll is taken
// over by the pane and the console stays at the bottom), keeps its top line where the player
// put it while text arrives or the oldest lines are let go, and closes when it is scrolled to
// the end. Unlike the console it lets the mouse select text and copies it as plain text;
// Select All and copy reach every stored line.
//
// Find (Ctrl+F) searches the store (ScrollbackFind, shared with the find bar and speech); a
// match opens the pane at its line with the match selected.
class QReadingPane : public QTextBrowser
{
    Q_OBJECT

public:
    explicit QReadingPane(QTextConsole *console, QWidget *parent = nullptr);
    ~QReadingPane() override;

    bool isOpen() const { return m_open; }

    // Opens the pane with stored line `line` at its top.
    void openAtLine(qint64 line);
    // Opens the pane at the line the console shows at pixel position y of its document.
    void openAt(int y);
    void close();

    // A page up or down; opens the pane (from the end) or closes it (at the end).
    void pageUp();
    void pageDown();

    // The first stored line the pane shows; the scroll bar over the whole scrollback.
    qint64 topLine() const { return m_top; }
    QScrollBar *scrollbackBar() const { return m_bar; }
    // Stored lines a page of the pane shows.
    int pageLines() const;

    // The stored line a position of the pane's document shows, and where in it.
    bool placeOf(int position, qint64 *line, int *column) const;
    // The document position of a place in a stored line, after bringing the line into the
    // pane's window.
    int positionOf(qint64 line, int column);
    // Shows the stored line in the middle of the pane (opening it) with [start, start +
    // length) of its text selected.
    void showPlace(qint64 line, int start, int length);

    enum Direction { Older, Newer };
    enum FindOutcome { Found, NoMoreMatches, NotFound };
    Q_ENUM(FindOutcome)
    // Looks for text, ignoring case, in every stored line (ScrollbackFind). A match is
    // selected and shown in the pane, which opens for it; findDone() gives the outcome.
    void find(const QString &text, Direction direction, bool again);
    // The find bar opened (nothing needs preparing any more: the store is searched as it is).
    void prepareFind();
    // The find bar closed: any search stops.
    void cancelFind();
    ScrollbackFind *finder() const { return m_finder; }

    // Closes the pane: the console below shows the live end of the output.
    void backToLiveEnd();

    // Selects every stored line (Select All).
    void selectEverything();

    // Readable colours (LineRenderer::setColourMap), or none; the pane is laid out again in them.
    void setColourMap(std::function<quint32(quint32)> map);
    // Copies begin every line whose start they hold with its arrival time (the times are shown).
    void setCopyTimes(bool on) { m_copyTimes = on; }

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
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setOpen(bool on);
    void onConsoleAction(int action);
    void onBarAction(int action);
    void onInnerScroll(int value);
    void onStoreChanged();
    void onFound(ScrollbackFind::Outcome outcome, const ScrollbackMatch &match);
    // Puts stored line `line` at the top, `offset` pixels scrolled into it.
    void showTop(qint64 line, int offset);
    // Fills the document with the lines around `line`.
    void window(qint64 line);
    int blockTop(qint64 line) const;
    void scrollPixels(int dy);
    void updateBar();
    qint64 lastTop() const;
    qint64 totalLines() const;
    int rowHeight() const;

    QTextConsole *m_console;
    ScrollbackStore *m_store;
    LineRenderer m_renderer;
    QScrollBar *m_bar;
    ScrollbackFind *m_finder;
    bool m_open = false;
    qint64 m_top = 0;      // the stored line at the top
    int m_offset = 0;      // pixels of it scrolled out at the top (a wrapped line)
    bool m_moving = false; // the pane is placing its view itself
    bool m_allSelected = false;
    bool m_copyTimes = false;
};
