/*
 * Works on the raw bytes of an INI file rather than on what QSettings decodes. One function
 * rebuilds the text QSettings would write for a value, another returns a group's values as they
 * stand; Extras compares the two to tell a hand-written pattern from a saved one. The third looks
 * for the first line that a rewrite would lose. Both readers split at newlines, trim each line and
 * share header(). Nothing is kept between calls.
 */
#include "config/IniText.h"

#include <QList>
#include <QTextCodec>

namespace IniText
{

QByteArray escaped(const QString &value)
{
    QString text = value;
    // A text holding NUL is written as a typed variant, one that begins with "@" with the "@"
    // doubled.
    if (text.contains(QChar(0)))
        text = QStringLiteral("@String(") + text + QLatin1Char(')');
    else if (text.startsWith(QLatin1Char('@')))
        text.prepend(QLatin1Char('@'));

    QByteArray out;
    bool needsQuotes = false;
    // After a "\x" escape a following hexadecimal digit would be read as part of it, so it is
    // escaped too.
    bool afterHex = false;
    for (const QChar qc : qAsConst(text)) {
        const ushort c = qc.unicode();
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        const bool hexDigit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        // afterHex stays true across a run of digits: U+0001 followed by "ab" becomes
        // "\x1\x61\x62", while U+0001 followed by "g" is just "\x1g".
        if (afterHex && hexDigit) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        afterHex = false;
        switch (c) {
        case 0:
            out += "\\0";
            afterHex = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            if (c <= 0x1f) {
                out += "\\x" + QByteArray::number(c, 16);
                afterHex = true;
            } else {
                out += QString(qc).toUtf8();
            }
        }
    }
    // Tabs and line breaks are already escaped here, so only real blanks at the ends count. The
    // quotes come last and so are not escaped themselves: a,b becomes "a,b".
    if (needsQuotes || out.startsWith(' ') || out.endsWith(' ')) {
        out.prepend('"');
        out.append('"');
    }
    return out;
}

namespace
{

// A group header's name, or nothing for a line that is none.
bool header(const QByteArray &line, QByteArray *name)
{
    // Expects a trimmed line, since a trailing "\r" would hide the "]". The name is left untouched
    // on failure.
    if (!line.startsWith('[') || !line.endsWith(']'))
        return false;
    *name = line.mid(1, line.size() - 2);
    return true;
}

} // namespace

QMap<QString, QString> rawValues(const QByteArray &file, const QString &group)
{
    QMap<QString, QString> values;
    const QByteArray wanted = group.toUtf8();
    bool inside = false;
    for (const QByteArray &raw : file.split('\n')) {
        const QByteArray line = raw.trimmed();
        QByteArray name;
        if (header(line, &name)) {
            // Set anew at each header, so a group that appears twice contributes both its parts,
            // and lines before the first header belong to none.
            inside = name == wanted;
            continue;
        }
        if (!inside || line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        const int equals = line.indexOf('=');
        // Skips a line without "=" (-1) and one with an empty key (0). The first "=" splits, so
        // "1\pattern=a=b" gives key "1/pattern" and value "a=b".
        if (equals <= 0)
            continue;
        QString key = QString::fromUtf8(line.left(equals).trimmed());
        key.replace(QLatin1Char('\\'), QLatin1Char('/'));
        values.insert(key, QString::fromUtf8(line.mid(equals + 1).trimmed()));
    }
    return values;
}

int damagedLine(const QByteArray &file)
{
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    const QList<QByteArray> lines = file.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // A fresh state for each line keeps a sequence cut off at a line's end from spilling into
        // the next; it shows up in remainingChars. The check precedes the comment test, so bad
        // bytes in a comment count too.
        QTextCodec::ConverterState state;
        utf8->toUnicode(lines.at(i).constData(), lines.at(i).size(), &state);
        if (state.invalidChars > 0 || state.remainingChars > 0)
            return i + 1;
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        QByteArray name;
        // A line starting with "[" is judged as a header alone: "[a=b" is damaged despite its "=".
        if (line.startsWith('[') ? !header(line, &name) : !line.contains('='))
            return i + 1;
    }
    return 0;
}

} // namespace IniText
