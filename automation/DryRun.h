#pragma once

// What the player's rules, triggers, aliases and scripts would make of a text, without
// sending anything: for the "Testzeile" and the dry run of the "Regeln" dialog.
//
// Each line of the text (a pasted text or a session log, colour codes removed) is judged
// as a received line by the rules and the triggers, and tried as a typed line against the
// aliases. Scripts run in a state of their own, loaded from the same folder, whose commands
// are noted instead of sent; their variables are read and never written, and timers do not
// run. The rate limit does not apply: what would wait is listed all the same.

#include "automation/PatternAction.h"
#include "rules/Rule.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class Automation;
class RuleSet;

class DryRun
{
public:
    // The longest text looked at; the rest is left out, and the last result says so.
    static constexpr int MaxLines = 20000;
    static constexpr qint64 MaxLogBytes = 8 << 20;

    struct Result {
        QString line; // as plain text
        bool ruleMatched = false;
        bool highlighted = false;
        bool hidden = false; // by a rule or by a script
        bool alert = false;
        QStringList sent;   // by the triggers, in order
        QStringList echoes; // lines of our own the scripts would show
        bool aliasTaken = false;
        QStringList aliasSent; // what an alias would send instead of the line
        QStringList messages;  // German messages (script errors)

        // One German line for the dialog: what happened to the line, or "—" for nothing.
        QString describe() const;
    };

    // scriptsDir and varsFile may be empty: no scripts.
    DryRun(const QVector<Rule> &rules, const QVector<PatternAction> &triggers,
           const QVector<PatternAction> &aliases, const QString &scriptsDir = QString(),
           const QString &varsFile = QString());
    ~DryRun();

    // The messages of loading the scripts (a script that does not load is named here).
    const QStringList &loadMessages() const { return m_loadMessages; }

    // Every line of the text, at most MaxLines.
    QVector<Result> run(const QString &text);
    Result runLine(const QString &line);

    // A session log's text, colour codes and all; false with a German reason.
    static bool readLog(const QString &path, QString *text, QString *reason);
    // The text's lines without colour codes and without a carriage return at their end.
    static QStringList plainLines(const QString &text);

private:
    class Recorder;
    std::unique_ptr<RuleSet> m_rules;
    std::unique_ptr<Recorder> m_recorder;
    std::unique_ptr<Automation> m_automation;
    QStringList m_loadMessages;
};
