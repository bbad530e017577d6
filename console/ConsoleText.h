#pragma once

#include <QString>

class QTextDocument;

// The console's text as it was received: the paragraphs that continue a long line (block
// user state ContinuationState) joined to the paragraph before them, every other paragraph
// break and every line separator (lines kept together in one paragraph) a line feed.
//
// Used for copying a selection and for the stream text of the console; the search keeps a
// copy joined the same way (ConsoleMirror).
class ConsoleText
{
public:
    // Block user state of a paragraph that continues the line of the paragraph before it.
    static constexpr int ContinuationState = 0x4b43;

    // The characters from document position `from` up to `to`, joined as received.
    static QString joined(const QTextDocument *document, int from, int to);

    // The received line that holds document position `position` (a long line whole).
    static QString lineAt(const QTextDocument *document, int position);

    // Document position just past the newest character that is not blank (the output usually
    // ends with a line end, so the end of the document is an empty line).
    static int newestTextEnd(const QTextDocument *document);
};
