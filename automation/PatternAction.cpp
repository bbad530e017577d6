/*
 * Turns the pattern of a trigger or an alias into the regular expression to match with, and names
 * the reason when a pattern cannot be used.
 */
#include "automation/PatternAction.h"

#include "automation/CapturePattern.h"
#include "rules/CompiledPattern.h"
#include "rules/Rule.h"

QString PatternAction::source(Kind kind) const
{
    if (regex)
        return pattern;
    const QString literal = CompiledPattern::escaped(pattern);
    if (kind == Kind::Trigger)
        return literal;
    // With the plain text "gt", "gt hello" matches with "hello" as $1, while "gtx" does not match.
    return QStringLiteral("^") + literal + QStringLiteral("(?:\\s+(.*))?$");
}

QString PatternAction::problem() const
{
    if (pattern.isEmpty())
        return QStringLiteral("kein Muster");
    if (regex) {
        const CapturePattern compiled(pattern, caseSensitive);
        if (!compiled.isValid())
            return QStringLiteral("ungültiger regulärer Ausdruck %1 (Fehler an Stelle %2)")
                .arg(Rule::quoted(pattern))
                .arg(compiled.errorOffset() + 1);
    }
    return QString();
}
