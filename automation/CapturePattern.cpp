/*
 * Runs a compiled expression over a line and copies the text of its groups into a list.
 */
#include "automation/CapturePattern.h"

CapturePattern::CapturePattern(const QString &regex, bool caseSensitive)
    : m_code(regex, caseSensitive, RegexCode::Groups::All, MatchLimit)
{
}

CapturePattern::Result CapturePattern::find(QStringView subject) const
{
    return m_code.match(subject, 0);
}

CapturePattern::Result CapturePattern::capture(QStringView subject, QStringList *captures) const
{
    const Result r = find(subject);
    // Cleared before the check, so a failed search leaves no captures of an earlier line.
    captures->clear();
    if (r != Result::Match)
        return r;
    const int groups = m_code.groupCount();
    // Group 0 is the whole match, so two groups give three entries.
    for (int i = 0; i <= groups; ++i) {
        int s = 0, e = 0;
        // An unset group, or a \K that put the start behind the end, covers nothing.
        if (!m_code.span(i, &s, &e) || e < s)
            captures->append(QString());
        else
            captures->append(subject.mid(s, e - s).toString());
    }
    return r;
}
