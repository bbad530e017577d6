/*
 * Turns aliases and timers into text entries of a numbered settings group and back. Loading passes
 * each entry through fromEntry(), which sorts it three ways: usable, listed but with a problem, or
 * no alias or timer at all. Entries of the last kind go into m_keptAliases or m_keptTimers, and
 * the next save writes them back. A group must therefore be loaded before the same object saves
 * it, or those entries are lost.
 */
#include "automation/AutomationStore.h"

#include "config/Extras.h"
#include "rules/NumberedGroup.h"
#include "rules/Rule.h"

#include <QSettings>

#include <cmath>

namespace
{

// These names stand in the player's file; after a change here, values saved earlier would no
// longer be found.
const QString Pattern = QStringLiteral("pattern");
const QString Regex = QStringLiteral("regex");
const QString Case = QStringLiteral("case");
const QString Enabled = QStringLiteral("enabled");
const QString Commands = QStringLiteral("commands");
const QString Seconds = QStringLiteral("seconds");
const QString Repeat = QStringLiteral("repeat");

} // namespace

AutomationStore::AutomationStore(QSettings *settings) : m_settings(settings) {}

QMap<QString, QString> AutomationStore::toEntry(const PatternAction &alias)
{
    return {
        {Pattern, alias.pattern},
        {Regex, NumberedGroup::flagText(alias.regex)},
        {Case, NumberedGroup::flagText(alias.caseSensitive)},
        {Enabled, NumberedGroup::flagText(alias.enabled)},
        {Commands, alias.commands},
    };
}

QMap<QString, QString> AutomationStore::toEntry(const TimerAction &timer)
{
    // QString::number ignores the system's locale, so 2.5 is written as "2.5" everywhere; ten
    // significant digits hide the binary rounding of values such as 0.1.
    return {
        {Seconds, QString::number(timer.seconds, 'g', 10)},
        {Repeat, NumberedGroup::flagText(timer.repeat)},
        {Enabled, NumberedGroup::flagText(timer.enabled)},
        {Commands, timer.commands},
    };
}

bool AutomationStore::fromEntry(const Entry &entry, PatternAction *alias, QString *reason)
{
    // Filled in a local copy first, so that a false return leaves the caller's object untouched.
    PatternAction a;
    a.pattern = entry.value(Pattern).toString();
    a.commands = entry.value(Commands).toString();
    if (!NumberedGroup::readFlag(entry, Regex, &a.regex, reason) ||
        !NumberedGroup::readFlag(entry, Case, &a.caseSensitive, reason) ||
        !NumberedGroup::readFlag(entry, Enabled, &a.enabled, reason))
        return false;
    *reason = a.problem();
    *alias = a;
    return true;
}

bool AutomationStore::fromEntry(const Entry &entry, TimerAction *timer, QString *reason)
{
    TimerAction t;
    t.commands = entry.value(Commands).toString();
    if (!NumberedGroup::readFlag(entry, Repeat, &t.repeat, reason) ||
        !NumberedGroup::readFlag(entry, Enabled, &t.enabled, reason))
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

QVector<PatternAction> AutomationStore::loadAliases()
{
    // Both loaders report into the same m_problems, so a caller reads problems() before loading
    // the other group.
    const auto items = NumberedGroup::read(m_settings, QString::fromLatin1(GroupAliases));
    return NumberedGroup::load<PatternAction>(
        items, QStringLiteral("Alias"), qOverload<const Entry &, PatternAction *, QString *>(&fromEntry),
        &m_keptAliases, &m_problems);
}

QVector<TimerAction> AutomationStore::loadTimers()
{
    const auto items = NumberedGroup::read(m_settings, QString::fromLatin1(GroupTimers));
    return NumberedGroup::load<TimerAction>(items, QStringLiteral("Timer"),
                                            qOverload<const Entry &, TimerAction *, QString *>(&fromEntry),
                                            &m_keptTimers, &m_problems);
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
    NumberedGroup::write(m_settings, group, entries, kept);
    // Writes to disk now, so that the status below tells whether this save worked; left alone,
    // QSettings would write at some later time.
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}
