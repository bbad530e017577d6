#pragma once

// Received text cut into whole lines, without their colour codes.

#include "ansi/AnsiScanner.h"

#include <QString>
#include <QStringView>

#include <functional>

// Takes the decoded game text chunk by chunk and gives each completed line once, in order,
// as plain text: SGR sequences removed (also when one is cut by a chunk boundary), without
// its line feed. The rest of a line that has no line feed yet waits for the next chunk;
// takePartial() hands it out as it is (a prompt that waits for the player's answer), after
// which the line goes on from there.
//
// With keepRaw on, each line also comes as it was received: its colour sequences and its
// line feed included, so that the line can be shown exactly as the stream has it once it has
// been judged. A sequence cut by a chunk boundary belongs to the line it completes in.
//
// A line is cut after MaxLineLength plain characters, so a line without end neither hoards
// memory nor waits forever.
class LineAssembler
{
public:
    static constexpr int MaxLineLength = 4096;

    // raw is empty unless keepRaw is on.
    using Sink = std::function<void(const QString &raw, const QString &plain)>;

    void setKeepRaw(bool on) { keepRaw = on; }
    bool keepsRaw() const { return keepRaw; }

    void feed(const QString &text, const Sink &completed);

    bool hasPartial() const { return !partial.isEmpty() || !partialRaw.isEmpty(); }
    // The unterminated end of the stream; its raw form into raw when asked for.
    QString takePartial(QString *raw = nullptr);

    // The unterminated end of the stream as it stands (what takePartial() would give).
    const QString &partialLine() const { return partial; }

    // A new stream: no held sequence, no partial line.
    void reset();

private:
    void append(QStringView text, const Sink &completed);
    void complete(const Sink &completed);

    AnsiScanner scanner;
    bool keepRaw = false;
    QString partial;
    QString partialRaw;
};
