// The main window's share of the player's automation: the engine behind the session's hook,
// its way back to the session, the menu "Automatik" (reload the scripts, stop everything),
// and the dialog's aliases and timers read again.

#include "mainwindow/Kelvor.h"
#include "ui_Kelvor.h"

#include "automation/Automation.h"
#include "automation/AutomationStore.h"
#include "config/Config.h"
#include "config/Extras.h"
#include "session/AutomationLink.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace
{

// What automation may do through the session: the one send path (log, socket, own-command
// echo, never the aliases), a line of our own, and German messages on the status path.
class SessionAutomationLink final : public AutomationLink
{
public:
    explicit SessionAutomationLink(GameSession *session) : m_session(session) {}
    bool isConnected() const override { return m_session->isEstablished(); }
    bool sendCommand(const QString &cmd) override
    {
        return m_session->sendCommand(cmd, GameSession::Source::Automation);
    }
    void echo(const QString &text) override { m_session->showNote(text + QLatin1Char('\n')); }
    void notify(const QString &message) override
    {
        m_session->showStatus(QStringLiteral("\n<Kelvor> ") + message + QLatin1Char('\n'));
    }

private:
    GameSession *m_session;
};

} // namespace

QString Kelvor::scriptsDir()
{
    return QFileInfo(Config::filePath()).dir().filePath(QStringLiteral("scripts"));
}

QString Kelvor::scriptVarsFile()
{
    return QFileInfo(Config::filePath()).dir().filePath(QStringLiteral("Kelvor.vars.json"));
}

void Kelvor::setupAutomation()
{
    m_automationLink = std::make_unique<SessionAutomationLink>(session);
    m_automation = new Automation(m_automationLink.get(), this);
    connect(m_automation, &Automation::linesWantedChanged, session, &GameSession::automationChanged);
    session->setAutomation(m_automation);
    connect(ui->actionSkripteLaden, &QAction::triggered, m_automation, &Automation::reloadScripts);
    connect(ui->actionAutomatikAnhalten, &QAction::toggled, m_automation, &Automation::setStopped);
    connect(m_automation, &Automation::stoppedChanged, ui->actionAutomatikAnhalten, &QAction::setChecked);
    automationChanged();
    m_automation->setScriptsDir(scriptsDir(), scriptVarsFile());
}

void Kelvor::automationChanged()
{
    std::unique_ptr<QSettings> extras(Extras::open());
    AutomationStore store(extras.get());
    m_automation->setAliases(store.loadAliases());
    QStringList problems = store.problems();
    m_automation->setTimers(store.loadTimers());
    problems += store.problems();
    if (!problems.isEmpty())
        session->showStatus(QLatin1Char('\n') + problems.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}
