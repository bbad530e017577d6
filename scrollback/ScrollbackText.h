#pragma once

// Plain text out of the scrollback, for copying and reading back.

#include <QString>

class ScrollbackStore;

namespace ScrollbackText
{

// A place in the scrollback: a line and a column of its text.
struct Place {
    qint64 line = 0;
    int column = 0;
};

// `place` moved inside what the store keeps: a place before its oldest line to that line's
// start, a place past the end of its open line to that end.
Place clamped(const ScrollbackStore &store, Place place);

// The text from `from` up to `to` as it was received: lines ended by "\n", no escape codes.
// Places outside what the store keeps are moved to its oldest line and the end of its open
// line. With `times`, every line whose start lies in the stretch begins with its arrival time,
// "hh:mm:ss " (timeOf and a blank).
QString between(const ScrollbackStore &store, Place from, Place to, bool times = false);

// A line's arrival time as the console shows it, "hh:mm:ss" in local time.
QString timeOf(qint64 msSinceEpoch);

// Every kept line and the open line.
QString all(const ScrollbackStore &store);

// The end of the open line.
Place end(const ScrollbackStore &store);

} // namespace ScrollbackText
