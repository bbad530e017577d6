#pragma once

// The text of the settings files as it stands on disk, beside what QSettings makes of it.
//
// QSettings reads an INI value with escapes of its own: a backslash starts an escape (an
// unknown one vanishes with the character after it), ";" starts a comment, "," splits the
// value into a list, blanks at either end go, and double quotes are taken away. What a player
// writes into the file by hand, a regular expression above all, does not survive that:
// "^(\w+\s?)+$" reads as "^(+?)+$". These functions see the lines as written.

#include <QByteArray>
#include <QMap>
#include <QString>

namespace IniText
{

// A text value as QSettings writes it into an INI file with the "UTF-8" codec: backslash
// escapes for "\", '"' and control characters, "@" doubled at the start (a text holding NUL
// as "@String(...)"), and the whole in double quotes where it holds ";", ",", "=" or begins or
// ends with a blank.
QByteArray escaped(const QString &value);

// Every "key=value" line of the group, by key as QSettings names it (sub-keys separated by
// "/", as written with "\" or "/"), with its value as written: decoded as UTF-8, blanks at
// either end removed, nothing else. A key written twice keeps its last value.
QMap<QString, QString> rawValues(const QByteArray &file, const QString &group);

// The first line (counting from 1) that QSettings cannot read as a line of an INI file and
// drops or changes when it writes the file again: a line that is neither blank, a comment, a
// group header nor "key=value", a group header without its "]", and any line that is not
// valid UTF-8. 0 when there is none.
int damagedLine(const QByteArray &file);

} // namespace IniText
