// The main window's share of the player's rules: the menu entry and key that open the rules
// dialog, and the rules and the own-command switch read again after it.

#include "mainwindow/Kelvor.h"
#include "ui_Kelvor.h"

#include "automation/Automation.h"
#include "config/Config.h"
#include "config/Extras.h"
#include "dialogs/RuleTriggers.h"
#include "dialogs/Rules.h"
#include "rules/RuleStore.h"
#include "session/GameSession.h"

#include <QAction>
#include <QSettings>

#include <memory>

void Kelvor::setupRules()
{
    rulesDialog = new Rules();
    connect(ui->actionRegeln, &QAction::triggered, this, &Kelvor::openRules, Qt::DirectConnection);
    rulesChanged();
}

void Kelvor::openRules()
{
    // The dialog saves every change itself; the rules in use follow once it has closed.
    rulesDialog->exec();
    rulesChanged();
    automationChanged();
    tellSettingsNotices();
}

void Kelvor::rulesChanged()
{
    std::unique_ptr<QSettings> extras(Extras::open());
    RuleStore store(extras.get());
    // The rules live in the session, which judges every received line with them; those that
    // send commands are the triggers of the player's automation as well.
    const QVector<Rule> rules = store.load();
    // A rule that only sends is automation's alone: the rules engine would judge it for
    // nothing (it stays in the list, so rules keep their numbers in messages).
    QVector<Rule> judged = rules;
    for (Rule &rule : judged)
        if (!rule.highlights() && !rule.gag && !rule.alert)
            rule.enabled = false;
    session->setRules(judged);
    if (m_automation)
        m_automation->setTriggers(RuleTriggers::of(rules));
    session->setEchoCommands(
        Config::number(extras.get(), Extras::key(Extras::GroupView, Extras::EchoCommands)) == 1);
    // Our own text, on the session's status path like the other messages of the program.
    if (!store.problems().isEmpty())
        session->showStatus(QLatin1Char('\n') + store.problems().join(QLatin1Char('\n')) + QLatin1Char('\n'));
}
