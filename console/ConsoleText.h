#pragma once

#include <QString>

#include <vector>

class QTextDocument;

// The console's text as it was received: the paragraphs that continue a long line (block
// user state ContinuationState) joined to the paragraph before them, every other paragraph
// break a line feed.
//
// Two uses: copying a selection (joined()), and searching the whole output (Snapshot), where
// a word cut by a continuation break must still be found.
class ConsoleText
{
public:
    // Block user state of a paragraph that continues the line of the paragraph before it.
    static constexpr int ContinuationState = 0x4b43;

    // The characters from document position `from` up to `to`, joined as received.
    static QString joined(const QTextDocument *document, int from, int to);

    // The whole document's characters with the continuation breaks taken out, and the way back
    // from a position in that text to a position in the document. Other paragraph breaks stay
    // as U+2029, so nothing searched for across a real line end can match. Taken in one pass
    // over the document's piece table; the text is the document's own copy, not a layout.
    class Snapshot
    {
    public:
        Snapshot() = default;
        explicit Snapshot(const QTextDocument *document);

        const QString &text() const { return joinedText; }
        // Document position of the character at `index` of text(); one past the end maps to
        // one past the last character.
        int documentPosition(int index) const;
        // Index in text() of the character at document position `position` (a continuation
        // break maps to the first character after it).
        int textIndex(int position) const;

    private:
        QString joinedText;
        // For each removed break, in order: its index in the joined text (where the character
        // after it landed).
        std::vector<int> cutAt;
    };
};
