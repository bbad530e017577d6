#include "session/GameSession.h"

#include "ansi/LayoutCost.h"
#include "config/Config.h"
#include "crypto/Crypto.h"
#include "session/SessionLink.h"

#include <QDateTime>
#include <QDir>
#include <QMetaMethod>
#include <QSettings>
#include <QTextCodec>
#include <QTextDecoder>

#include <vector>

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
    : QObject(parent), config(config), vault(vault), link(link), decoder(newDecoder())
{
    promptTimer.setSingleShot(true);
    promptTimer.setInterval(PromptPauseMs);
    connect(&promptTimer, &QTimer::timeout, this, &GameSession::flushPrompt);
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
        writeLog(text);

    autoLogin(text);

    static const QMetaMethod lineSignal = QMetaMethod::fromSignal(&GameSession::lineReceived);
    const bool wantLines = isSignalConnected(lineSignal);
    if (!lines.keepsRaw()) {
        showGameText(text, ColourSpans(), 0);
        // Lines cost a pass over the text; they are cut only while somebody listens.
        if (!wantLines)
            return;
    }

    // Whole lines: judged by the rules (when there are any), given to the listeners.
    QString out;
    ColourSpans spans;
    int shown = 0;
    std::vector<QString> completed;
    lines.feed(text, [&](const QString &raw, const QString &plain) {
        if (lines.keepsRaw())
            judgeLine(raw, plain, out, spans, &shown);
        if (wantLines)
            completed.push_back(plain);
    });
    if (!out.isEmpty())
        showGameText(out, spans, shown);
    for (const QString &line : completed)
        emit lineReceived(line);
    if (lines.hasPartial())
        promptTimer.start();
    else
        promptTimer.stop();
}

void GameSession::judgeLine(const QString &raw, const QString &plain, QString &out, ColourSpans &spans,
                            int *shown)
{
    rules.judge(plain, &verdict, serverEcho ? RuleSet::Line::Secret : RuleSet::Line::Plain);
    if (verdict.alert)
        emit attention(verdict.bell);
    if (verdict.gag) {
        // Not shown; its colour codes still set the colours of what follows.
        AnsiScanner codes;
        codes.feed(raw);
        AnsiScanner::Token token;
        while (codes.next(token)) {
            if (token.kind == AnsiScanner::Kind::Codes)
                out += token.text;
        }
        return;
    }
    for (const Verdict::Span &span : verdict.spans)
        spans.append(ColourSpan{*shown + span.start, span.length, span.foreground, span.background});
    out += raw;
    *shown += plain.size() + (raw.endsWith(QLatin1Char('\n')) ? 1 : 0);
}

void GameSession::flushPrompt()
{
    if (!lines.hasPartial())
        return;
    QString raw;
    const QString plain = lines.takePartial(&raw);
    if (lines.keepsRaw()) {
        QString out;
        ColourSpans spans;
        int shown = 0;
        if (plain.isEmpty())
            out = raw; // colour codes only: nothing to judge
        else
            judgeLine(raw, plain, out, spans, &shown);
        if (!out.isEmpty())
            showGameText(out, spans, shown);
    }
    if (!plain.isEmpty())
        emit lineReceived(plain);
}

void GameSession::showGameText(const QString &text, const ColourSpans &spans, int shown)
{
    if (!holding) {
        emit gameText(text, spans);
        return;
    }
    for (ColourSpan span : spans) {
        span.start += heldShown;
        heldSpans.append(span);
    }
    heldText += text;
    heldShown += shown;
    heldCost += LayoutCost::of(text);
    if (heldCost >= HeldDisplayLimit)
        flushDisplay();
}

void GameSession::flushDisplay()
{
    if (heldText.isEmpty())
        return;
    QString text;
    text.swap(heldText);
    ColourSpans spans;
    spans.swap(heldSpans);
    heldShown = 0;
    heldCost = 0;
    emit gameText(text, spans);
}

void GameSession::holdDisplay(bool hold)
{
    holding = hold;
    if (!hold)
        flushDisplay();
}

void GameSession::setRules(const QVector<Rule> &list)
{
    flushDisplay();
    rules.setRules(list);
    const bool judging = rules.isActive();
    if (judging == lines.keepsRaw())
        return;
    // Rules switched off: what waits to be judged is shown now. Switched on: the part of the
    // line shown already stays as it is (and goes to the listeners now); the rest of the line
    // is judged when it is complete.
    if (judging) {
        const QString shownPart = lines.takePartial();
        if (!shownPart.isEmpty())
            emit lineReceived(shownPart);
    } else {
        flushPrompt();
    }
    lines.setKeepRaw(judging);
}

void GameSession::showStatus(const QString &text)
{
    flushDisplay();
    if (log.isOn())
        writeLog(text);
    emit statusText(text);
}

bool GameSession::sendCommand(const QString &cmd, Source source)
{
    if (!link->isConnected())
        return false;
    if (source != Source::Login) {
        // The player speaks for themselves: a password prompt after this is theirs, and after
        // the game's name prompt this is a login by hand.
        loginPending = false;
        if (namePromptSeen)
            standingDown = true;
    }
    // A line typed while the server echoes is usually a password: it goes out, but is not
    // written down.
    if (log.isOn() && !(source == Source::Typed && serverEcho))
        writeLog(cmd + QLatin1Char('\n'));
    link->send(cmd.toUtf8());
    link->send(QByteArray(1, '\n'));
    flushDisplay();
    emit commandSent(cmd, echoCommands && !(source == Source::Typed && serverEcho));
    return true;
}

void GameSession::autoLogin(const QString &text)
{
    // The game asks on the line it leaves open: the unterminated end of the chunk. The name
    // prompt counts as come also when a read boundary cut it, for the hand-login rule below.
    const int lineStart = text.lastIndexOf(QLatin1Char('\n')) + 1;
    const QStringView openLine = QStringView(text).mid(lineStart);
    QString across = lineStart > 0 ? QString() : openLineTail;
    across += openLine.toString();
    if (across.contains(namePrompt()))
        namePromptSeen = true;
    openLineTail = across.right(namePrompt().size() - 1);

    if (standingDown)
        return;
    // The values are read afresh for every chunk, so a change in the settings dialog counts
    // from the next chunk on.
    if (Config::number(config, Config::userKey(Config::Autologin)) != 1)
        return;
    if (Config::text(config, Config::userKey(Config::Login)).isEmpty())
        return;
    if (Config::text(config, Config::userKey(Config::Pass)).isEmpty())
        return;

    // The password answers a prompt only after our own name has gone out on this connection,
    // in an earlier chunk or earlier on this line.
    qsizetype passwordFrom = 0;
    if (!nameSent) {
        const qsizetype at = openLine.indexOf(namePrompt());
        if (at >= 0) {
            nameSent = true;
            sendCommand(Config::text(config, Config::userKey(Config::Login)), Source::Login);
            if (link->isConnected()) {
                loginPending = true;
                passwordFrom = at + namePrompt().size();
            }
        }
    }

    if (loginPending && !passwordSent && link->isConnected() &&
        openLine.indexOf(passwordPrompt(), passwordFrom) >= 0)
        sendPassword();
}

void GameSession::sendPassword()
{
    passwordSent = true;
    loginPending = false;
    standingDown = true;
    // Straight to the socket: the password is never logged, shown or kept.
    const QString stored = Config::text(config, Config::userKey(Config::Pass));
    QByteArray bytes = vault->DecryptBase64(stored).toUtf8();
    link->send(bytes);
    link->send(QByteArray(1, '\n'));
    bytes.fill('\0');
}

void GameSession::userDisconnects()
{
    nameSent = false;
    passwordSent = false;
}

void GameSession::connectionStarted()
{
    // A new stream: no half character or half line from an earlier connection, no secret
    // input, and both prompts may be answered again.
    delete decoder;
    decoder = newDecoder();
    // What the last connection left unjudged is shown before the new stream starts.
    flushPrompt();
    lines.reset();
    promptTimer.stop();
    nameSent = false;
    passwordSent = false;
    loginPending = false;
    namePromptSeen = false;
    standingDown = false;
    openLineTail.clear();
    setServerEcho(false);
}

void GameSession::connectionEnded()
{
    setServerEcho(false);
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

void GameSession::writeLog(const QString &text)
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
