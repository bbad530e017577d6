/*
 * Turns an INI array into items and back. read() gathers the keys by entry name and sorts the
 * entries by number; write() clears the group and numbers everything afresh, so gaps and odd names
 * do not survive a round trip. The other functions handle flags and build the German texts for
 * problems.
 */
#include "rules/NumberedGroup.h"

#include "rules/Rule.h"

#include <QSettings>

#include <algorithm>

std::vector<NumberedGroup::Item> NumberedGroup::read(const QSettings *settings, const QString &group,
                                                     const QMap<QString, QString> &overrides)
{
    const QString prefix = group + QLatin1Char('/');
    QMap<QString, Entry> entries;
    // Only keys present in the settings are visited, so an override replaces a value but never
    // adds one.
    for (const QString &key : settings->allKeys()) {
        if (!key.startsWith(prefix))
            continue;
        const QString rest = key.mid(prefix.size());
        // "Regeln/1/pattern" leaves "1/pattern" here: entry "1", key "pattern".
        const int slash = rest.indexOf(QLatin1Char('/'));
        if (slash < 0)
            continue; // "size" and the like
        const auto over = overrides.constFind(key);
        entries[rest.left(slash)].insert(rest.mid(slash + 1),
                                         over != overrides.cend() ? QVariant(*over) : settings->value(key));
    }
    std::vector<Item> items;
    // Runs parallel to items; -1 marks an entry without a usable number, a negative one such as
    // "-3" included.
    std::vector<qlonglong> numbers;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        bool ok = false;
        const qlonglong n = it.key().toLongLong(&ok);
        const bool numbered = ok && n >= 0;
        items.push_back({it.key(), numbered, it.value()});
        numbers.push_back(numbered ? n : -1);
    }
    // Numbered entries in their order; anything else after them, by name (the map's order).
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The map sorts names as text, "10" before "2"; this puts 2 before 10. Being stable, it keeps
    // the map's order among equals: "01" before "1", and the unnumbered ones, all -1, by name.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if ((numbers[a] < 0) != (numbers[b] < 0))
            return numbers[a] >= 0;
        return numbers[a] < numbers[b];
    });
    std::vector<Item> sorted;
    sorted.reserve(items.size());
    for (size_t i : order)
        sorted.push_back(std::move(items[i]));
    return sorted;
}

void NumberedGroup::write(QSettings *settings, const QString &group,
                          const QVector<QMap<QString, QString>> &entries, const QVector<Entry> &kept)
{
    // Without this, a shorter list would leave the old entries with higher numbers behind, and
    // read() would find them, as it ignores "size".
    settings->remove(group);
    int n = 0;
    auto prefix = [&] { return group + QLatin1Char('/') + QString::number(n) + QLatin1Char('/'); };
    for (const auto &entry : entries) {
        ++n;
        for (auto it = entry.cbegin(); it != entry.cend(); ++it)
            settings->setValue(prefix() + it.key(), it.value());
    }
    for (const Entry &entry : kept) {
        // Numbering goes on from the entries: two of them and one kept give 1, 2, 3 and size 3.
        ++n;
        for (auto it = entry.cbegin(); it != entry.cend(); ++it)
            settings->setValue(prefix() + it.key(), it.value());
    }
    settings->setValue(group + QLatin1String("/size"), n);
}

QString NumberedGroup::flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

bool NumberedGroup::readFlag(const Entry &entry, const QString &key, bool *out, QString *reason)
{
    if (!entry.contains(key))
        return true; // the default stays
    const QString value = entry.value(key).toString().trimmed();
    if (value == QLatin1String("1") || value == QLatin1String("0")) {
        *out = value == QLatin1String("1");
        return true;
    }
    *reason = QStringLiteral("%1 bei „%2“ ist weder 0 noch 1").arg(Rule::quoted(value), key);
    return false;
}

QString NumberedGroup::notNumbered(const QString &name)
{
    return QStringLiteral("kein gültiger Eintrag (Nummer %1)").arg(Rule::quoted(name));
}

QString NumberedGroup::skipped(const QString &kind, const QString &name, const QString &reason)
{
    return QStringLiteral("<Kelvor> %1 %2 übersprungen: %3").arg(kind, name, reason);
}
