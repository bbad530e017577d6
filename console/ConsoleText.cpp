/*
 * Turns stretches of the document back into received text. joined() walks the paragraphs of a
 * range and decides at each boundary whether a line feed belongs there; lineAt() widens a position
 * to its run of paragraphs and calls joined() on both sides of it.
 */
#include "console/ConsoleText.h"

#include <QTextBlock>
#include <QTextDocument>

QString ConsoleText::joined(const QTextDocument *document, int from, int to)
{
    QString out;
    bool first = true;
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int start = qMax(from, block.position());
        // A block's length counts its paragraph break, so one less stops at the end of its text.
        const int stop = qMin(to, block.position() + block.length() - 1);
        if (!first && block.userState() != ContinuationState)
            out += QLatin1Char('\n');
        // Lines kept together in one paragraph are separated by line separators.
        const int at = out.size();
        out += block.text().midRef(start - block.position(), stop - start);
        for (QChar *c = out.data() + at, *end = out.data() + out.size(); c != end; ++c) {
            if (*c == QChar::LineSeparator)
                *c = QLatin1Char('\n');
        }
        first = false;
    }
    return out;
}

QString ConsoleText::lineAt(const QTextDocument *document, int position)
{
    // The run of paragraphs that one long line may take, then the line inside it.
    QTextBlock first = document->findBlock(position);
    if (!first.isValid())
        return QString();
    QTextBlock last = first;
    while (first.userState() == ContinuationState && first.previous().isValid())
        first = first.previous();
    while (last.next().isValid() && last.next().userState() == ContinuationState)
        last = last.next();
    const int end = last.position() + last.length() - 1;
    // Splitting at the position finds the line even among line separators: "ab", "cd" with the
    // position after "c" gives "c" plus "d".
    const QString before = joined(document, first.position(), position);
    const QString after = joined(document, position, end);
    return before.section(QLatin1Char('\n'), -1) + after.section(QLatin1Char('\n'), 0, 0);
}

int ConsoleText::newestTextEnd(const QTextDocument *document)
{
    int end = document->characterCount() - 1;
    // Paragraph breaks count as space too, so trailing empty lines are passed; a blank document
    // gives 0.
    while (end > 0 && document->characterAt(end - 1).isSpace())
        --end;
    return end;
}
