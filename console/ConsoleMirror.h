#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

class QTextDocument;

// A copy of the console's text kept for searching while the find bar is open: case-folded
// (so a search ignores case at the speed of an exact one) and joined as received (the
// continuation breaks of long lines taken out, every other paragraph break kept as U+2029,
// so nothing matches across a real line end).
//
// Copying a whole long document at once would hold up the window, so the copy is built in
// slices of paragraphs between the window's events once start() is called, and then kept up
// to date with every change of the document: text added at the end is appended, old lines
// dropped at the start move the positions. Any other change builds it anew. stop() frees it.
class ConsoleMirror : public QObject
{
    Q_OBJECT

public:
    explicit ConsoleMirror(QTextDocument *document, QObject *parent = nullptr);

    void start();
    void stop();
    bool isReady() const { return state == State::Ready; }

    // The folded text; its indices stay valid while it only grows at the end.
    const QString &text() const { return folded; }

    // Document position of the character at `index` of text() (an index past the end maps
    // past the document's end; one of dropped text maps before 0).
    int documentPosition(int index) const;
    // Index in text() of the character at document position `position`.
    int textIndex(int position) const;

    // Case folding one character at a time, so folded text keeps its length.
    static QString fold(QStringView text);

    // At most this many paragraphs are copied per turn of the event loop (0: a few ms worth).
    void setTurnLimit(int paragraphs) { turnLimit = paragraphs; }

signals:
    // The copy is complete up to the document's end.
    void ready();
    // The copy was made anew or lost its oldest part: indices taken before are void.
    void reset();

private:
    enum class State { Off, Building, Ready };

    void buildStep();
    void onContentsChange(int position, int removed, int added);
    // Copies document positions [from, to) to the end of the copy, at most `limit` paragraphs
    // (0: all); returns the position it got to.
    int copyRange(int from, int to, int limit);
    void rebuild();

    QTextDocument *document;
    State state = State::Off;
    QString folded;
    // For each continuation break taken out, in order: the index where the text after it
    // begins in the copy.
    std::vector<int> cutAt;
    // Characters dropped at the start of the document since index 0 of the copy.
    int dropped = 0;
    // The document position up to which the copy reaches.
    int copiedTo = 0;
    int turnLimit = 0;
    QTimer slices;
};
