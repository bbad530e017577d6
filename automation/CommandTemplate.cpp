/*
 * Splits an action's text into commands and fills in the captures, keeping each result on one
 * line.
 */
#include "automation/CommandTemplate.h"

QString CommandTemplate::oneLine(const QString &text)
{
    QString out = text;
    // The two separators are not in the control category, so they are named apart.
    for (QChar &c : out)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return out;
}

QStringList CommandTemplate::expand(const QString &commands, const QStringList &captures)
{
    QStringList out;
    // Splitting comes before filling in: "teile $1;$$5" with "mira" as the first group gives
    // "teile mira" and "$5".
    const QStringList pieces = commands.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    out.reserve(pieces.size());
    for (const QString &piece : pieces) {
        QString cmd;
        cmd.reserve(piece.size());
        for (int i = 0; i < piece.size(); ++i) {
            const QChar c = piece.at(i);
            // A "$" at the end of a piece stays as it is.
            if (c != QLatin1Char('$') || i + 1 >= piece.size()) {
                cmd += c;
                continue;
            }
            const QChar next = piece.at(i + 1);
            if (next == QLatin1Char('$')) {
                cmd += QLatin1Char('$');
                ++i;
            } else if (next >= QLatin1Char('0') && next <= QLatin1Char('9')) {
                const int n = next.unicode() - '0';
                if (n < captures.size())
                    cmd += oneLine(captures.at(n));
                // Skips the digit; a number without a capture adds nothing.
                ++i;
            } else {
                cmd += c;
            }
        }
        // The player's own text may hold control characters too (pasted into the dialog);
        // one piece is one command all the same.
        out << oneLine(cmd);
    }
    return out;
}
