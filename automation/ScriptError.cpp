/*
 * Splits a Lua error message into place and text, and words the result as one German line for the
 * player.
 */
#include "automation/ScriptError.h"

#include <QRegularExpression>

ScriptError ScriptError::fromMessage(Kind kind, const QString &message, const QString &file, int line)
{
    ScriptError e;
    e.kind = kind;
    e.file = file;
    e.line = line;
    e.text = message;
    static const QRegularExpression place(QStringLiteral("^([^\\n:]+):(\\d+): (.*)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = place.match(message);
    if (m.hasMatch()) {
        e.file = m.captured(1);
        e.line = m.captured(2).toInt();
        e.text = m.captured(3);
    }
    // One line in the console, however long the script's message.
    e.text = e.text.simplified();
    // Measured after the white space is collapsed: 300 characters stay whole, 301 become the first
    // 300 and an ellipsis.
    if (e.text.size() > 300)
        e.text = e.text.left(300) + QStringLiteral("…");
    return e;
}

QString ScriptError::german() const
{
    QString where = file.isEmpty() ? QStringLiteral("einem Skript") : file;
    if (line > 0)
        where += QStringLiteral(", Zeile %1").arg(line);
    switch (kind) {
    case Kind::None:
        return QString();
    case Kind::Budget:
        return QStringLiteral("Skript in %1 abgebrochen: %2").arg(where, text);
    case Kind::Memory:
        return QStringLiteral("Skript in %1 abgebrochen: Speichergrenze erreicht").arg(where);
    case Kind::Error:
        break;
    }
    return QStringLiteral("Skriptfehler in %1: %2").arg(where, text);
}
