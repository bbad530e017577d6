/*
 * Routes received lines, typed lines and timer ticks to the dialog's rules and the Lua scripts,
 * and sends the resulting commands to the link through one throttle. Dialog commands go through
 * sendAll(), script commands through sendCommand(), and both end in m_throttle.submit(). m_stopped
 * and m_connected gate it all: whatever changes either must call updateTimers() and pass the
 * change on to m_scripts. reloadScripts() builds a second script state beside the running one and
 * swaps it in only after a successful load. Variables go from the file into m_savedVars, on into
 * the scripts, and back through saveVars().
 */
#include "automation/Automation.h"

#include "automation/CommandTemplate.h"
#include "automation/ScriptState.h"
#include "automation/ScriptVars.h"
#include "session/AutomationLink.h"

#include <QDir>
#include <QFileInfo>

namespace
{

// The entries of the dialog that act (enabled, without a problem, compiled) into `set`, and
// for each pattern of the set the position of its entry in `list`.
void compile(const QVector<PatternAction> &list, PatternAction::Kind kind, PatternSet *set,
             std::vector<int> *entries)
{
    set->clear();
    entries->clear();
    for (int i = 0; i < list.size(); ++i) {
        const PatternAction &p = list.at(i);
        // A pattern's index in the set is also its position in `entries`, so an entry is recorded
        // only when add() took it. With three entries of which the second is disabled, `entries`
        // becomes {0, 2}, and pattern 1 leads back to entry 2.
        if (p.enabled && p.problem().isEmpty() && set->add(p.source(kind), p.caseSensitive) >= 0)
            entries->push_back(i);
    }
}

} // namespace

Automation::Automation(AutomationLink *link, QObject *parent)
    : QObject(parent), m_link(link), m_throttle([this](const QString &cmd) { m_link->sendCommand(cmd); },
                                                [this](const QString &message) { m_link->notify(message); })
{
    m_reloadTimer.setSingleShot(true);
    m_reloadTimer.setInterval(ReloadPauseMs);
    connect(&m_reloadTimer, &QTimer::timeout, this, &Automation::reloadScripts);
    // Each signal restarts the pause, so changes at 0, 100 and 200 ms give one reload at 500 ms.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_reloadTimer, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_reloadTimer, qOverload<>(&QTimer::start));
    m_echoClock.start();
    // Only set up here; reloadScripts() starts it once there are scripts whose variables can be
    // saved.
    m_varsTimer.setInterval(VarsSaveMs);
    connect(&m_varsTimer, &QTimer::timeout, this, &Automation::saveVars);
}

Automation::~Automation()
{
    // Must run while m_scripts still lives. A failed save is reported through m_link, which is why
    // the link has to outlive this object.
    saveVars();
}

bool Automation::lineReceived(const QString &line, bool secret)
{
    if (secret || m_stopped || (m_triggers.isEmpty() && !m_scripts))
        return false;
    // Made ready once for the dialog's triggers and the scripts'.
    const PatternSet::Line ready(line);
    m_triggers.match(ready, [this](int index, const QStringList &captures) {
        sendAll(
            CommandTemplate::expand(m_triggerList.at(m_triggerEntries[size_t(index)]).commands, captures));
        return true;
    });
    return m_scripts && m_scripts->lineReceived(ready);
}

bool Automation::lineTyped(const QString &line, bool secret)
{
    if (secret || m_stopped)
        return false;
    bool taken = false;
    m_aliases.match(line, [&](int index, const QStringList &captures) {
        taken = true;
        sendAll(CommandTemplate::expand(m_aliasList.at(m_aliasEntries[size_t(index)]).commands, captures));
        return false;
    });
    // A line taken by a dialog alias never reaches the scripts.
    return taken || (m_scripts && m_scripts->lineTyped(line));
}

void Automation::connectionChanged(bool connected)
{
    m_connected = connected;
    // Commands still waiting were meant for the connection that ended and must not go out on the
    // next one.
    if (!connected)
        m_throttle.clear();
    updateTimers();
    if (m_scripts)
        m_scripts->setConnected(connected);
}

// The dialog's aliases do not count, since they act on typed lines only; that is why setAliases()
// emits no linesWantedChanged().
bool Automation::wantsLines() const
{
    // Any script that made anything may make a trigger at any time.
    return !m_stopped &&
           (!m_triggers.isEmpty() || (m_scripts && (m_scripts->count(ScriptState::Kind::Trigger) > 0 ||
                                                    m_scripts->count(ScriptState::Kind::Alias) > 0 ||
                                                    m_scripts->count(ScriptState::Kind::Timer) > 0)));
}

void Automation::sendAll(const QStringList &commands)
{
    for (const QString &cmd : commands)
        m_throttle.submit(cmd);
}

void Automation::setTriggers(const QVector<PatternAction> &triggers)
{
    m_triggerList = triggers;
    compile(triggers, PatternAction::Kind::Trigger, &m_triggers, &m_triggerEntries);
    emit linesWantedChanged();
}

void Automation::setAliases(const QVector<PatternAction> &aliases)
{
    m_aliasList = aliases;
    compile(aliases, PatternAction::Kind::Alias, &m_aliases, &m_aliasEntries);
}

void Automation::setTimers(const QVector<TimerAction> &timers)
{
    m_timerList = timers;
    m_dialogTimers.clear();
    for (const TimerAction &t : timers) {
        if (!t.enabled || !t.problem().isEmpty()) {
            // An empty slot keeps m_dialogTimers in step with m_timerList; updateTimers() skips
            // it.
            m_dialogTimers.push_back(nullptr);
            continue;
        }
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(!t.repeat);
        timer->setInterval(t.intervalMs());
        const QString commands = t.commands;
        connect(timer.get(), &QTimer::timeout, this, [this, commands] {
            if (m_connected && !m_stopped)
                sendAll(CommandTemplate::expand(commands));
        });
        m_dialogTimers.push_back(std::move(timer));
    }
    updateTimers();
}

void Automation::updateTimers()
{
    // A timer that fires once does so once per connection, that long after it came.
    for (const auto &timer : m_dialogTimers) {
        if (!timer)
            continue;
        if (m_connected && !m_stopped) {
            // Starting a running timer would begin its interval anew, so a repeated call leaves
            // active ones alone.
            if (!timer->isActive())
                timer->start();
        } else {
            timer->stop();
        }
    }
}

void Automation::setScriptLimits(int budgetMs, std::size_t memoryLimit)
{
    // Takes effect at the next reload, since a ScriptState receives its limits when it is built.
    m_budgetMs = budgetMs;
    m_memoryLimit = memoryLimit;
}

void Automation::setScriptsDir(const QString &scriptsDir, const QString &varsFile, bool writeVars)
{
    m_scriptsDir = scriptsDir;
    m_varsFile = varsFile;
    m_writeVars = writeVars;
    QString reason;
    // Must come before reloadScripts(), which hands m_savedVars to the first scripts.
    if (!ScriptVars::load(m_varsFile, &m_savedVars, &reason))
        notify(reason);
    reloadScripts();
}

void Automation::watch()
{
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    if (m_scriptsDir.isEmpty() || !QFileInfo(m_scriptsDir).isDir())
        return;
    // The folder for files coming and going; each file for a change inside it.
    m_watcher.addPath(m_scriptsDir);
    QStringList files;
    for (const QString &name : ScriptState::scriptFiles(m_scriptsDir))
        files << QDir(m_scriptsDir).filePath(name);
    if (!files.isEmpty())
        m_watcher.addPaths(files);
}

bool Automation::reloadScripts()
{
    // This load reads the present files anyway, so a pending automatic reload would only repeat
    // it.
    m_reloadTimer.stop();
    // Files replaced by an editor leave the watch list: watch anew in any case.
    watch();
    const QStringList files = ScriptState::scriptFiles(m_scriptsDir);
    // An empty folder ends the load here only if no scripts are running. When the last script is
    // deleted, an empty state must still replace the old one, or its triggers would go on acting.
    if (!m_scripts && files.isEmpty()) {
        emit scriptsLoaded(true);
        return true;
    }
    // The running scripts' variables may be newer than the last save, so they win over
    // m_savedVars.
    const QJsonObject vars = m_scripts ? m_scripts->vars() : m_savedVars;
    auto fresh = std::make_unique<ScriptState>(static_cast<ScriptHost *>(this), m_scriptsDir, m_memoryLimit,
                                               m_budgetMs);
    QStringList loaded;
    m_loading = true;
    const ScriptError error = fresh->load(vars, &loaded);
    m_loading = false;
    std::vector<std::pair<bool, QString>> held;
    // Emptied on either outcome, so output of a failed load cannot leak into the next one.
    held.swap(m_heldOutput);
    if (error.isError()) {
        notify(
            m_scripts
                ? QStringLiteral("Skripte nicht neu geladen, die bisherigen bleiben: %1").arg(error.german())
                : QStringLiteral("Skripte nicht geladen: %1").arg(error.german()));
        emit scriptsLoaded(false);
        return false;
    }
    if (m_scripts)
        m_scripts->setRunning(false);
    fresh->setRunning(!m_stopped);
    fresh->setConnected(m_connected);
    m_scripts = std::move(fresh);
    // m_loading is off by now, so these calls pass the stop check, the throttle and the echo limit
    // like any later output, in the order they were made.
    for (const auto &out : held) {
        if (out.first)
            sendCommand(out.second);
        else
            echo(out.second);
    }
    saveVars();
    m_varsTimer.start();
    emit linesWantedChanged();
    notify(loaded.isEmpty() ? QStringLiteral("Keine Skripte im Ordner scripts.")
                            : QStringLiteral("Skripte geladen: %1").arg(loaded.join(QStringLiteral(", "))));
    emit scriptsLoaded(true);
    return true;
}

void Automation::saveVars()
{
    if (!m_scripts || m_varsFile.isEmpty() || !m_writeVars)
        return;
    const QJsonObject vars = m_scripts->vars();
    if (vars == m_savedVars)
        return;
    QString reason;
    // m_savedVars changes only on success, so after a failure the next tick still sees a
    // difference and tries again.
    if (ScriptVars::save(m_varsFile, vars, &reason))
        m_savedVars = vars;
    else
        notify(reason);
}

void Automation::setStopped(bool stopped)
{
    if (m_stopped == stopped)
        return;
    m_stopped = stopped;
    if (stopped)
        m_throttle.clear();
    updateTimers();
    if (m_scripts)
        m_scripts->setRunning(!stopped);
    notify(stopped ? QStringLiteral("Automatik angehalten: keine Auslöser, Aliase, Timer und Skripte, "
                                    "bis sie wieder eingeschaltet wird.")
                   : QStringLiteral("Automatik läuft wieder."));
    emit stoppedChanged(stopped);
    emit linesWantedChanged();
}

bool Automation::isConnected() const
{
    return m_link->isConnected();
}

void Automation::sendCommand(const QString &cmd)
{
    if (m_loading) {
        // Commands and echoes count against the same limit; what comes beyond it is dropped.
        if (int(m_heldOutput.size()) < HeldOutputLimit)
            m_heldOutput.emplace_back(true, cmd);
        return;
    }
    if (!m_stopped)
        m_throttle.submit(CommandTemplate::oneLine(cmd));
}

void Automation::echo(const QString &text)
{
    if (m_loading) {
        if (int(m_heldOutput.size()) < HeldOutputLimit)
            m_heldOutput.emplace_back(false, text);
        return;
    }
    const qint64 now = m_echoClock.elapsed();
    if (now - m_echoWindow >= 1000) {
        // The notice is armed again only after a window that stayed within the limit, so a flood
        // going on for ten seconds is announced once. With a limit of 100, the 101st line brings
        // the notice and is not shown itself.
        if (m_echoes <= EchoesPerSecond)
            m_toldEchoes = false;
        m_echoWindow = now;
        m_echoes = 0;
    }
    if (++m_echoes > EchoesPerSecond) {
        if (!m_toldEchoes) {
            m_toldEchoes = true;
            notify(QStringLiteral("Automatik: mehr als %1 eigene Zeilen pro Sekunde, weitere werden nicht "
                                  "gezeigt.")
                       .arg(EchoesPerSecond));
        }
        return;
    }
    m_link->echo(text);
}

void Automation::notify(const QString &message)
{
    m_link->notify(message);
}
