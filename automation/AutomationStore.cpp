#include "automation/AutomationStore.h"

#include "config/Extras.h"
#include "rules/Rule.h"

#include <QSettings>

#include <algorithm>
#include <cmath>

namespace
{

const QString Pattern = QStringLiteral("pattern");
const QString Regex = QStringLiteral("regex");
const QString Case = QStringLiteral("case");
const QString Enabled = QStringLiteral("enabled");
const QString Commands = QStringLiteral("commands");
const QString Seconds = QStringLiteral("seconds");
const QString Repeat = QStringLiteral("repeat");
const QString Size = QStringLiteral("size");

QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

bool readFlag(const AutomationStore::Entry &entry, const QString &key, bool *out, QString *reason)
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

} // namespace

AutomationStore::AutomationStore(QSettings *settings) : m_settings(settings) {}

QMap<QString, QString> AutomationStore::toEntry(const PatternAction &alias)
{
    return {
        {Pattern, alias.pattern},
        {Regex, flagText(alias.regex)},
        {Case, flagText(alias.caseSensitive)},
        {Enabled, flagText(alias.enabled)},
        {Commands, alias.commands},
    };
}

QMap<QString, QString> AutomationStore::toEntry(const TimerAction &timer)
{
    return {
        {Seconds, QString::number(timer.seconds, 'g', 10)},
        {Repeat, flagText(timer.repeat)},
        {Enabled, flagText(timer.enabled)},
        {Commands, timer.commands},
    };
}

bool AutomationStore::fromEntry(const Entry &entry, PatternAction *alias, QString *reason)
{
    PatternAction a;
    a.pattern = entry.value(Pattern).toString();
    a.commands = entry.value(Commands).toString();
    if (!readFlag(entry, Regex, &a.regex, reason) || !readFlag(entry, Case, &a.caseSensitive, reason) ||
        !readFlag(entry, Enabled, &a.enabled, reason))
        return false;
    *reason = a.problem();
    *alias = a;
    return true;
}

bool AutomationStore::fromEntry(const Entry &entry, TimerAction *timer, QString *reason)
{
    TimerAction t;
    t.commands = entry.value(Commands).toString();
    if (!readFlag(entry, Repeat, &t.repeat, reason) || !readFlag(entry, Enabled, &t.enabled, reason))
        return false;
    const QString seconds = entry.value(Seconds).toString().trimmed();
    bool ok = false;
    t.seconds = seconds.toDouble(&ok);
    if (!ok || !std::isfinite(t.seconds)) {
        *reason = QStringLiteral("Zeit %1 ist keine Zahl").arg(Rule::quoted(seconds));
        return false;
    }
    *reason = t.problem();
    *timer = t;
    return true;
}

std::vector<AutomationStore::Numbered> AutomationStore::readGroup(const QString &group) const
{
    // Entries are read by their numbers, not up to "size", so one missing in the middle
    // costs nothing but itself.
    const QString prefix = group + QLatin1Char('/');
    QMap<QString, Entry> entries;
    for (const QString &key : m_settings->allKeys()) {
        if (!key.startsWith(prefix))
            continue;
        const QString rest = key.mid(prefix.size());
        const int slash = rest.indexOf(QLatin1Char('/'));
        if (slash < 0)
            continue;
        entries[rest.left(slash)].insert(rest.mid(slash + 1), m_settings->value(key));
    }
    std::vector<Numbered> out;
    std::vector<qlonglong> numbers;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        bool ok = false;
        const qlonglong n = it.key().toLongLong(&ok);
        out.push_back({it.key(), ok && n >= 0, it.value()});
        numbers.push_back(ok && n >= 0 ? n : -1);
    }
    // Numbered entries in their order; anything else after them, by name.
    std::vector<size_t> order(out.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if ((numbers[a] < 0) != (numbers[b] < 0))
            return numbers[a] >= 0;
        return numbers[a] < numbers[b];
    });
    std::vector<Numbered> sorted;
    for (size_t i : order)
        sorted.push_back(out[i]);
    return sorted;
}

QVector<PatternAction> AutomationStore::loadAliases()
{
    m_problems.clear();
    m_keptAliases.clear();
    QVector<PatternAction> aliases;
    for (const Numbered &n : readGroup(QString::fromLatin1(GroupAliases))) {
        PatternAction a;
        QString reason;
        if (!n.numbered)
            reason = QStringLiteral("kein gültiger Eintrag (Nummer %1)").arg(Rule::quoted(n.name));
        if (n.numbered && fromEntry(n.entry, &a, &reason))
            aliases.append(a);
        else
            m_keptAliases.append(n.entry);
        if (!reason.isEmpty())
            m_problems.append(QStringLiteral("<Kelvor> Alias %1 übersprungen: %2").arg(n.name, reason));
    }
    return aliases;
}

QVector<TimerAction> AutomationStore::loadTimers()
{
    m_problems.clear();
    m_keptTimers.clear();
    QVector<TimerAction> timers;
    for (const Numbered &n : readGroup(QString::fromLatin1(GroupTimers))) {
        TimerAction t;
        QString reason;
        if (!n.numbered)
            reason = QStringLiteral("kein gültiger Eintrag (Nummer %1)").arg(Rule::quoted(n.name));
        if (n.numbered && fromEntry(n.entry, &t, &reason))
            timers.append(t);
        else
            m_keptTimers.append(n.entry);
        if (!reason.isEmpty())
            m_problems.append(QStringLiteral("<Kelvor> Timer %1 übersprungen: %2").arg(n.name, reason));
    }
    return timers;
}

bool AutomationStore::saveAliases(const QVector<PatternAction> &aliases)
{
    QVector<QMap<QString, QString>> entries;
    for (const PatternAction &a : aliases)
        entries.append(toEntry(a));
    return writeGroup(QString::fromLatin1(GroupAliases), entries, m_keptAliases);
}

bool AutomationStore::saveTimers(const QVector<TimerAction> &timers)
{
    QVector<QMap<QString, QString>> entries;
    for (const TimerAction &t : timers)
        entries.append(toEntry(t));
    return writeGroup(QString::fromLatin1(GroupTimers), entries, m_keptTimers);
}

bool AutomationStore::writeGroup(const QString &group, const QVector<QMap<QString, QString>> &entries,
                                 const QVector<Entry> &kept)
{
    // Owner-only like the rest of the file; a path that must not be written is left alone.
    if (!Config::protectPath(m_settings->fileName(), true,
                             {QString::fromLatin1(Extras::GroupView), QString::fromLatin1(Extras::GroupRules),
                              QString::fromLatin1(Extras::GroupSpeech), QString::fromLatin1(GroupAliases),
                              QString::fromLatin1(GroupTimers)}))
        return false;
    m_settings->remove(group);
    int n = 0;
    auto prefix = [&] { return group + QLatin1Char('/') + QString::number(n) + QLatin1Char('/'); };
    for (const auto &entry : entries) {
        ++n;
        for (auto it = entry.cbegin(); it != entry.cend(); ++it)
            m_settings->setValue(prefix() + it.key(), it.value());
    }
    for (const Entry &entry : kept) {
        ++n;
        for (auto it = entry.cbegin(); it != entry.cend(); ++it)
            m_settings->setValue(prefix() + it.key(), it.value());
    }
    m_settings->setValue(group + QLatin1Char('/') + Size, n);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}
