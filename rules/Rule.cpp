/*
 * Decides whether a rule can be used and prepares texts for one-line German messages. problem()
 * returns the first fault it meets, compiling a regular expression only after the cheaper checks
 * have passed, and quotes the pattern through quoted().
 */
#include "rules/Rule.h"

#include "rules/CompiledPattern.h"

namespace
{

bool colourValid(int colour)
{
    return colour == Rule::NoColour || (colour >= 0 && colour < Rule::ColourCount);
}

} // namespace

QString Rule::problem() const
{
    if (pattern.isEmpty())
        return QStringLiteral("kein Muster");
    if (!colourValid(foreground))
        return QStringLiteral("Vordergrundfarbe %1 gibt es nicht (0 bis 15)").arg(foreground);
    if (!colourValid(background))
        return QStringLiteral("Hintergrundfarbe %1 gibt es nicht (0 bis 15)").arg(background);
    if (regex) {
        const CompiledPattern compiled(pattern, caseSensitive);
        // The offset counts from 0, the message from 1: offset 3 is reported as place 4.
        if (!compiled.isValid())
            return QStringLiteral("ungültiger regulärer Ausdruck %1 (Fehler an Stelle %2)")
                .arg(quoted(pattern))
                .arg(compiled.errorOffset() + 1);
    }
    return QString();
}

QString Rule::quoted(const QString &text)
{
    constexpr int Longest = 40;
    QString shown = text.left(Longest);
    for (QChar &c : shown)
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    // Measured on the uncut text: 40 code units stay whole, 41 lose the last and gain the
    // ellipsis.
    if (text.size() > Longest)
        shown += QStringLiteral("…");
    return QStringLiteral("„%1“").arg(shown);
}

// A new field must be compared here too, or rules differing only in it count as equal.
bool Rule::operator==(const Rule &o) const
{
    return pattern == o.pattern && regex == o.regex && caseSensitive == o.caseSensitive &&
           enabled == o.enabled && scope == o.scope && foreground == o.foreground &&
           background == o.background && gag == o.gag && alert == o.alert && bell == o.bell &&
           commands == o.commands && speech == o.speech;
}
