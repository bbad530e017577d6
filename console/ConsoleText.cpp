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
