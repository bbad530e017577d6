#pragma once

// The player's rules in the second settings file (Extras, group "Regeln"): one numbered
// entry per rule, in the order of the list.
//
//   [Regeln]
//   1\pattern=teilt Dir mit
//   1\regex=0          plain text (1: a regular expression)
//   1\case=0           case ignored (1: case sensitive)
//   1\enabled=1
//   1\scope=line       "match" or "line": what a highlight colours
//   1\fg=11            foreground 0-15, empty or missing for none
//   1\bg=
//   1\gag=0
//   1\alert=1
//   1\bell=0
//   1\send=flieh;heile  commands to send (empty or missing for none)
//   1\speech=always    read aloud always ("vorlesen"), "never" ("nicht vorlesen"), empty or
//                      missing as any other line
//   size=1
//
// Loading is forgiving: an entry that cannot be used is skipped with one German line saying
// which and why, and every other rule still loads. A rule whose pattern is empty or does not
// compile as a regular expression stays in the list in its place (it never matches; the
// dialog shows it for mending). An entry that is no rule at all (a colour out of range or not
// a number, a flag other than 0 or 1, an entry that is not numbered) is kept aside as it was
// and written back behind the rules on the next save, so nothing the player wrote by hand is
// ever thrown away by the program.

#include "rules/Rule.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QSettings;

class RuleStore
{
public:
    // The settings object stays the caller's.
    explicit RuleStore(QSettings *settings);

    // The rules in their order; problems() then holds one line per skipped entry.
    QVector<Rule> load();
    const QStringList &problems() const { return m_skipped; }

    // Replaces the stored rules (and keeps the entries skipped by the last load). The file is
    // written once, to a temporary file renamed over it; false when that failed.
    bool save(const QVector<Rule> &rules);
    // The group the rules are stored in, written anew into `settings` (the rules first,
    // then the kept entries as they were), without syncing or touching the file's rights.
    static void writeGroup(QSettings *settings, const QVector<Rule> &rules,
                           const QVector<QMap<QString, QVariant>> &kept = {});

    // A rule as one entry's keys and back. fromEntry fails with the German reason when the
    // entry is no rule; it succeeds with a reason when the rule has a problem (Rule::problem).
    static QMap<QString, QString> toEntry(const Rule &rule);
    static bool fromEntry(const QMap<QString, QVariant> &entry, Rule *rule, QString *reason);

private:
    QSettings *m_settings;
    QStringList m_skipped;
    QVector<QMap<QString, QVariant>> m_kept; // the skipped entries, unchanged
};
