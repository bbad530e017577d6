#include "LineAssembler.h"

void LineAssembler::feed(const QString &text, const Sink &completed)
{
    scanner.feed(text);
    AnsiScanner::Token token;
    while (scanner.next(token)) {
        if (token.kind == AnsiScanner::Kind::Text)
            append(token.text, completed);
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
            const qsizetype room = MaxLineLength - partial.size();
            partial += piece.left(room);
            piece = piece.mid(room);
            completed(partial);
            partial.clear();
        }
        partial += piece;
        if (end < 0)
            break;
        completed(partial);
        partial.clear();
        from = end + 1;
    }
}

QString LineAssembler::takePartial()
{
    QString line;
    line.swap(partial);
    return line;
}

void LineAssembler::reset()
{
    scanner.reset();
    partial.clear();
}
