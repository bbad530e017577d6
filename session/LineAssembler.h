#pragma once

// Received text cut into whole lines, without their colour codes.

#include "AnsiScanner.h"

#include <QString>
#include <QStringView>

#include <functional>

// Takes the decoded game text chunk by chunk and gives each completed line once, in order,
// as plain text: SGR sequences removed (also when one is cut by a chunk boundary), without
// its line feed. The rest of a line that has no line feed yet waits for the next chunk;
// takePartial() hands it out as it is (a prompt that waits for the player's answer), after
// which the line goes on from there.
//
// A line is cut after MaxLineLength characters, so a line without end neither hoards memory
// nor waits forever.
class LineAssembler
{
public:
    static constexpr int MaxLineLength = 4096;

    using Sink = std::function<void(const QString &line)>;

    void feed(const QString &text, const Sink &completed);

    bool hasPartial() const { return !partial.isEmpty(); }
    QString takePartial();

    // The unterminated end of the stream as it stands (what takePartial() would give).
    const QString &partialLine() const { return partial; }

    // A new stream: no held sequence, no partial line.
    void reset();

private:
    void append(QStringView text, const Sink &completed);

    AnsiScanner scanner;
    QString partial;
};
