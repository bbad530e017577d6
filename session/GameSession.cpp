#include "session/GameSession.h"

#include "session/AutomationHook.h"

#include "config/Config.h"
#include "crypto/Crypto.h"
#include "session/SessionLink.h"

#include <QDateTime>
#include <QDir>
#include <QMetaMethod>
#include <QSettings>
#include <QTextCodec>
#include <QTextDecoder>

namespace
{

const QString &namePrompt()
{
    static const QString text = QStringLiteral("Spieler) ?");
    return text;
}

const QString &passwordPrompt()
{
    static const QString text = QStringLiteral("Password");
    return text;
}

QTextDecoder *newDecoder()
{
    return QTextCodec::codecForName("UTF-8")->makeDecoder();
}

} // namespace

GameSession::GameSession(QSettings *config, Crypto::Crypto *vault, SessionLink *link, QObject *parent)
    : QObject(parent), config(config), vault(vault), link(link), decoder(newDecoder()), m_writer(&m_store),
      queue(&m_writer)
{
    connect(&queue, &OutputQueue::gameShown, this, &GameSession::gameShown);
    connect(&queue, &OutputQueue::statusText, this, &GameSession::statusText);
    connect(&queue, &OutputQueue::noteText, this, &GameSession::noteText);
    connect(&queue, &OutputQueue::commandSent, this, &GameSession::commandSent);
    connect(&queue, &OutputQueue::attention, this, &GameSession::attention);
    connect(&queue, &OutputQueue::lineReceived, this, &GameSession::lineReceived);
    connect(&queue, &OutputQueue::ruleSwitchedOff, this, &GameSession::showStatus);
}

GameSession::~GameSession()
{
    delete decoder;
}

void GameSession::receive(const char *bytes, int count)
{
    // The decoder keeps a character cut by the end of one read until the next read brings the
    // rest. NUL is dropped after decoding, so it can neither cut the chunk short nor glue the
    // halves of a broken sequence into a character.
    QString text = (bytes && count > 0) ? decoder->toUnicode(bytes, count) : QString();
    text.remove(QChar(0));

    if (log.isOn())
        WriteLog(text);

    // Outside a turn of reading, each chunk is a read of its own.
    const bool ownRead = !reading;
    if (ownRead)
        queue.beginRead();
    static const QMetaMethod lineSignal = QMetaMethod::fromSignal(&GameSession::lineReceived);
    queue.setLinesWanted(isSignalConnected(lineSignal));
    queue.addReceived(text, serverEcho);

    // The login's answer goes out now; what it shows (the name, a message) comes after the
    // text that asked.
    autoLogin(text);

    if (ownRead)
        queue.endRead(false);
}

void GameSession::holdDisplay(bool hold)
{
    reading = hold;
    if (hold)
        queue.beginRead();
    else
        queue.endRead(link->moreToRead());
}

void GameSession::setRules(const QVector<Rule> &list)
{
    queue.setRules(list);
}

void GameSession::automationChanged()
{
    queue.automationChanged();
}

void GameSession::setAutomation(AutomationHook *hook)
{
    m_automation = hook;
    queue.setAutomation(hook);
    if (hook)
        hook->connectionChanged(connected());
}

void GameSession::showStatus(const QString &text)
{
    if (log.isOn())
        WriteLog(text);
    queue.addStatus(text);
}

void GameSession::showNote(const QString &text)
{
    queue.addNote(text);
}

bool GameSession::connected() const
{
    return m_established && link->isConnected();
}

bool GameSession::sendCommand(const QString &cmd, Source source)
{
    const bool typed = source == Source::Typed || source == Source::TypedSecret;
    if (!connected()) {
        // Macros and walks are dropped without a word; a typed line vanishing would look as if
        // it had been sent.
        if (typed)
            showStatus(tr("\n<Kelvor> Nicht verbunden: nichts gesendet.\n"));
        return false;
    }
    // A line typed while the server hides the typing is usually a password: it goes out, but
    // is neither written down nor shown, and it means the player logs in by hand.
    const bool secretLine = source == Source::TypedSecret || (source == Source::Typed && serverEcho);
    if (source != Source::Login && source != Source::Automation)
        m_login.on(secretLine ? LoginState::Event::SecretLine : LoginState::Event::OwnCommand);
    if (log.isOn() && !secretLine)
        WriteLog(cmd + QLatin1Char('\n'));
    link->send(cmd.toUtf8());
    link->send(QByteArray(1, '\n'));
    queue.addCommand(cmd, echoCommands && !secretLine);
    return true;
}

void GameSession::autoLogin(const QString &text)
{
    // The game's name prompt counts as come wherever it stands, also when a read boundary cut
    // it: a command of the player's after it is a login by hand. Only a waiting login cares,
    // so the rest of the connection's chunks are not copied and searched for it; the tail
    // starts afresh with the next connection.
    if (m_login.phase() == LoginState::Phase::Waiting) {
        QString across = m_promptTail;
        across += text;
        if (across.contains(namePrompt()))
            m_login.on(LoginState::Event::NamePrompt);
        m_promptTail = across.right(namePrompt().size() - 1);
    }

    if (!m_login.answersName() && !m_login.answersPassword())
        return;
    // The values are read afresh for every chunk, so a change in the settings dialog counts
    // from the next chunk on.
    if (Config::number(config, Config::userKey(Config::Autologin)) != 1)
        return;
    if (Config::text(config, Config::userKey(Config::Login)).isEmpty())
        return;
    if (Config::text(config, Config::userKey(Config::Pass)).isEmpty())
        return;

    // Answered only when the prompt lies within one chunk; the password prompt only after our
    // own name went out, in an earlier chunk or before it in this one.
    qsizetype passwordFrom = 0;
    if (m_login.answersName()) {
        const qsizetype at = text.indexOf(namePrompt());
        if (at < 0)
            return;
        if (!sendCommand(Config::text(config, Config::userKey(Config::Login)), Source::Login)) {
            m_login.on(LoginState::Event::GiveUp);
            return;
        }
        m_login.on(LoginState::Event::NameAnswered);
        passwordFrom = at + namePrompt().size();
    }
    if (m_login.answersPassword() && text.indexOf(passwordPrompt(), passwordFrom) >= 0)
        sendPassword();
}

void GameSession::sendPassword()
{
    if (!connected()) {
        m_login.on(LoginState::Event::GiveUp);
        return;
    }
    // Straight to the socket: the password is never logged, shown or kept.
    bool readable = false;
    QString password = vault->DecryptBase64(Config::text(config, Config::userKey(Config::Pass)), &readable);
    if (!readable) {
        // Garbage (another key, a damaged value) is never sent as a password.
        m_login.on(LoginState::Event::GiveUp);
        showStatus(tr("\n<Kelvor> Gespeichertes Passwort nicht lesbar (Schlüssel geändert?): nicht gesendet. "
                      "Bitte in den Einstellungen neu eingeben.\n"));
        return;
    }
    m_login.on(LoginState::Event::PasswordSent);
    QByteArray bytes = password.toUtf8();
    link->send(bytes);
    link->send(QByteArray(1, '\n'));
    bytes.fill('\0');
    password.fill(QChar(0));
}

void GameSession::connectionStarted()
{
    // What the last connection left open is shown before the new stream starts; then no half
    // character or half line from it, no secret input, and the login starts afresh.
    queue.endStream();
    delete decoder;
    decoder = newDecoder();
    m_promptTail.clear();
    m_established = true;
    m_login.on(LoginState::Event::Connected);
    setServerEcho(false);
    if (m_automation)
        m_automation->connectionChanged(true);
}

void GameSession::connectionEnded()
{
    m_established = false;
    queue.endStream();
    setServerEcho(false);
    if (m_automation)
        m_automation->connectionChanged(false);
}

void GameSession::setServerEcho(bool on)
{
    if (serverEcho == on)
        return;
    serverEcho = on;
    emit serverEchoChanged(on);
}

void GameSession::setLogging(bool on)
{
    if (!on) {
        log.stop();
        return;
    }
    // The path is fixed now; the file appears with the first write.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss-zzz"));
    startLog(QDir::currentPath() + QStringLiteral("/logs/") + stamp + QStringLiteral(".log"));
}

void GameSession::startLog(const QString &path)
{
    log.start(path);
}

void GameSession::WriteLog(const QString &text)
{
    // Our own failure message comes back here as a status text; writing it would only fail
    // again.
    if (reportingLogFailure)
        return;
    const int error = log.write(text);
    if (error == 0)
        return;
    reportingLogFailure = true;
    emit logFailed(tr("\n<Kelvor> Log kann nicht geschrieben werden: %1").arg(SessionLog::reason(error)));
    reportingLogFailure = false;
}
