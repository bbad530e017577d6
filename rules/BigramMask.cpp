#include "rules/BigramMask.h"

namespace
{

inline char16_t fold(char16_t u)
{
    if (u < 128)
        return (u >= 'A' && u <= 'Z') ? char16_t(u + 32) : u;
    return char16_t(QChar::toCaseFolded(uint(u)));
}

inline unsigned hash(char16_t a, char16_t b)
{
    return ((uint32_t(a) * 2654435761u) ^ (uint32_t(b) * 40503u)) >> 24;
}

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// Escapes of one letter that stand for no literal character and take no argument.
bool simpleClassEscape(QChar c)
{
    return QStringView(u"dDwWsShHvVRXbBAzZGKnrtfea").contains(c);
}

// Whether the group opening at `i` sets extended mode, in which white space and '#' (with a
// comment to the end of the line) mean something else.
bool setsExtended(const QString &re, int i)
{
    const int n = re.size();
    if (i + 1 >= n || re.at(i + 1) != QLatin1Char('?'))
        return false;
    for (int j = i + 2; j < n && re.at(j) != QLatin1Char(')') && re.at(j) != QLatin1Char(':'); ++j) {
        if (re.at(j) == QLatin1Char('x'))
            return true;
        if (!QStringView(u"imsnUJ-^").contains(re.at(j)))
            return false;
    }
    return false;
}

// Skips a character class starting at `i` ('['); returns the index of its closing ']', or -1.
int skipClass(const QString &re, int i)
{
    const int n = re.size();
    int j = i + 1;
    if (j < n && re.at(j) == QLatin1Char('^'))
        ++j;
    if (j < n && re.at(j) == QLatin1Char(']'))
        ++j;
    while (j < n && re.at(j) != QLatin1Char(']')) {
        if (re.at(j) == QLatin1Char('\\')) {
            if (j + 1 < n && re.at(j + 1) == QLatin1Char('Q'))
                return -1;
            j += 2;
        } else if (re.at(j) == QLatin1Char('[') && j + 1 < n && re.at(j + 1) == QLatin1Char(':')) {
            const int end = re.indexOf(QLatin1String(":]"), j + 2);
            if (end < 0)
                return -1;
            j = end + 2;
        } else {
            ++j;
        }
    }
    return j < n ? j : -1;
}

// Skips a group starting at `i` ('('); returns the index of its closing ')', or -1 for
// anything that changes how the rest is read (extended mode, quoting, verbs).
int skipGroup(const QString &re, int i)
{
    const int n = re.size();
    if (i + 1 < n && re.at(i + 1) == QLatin1Char('*'))
        return -1; // a verb such as (*ACCEPT) can end a match early
    int depth = 0;
    for (int j = i; j < n; ++j) {
        const QChar c = re.at(j);
        if (c == QLatin1Char('\\')) {
            if (j + 1 < n && re.at(j + 1) == QLatin1Char('Q'))
                return -1;
            ++j;
        } else if (c == QLatin1Char('[')) {
            j = skipClass(re, j);
            if (j < 0)
                return -1;
        } else if (c == QLatin1Char('(')) {
            if (j + 1 < n && re.at(j + 1) == QLatin1Char('*'))
                return -1;
            if (setsExtended(re, j))
                return -1;
            if (j + 2 < n && re.at(j + 1) == QLatin1Char('?') && re.at(j + 2) == QLatin1Char('#')) {
                // A comment ends at the first ')', whatever it holds.
                j = re.indexOf(QLatin1Char(')'), j);
                if (j < 0)
                    return -1;
                if (depth == 0)
                    return j;
                continue;
            }
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (--depth == 0)
                return j;
        }
    }
    return -1;
}

// A counted quantifier at `i` ('{'): its minimum and the index of its '}'; false when the
// brace is a literal character.
bool countedQuantifier(const QString &re, int i, int *minimum, int *end)
{
    const int n = re.size();
    int j = i + 1;
    int digits = 0, value = 0;
    while (j < n && re.at(j).isDigit() && re.at(j).unicode() < 128) {
        value = std::min(value * 10 + (re.at(j).unicode() - '0'), 100000);
        ++digits;
        ++j;
    }
    if (digits == 0)
        return false;
    if (j < n && re.at(j) == QLatin1Char(',')) {
        ++j;
        while (j < n && re.at(j).isDigit() && re.at(j).unicode() < 128)
            ++j;
    }
    if (j >= n || re.at(j) != QLatin1Char('}'))
        return false;
    *minimum = value;
    *end = j;
    return true;
}

} // namespace

void BigramMask::addText(QStringView text, bool skipSurrogates)
{
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char16_t a = text.at(i - 1).unicode(), b = text.at(i).unicode();
        // A character beyond 16 bits may match another case of it whose code units differ.
        if (skipSurrogates && (QChar::isSurrogate(a) || QChar::isSurrogate(b)))
            continue;
        const unsigned h = hash(fold(a), fold(b));
        bits[h >> 6] |= std::uint64_t(1) << (h & 63);
    }
}

BigramMask BigramMask::ofLine(QStringView line)
{
    BigramMask m;
    if (line.size() < 2)
        return m;
    const QChar *p = line.begin();
    const QChar *const e = line.end();
    char16_t prev = fold(p->unicode());
    for (++p; p != e; ++p) {
        const char16_t cur = fold(p->unicode());
        const unsigned h = hash(prev, cur);
        m.bits[h >> 6] |= std::uint64_t(1) << (h & 63);
        prev = cur;
    }
    return m;
}

BigramMask BigramMask::required(const QString &pattern, bool regex)
{
    BigramMask m;
    if (!regex) {
        m.addText(pattern, true);
        return m;
    }
    for (const QString &run : requiredRuns(pattern))
        m.addText(run, true);
    return m;
}

QStringList BigramMask::requiredRuns(const QString &re)
{
    QStringList runs;
    QString cur;
    bool lastLiteral = false; // the last thing read was a character appended to cur
    auto endRun = [&] {
        if (cur.size() >= 2)
            runs << cur;
        cur.clear();
        lastLiteral = false;
    };
    auto literal = [&](QChar c) {
        cur += c;
        lastLiteral = true;
    };
    // The character before a quantifier that allows none of it is not required.
    auto optional = [&] {
        if (lastLiteral)
            cur.chop(1);
        endRun();
    };

    const int n = re.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = re.at(i);
        if (c.isSurrogate()) {
            endRun();
            continue;
        }
        switch (c.unicode()) {
        case '\\': {
            if (i + 1 >= n)
                return {};
            const QChar e = re.at(i + 1);
            ++i;
            if (!isAsciiAlnum(e)) {
                if (e.isSurrogate())
                    endRun();
                else
                    literal(e);
            } else if (simpleClassEscape(e) &&
                       !(e == QLatin1Char('N') && i + 1 < n && re.at(i + 1) == QLatin1Char('{'))) {
                endRun();
            } else {
                return {}; // escapes with arguments, back references, quoting: not read here
            }
            break;
        }
        case '[':
            endRun();
            i = skipClass(re, i);
            if (i < 0)
                return {};
            break;
        case '(':
            endRun();
            i = skipGroup(re, i);
            if (i < 0)
                return {};
            break;
        case '|':
            return {}; // either side may match alone
        case ')':
            return {}; // unbalanced: the pattern does not compile anyway
        case '.':
        case '^':
        case '$':
            endRun();
            break;
        case '*':
        case '?':
            optional();
            if (i + 1 < n && (re.at(i + 1) == QLatin1Char('?') || re.at(i + 1) == QLatin1Char('+')))
                ++i;
            break;
        case '+':
            // At least once: the run goes on (its pairs still appear in every match), but
            // what follows a repeated group or class is not next to the run.
            if (!lastLiteral)
                endRun();
            if (i + 1 < n && (re.at(i + 1) == QLatin1Char('?') || re.at(i + 1) == QLatin1Char('+')))
                ++i;
            break;
        case '{': {
            int minimum = 0, end = 0;
            if (!countedQuantifier(re, i, &minimum, &end)) {
                literal(c);
                break;
            }
            if (minimum == 0)
                optional();
            else if (!lastLiteral)
                endRun();
            i = end;
            if (i + 1 < n && (re.at(i + 1) == QLatin1Char('?') || re.at(i + 1) == QLatin1Char('+')))
                ++i;
            break;
        }
        default:
            literal(c);
        }
    }
    endRun();
    return runs;
}
