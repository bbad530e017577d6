#include "ConsoleText.h"

#include <QTextBlock>
#include <QTextDocument>

QString ConsoleText::joined(const QTextDocument *document, int from, int to)
{
    QString out;
    bool first = true;
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int start = qMax(from, block.position());
        const int stop = qMin(to, block.position() + block.length() - 1);
        if (!first && block.userState() != ContinuationState)
            out += QLatin1Char('\n');
        out += block.text().midRef(start - block.position(), stop - start);
        first = false;
    }
    return out;
}
