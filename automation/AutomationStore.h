#pragma once

// The player's aliases and timers in the second settings file (Extras), each group an INI
// array like the rules' ("Regeln"):
//
//   [Aliase]                      [Timer]
//   1\pattern=ts                  1\seconds=2.5     a number, "." before the fraction
//   1\regex=0                     1\repeat=1        every 2.5 s (0: once after connecting)
//   1\case=0                      1\enabled=1
//   1\enabled=1                   1\commands=schau
//   1\commands=teile mira mit $1  size=1
//   size=1
//
// Loading is forgiving in the same way as the rules': an entry that cannot be used is
// skipped with one German line saying which and why; one whose pattern is empty or does not
// compile, or a timer without a sound time or commands, stays in the list in its place (it
// never acts; the dialog shows it for mending); an entry that is no alias or timer at all (a
// flag other than 0 or 1, a time that is no number, an entry that is not numbered) is kept
// aside as it was and written back behind the others on the next save.

#include "automation/PatternAction.h"
#include "automation/TimerAction.h"
#include "rules/NumberedGroup.h"

#include <QMap>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QSettings;

class AutomationStore
{
public:
    static constexpr char GroupAliases[] = "Aliase";
    static constexpr char GroupTimers[] = "Timer";

    // The settings object stays the caller's.
    explicit AutomationStore(QSettings *settings);

    // problems() then holds one line per skipped or unusable entry of that group.
    QVector<PatternAction> loadAliases();
    QVector<TimerAction> loadTimers();
    const QStringList &problems() const { return m_problems; }

    // Replaces the group (keeping what its last load kept aside); one write of the file.
    bool saveAliases(const QVector<PatternAction> &aliases);
    bool saveTimers(const QVector<TimerAction> &timers);

    using Entry = NumberedGroup::Entry;
    static QMap<QString, QString> toEntry(const PatternAction &alias);
    static QMap<QString, QString> toEntry(const TimerAction &timer);
    // False with the German reason when the entry is none; true with a reason when it has a
    // problem.
    static bool fromEntry(const Entry &entry, PatternAction *alias, QString *reason);
    static bool fromEntry(const Entry &entry, TimerAction *timer, QString *reason);

private:
    bool writeGroup(const QString &group, const QVector<QMap<QString, QString>> &entries,
                    const QVector<Entry> &kept);

    QSettings *m_settings;
    QStringList m_problems;
    QVector<Entry> m_keptAliases;
    QVector<Entry> m_keptTimers;
};
