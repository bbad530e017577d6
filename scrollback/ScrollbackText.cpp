/*
 * Turns stretches of the scrollback into plain text. Every request ends up in between(), which
 * first moves both places inside the kept lines with clamped(), then joins the lines one by one,
 * reading them by absolute number from the store.
 */
#include "scrollback/ScrollbackText.h"

#include "scrollback/ScrollbackStore.h"

#include <QDateTime>

namespace ScrollbackText
{

Place end(const ScrollbackStore &store)
{
    return Place{store.endLine(), int(store.openLine().text.size())};
}

QString timeOf(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toString(QStringLiteral("hh:mm:ss"));
}

// Only places outside the kept range are moved. A column that is negative or past the end of an
// earlier line passes through, and between() bounds it against that line's text.
Place clamped(const ScrollbackStore &store, Place place)
{
    const Place last = end(store);
    if (place.line < store.firstLine())
        return Place{store.firstLine(), 0};
    if (place.line > last.line || (place.line == last.line && place.column > last.column))
        return last;
    return place;
}

QString between(const ScrollbackStore &store, Place from, Place to, bool times)
{
    from = clamped(store, from);
    to = clamped(store, to);
    if (to.line < from.line || (to.line == from.line && to.column <= from.column))
        return QString();
    QString out;
    StyledLine line;
    for (qint64 n = from.line; n <= to.line; ++n) {
        QString text;
        qint64 time = 0;
        // The arrival time needs the whole line decoded; without times the cheaper text-only read
        // is enough.
        if (times) {
            store.readLine(n, line);
            text = line.text;
            time = line.time;
        } else {
            text = store.text(n);
        }
        const int a = n == from.line ? qBound(0, from.column, int(text.size())) : 0;
        const int b = n == to.line ? qBound(a, to.column, int(text.size())) : int(text.size());
        // A line's time stands in front of it where the stretch holds its start.
        if (times && a == 0 && (a < b || n < to.line))
            out += timeOf(time) + QLatin1Char(' ');
        out.append(text.constData() + a, b - a);
        if (n < to.line)
            out += QLatin1Char('\n');
    }
    return out;
}

QString all(const ScrollbackStore &store)
{
    return between(store, Place{store.firstLine(), 0}, end(store));
}

} // namespace ScrollbackText
