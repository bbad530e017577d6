/*
 * Builds lines in two parallel buffers, plain and raw, that persist between chunks. The scanner
 * splits a chunk into tokens: text goes through append(), which cuts at line feeds, and other
 * tokens reach only the raw buffer. Completed lines go to the sink at once.
 */
#include "session/LineAssembler.h"

void LineAssembler::feed(const QString &text, const Sink &completed)
{
    scanner.feed(text);
    AnsiScanner::Token token;
    while (scanner.next(token)) {
        if (token.kind == AnsiScanner::Kind::Text)
            append(token.text, completed);
        else if (keepRaw)
            partialRaw += token.text;
    }
}

void LineAssembler::append(QStringView text, const Sink &completed)
{
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        const qsizetype stop = end < 0 ? text.size() : end;
        QStringView piece = text.mid(from, stop - from);
        // A line past the bound is given in pieces of the bound.
        while (partial.size() + piece.size() > MaxLineLength) {
            // A line of exactly 4096 characters stays whole; 5000 come out as 4096 and 904. If
            // partial is already full, room is 0 and it goes out unchanged.
            const qsizetype room = MaxLineLength - partial.size();
            partial += piece.left(room);
            if (keepRaw)
                partialRaw += piece.left(room);
            piece = piece.mid(room);
            complete(completed);
        }
        partial += piece;
        if (keepRaw)
            partialRaw += piece;
        if (end < 0)
            break;
        if (keepRaw)
            partialRaw += QLatin1Char('\n');
        complete(completed);
        from = end + 1;
    }
}

void LineAssembler::complete(const Sink &completed)
{
    // The sink gets references to the buffers, cleared once it returns, so it must copy what it
    // keeps.
    completed(partialRaw, partial);
    partial.clear();
    partialRaw.clear();
}

QString LineAssembler::takePartial(QString *raw)
{
    QString line;
    line.swap(partial);
    if (raw) {
        raw->clear();
        raw->swap(partialRaw);
    } else {
        // Dropped even when unasked for, or it would prefix the next line's raw form.
        partialRaw.clear();
    }
    return line;
}

void LineAssembler::reset()
{
    scanner.reset();
    partial.clear();
    partialRaw.clear();
}
