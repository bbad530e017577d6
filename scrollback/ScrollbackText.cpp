#include "scrollback/ScrollbackText.h"

#include "scrollback/ScrollbackStore.h"

namespace ScrollbackText
{

Place end(const ScrollbackStore &store)
{
    return Place{store.endLine(), int(store.openLine().text.size())};
}

QString between(const ScrollbackStore &store, Place from, Place to)
{
    const Place last = end(store);
    auto clamp = [&](Place p) {
        if (p.line < store.firstLine())
            return Place{store.firstLine(), 0};
        if (p.line > last.line)
            return last;
        return p;
    };
    from = clamp(from);
    to = clamp(to);
    if (to.line < from.line || (to.line == from.line && to.column <= from.column))
        return QString();
    QString out;
    for (qint64 n = from.line; n <= to.line; ++n) {
        const QString text = store.text(n);
        const int a = n == from.line ? qBound(0, from.column, int(text.size())) : 0;
        const int b = n == to.line ? qBound(a, to.column, int(text.size())) : int(text.size());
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
