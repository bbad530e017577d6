#pragma once

// The game session under the main window: the stream decoder, the session log, the automatic
// login, the server's echo state and the one path a command takes.

#include "rules/RuleSet.h"
#include "scrollback/ScrollbackStore.h"
#include "scrollback/ScrollbackWriter.h"
#include "session/LoginState.h"
#include "session/OutputQueue.h"
#include "session/SessionLog.h"
#include "speech/SpeechKind.h"

#include <QObject>
#include <QString>

class QSettings;
class QTextDecoder;
class SessionLink;
class AutomationHook;
namespace Crypto
{
class Crypto;
}

// Everything of a game session that is not a widget. The main window owns one, feeds it the
// server's chunks, our own status texts and the player's commands, and shows what comes out.
//
// Received text and our own texts are two inputs and stay apart: a chunk is decoded as UTF-8
// with one decoder per connection (a character cut by a read boundary comes out whole), then
// logged, interpreted once into styled lines for the scrollback (the session's store, which
// the console, the reading pane, find and review show) and looked at by the automatic login; a
// status text is logged and stored without ever passing that decoder or the stream's
// interpreter, so it can never break a character or a colour code the stream is still holding
// back.
//
// What the store gets comes in the order it happened (OutputQueue): nothing of ours (a sent
// command, a status text, a help text) is stored before received text, and a prompt (the open
// end of the stream) is stored once the read that brought it is done. The player's rules judge
// every received line, within a time budget per turn of the event loop; what they cannot judge
// in time follows in the next turn.
//
// The automatic login answers the game's name prompt ("Spieler) ?") with the stored character
// name and then its password prompt ("Password") with the stored password, each once, and only
// during the login (LoginState): from the connection until the password has gone out or the
// player has logged in by hand, that is a command of the player's own after the game's name
// prompt appeared, or any line typed while the server hid the typing. Within that time a prompt
// is recognised anywhere in a chunk; after it, prompt text is chat. A stored password that
// cannot be decrypted is never sent; the player is told once.
class GameSession : public QObject
{
    Q_OBJECT

public:
    // Who a command comes from: the player (a typed line, a line typed into the masked
    // command line, a macro button, a keypad walk), the automatic login, or the player's
    // automation (a trigger, an alias, a timer, a script; it does not end a login in
    // progress).
    enum class Source { Typed, TypedSecret, Button, Keypad, Login, Automation };

    // The configuration (autologin, login and pass are read afresh for every chunk) and the
    // vault that decrypts the stored password belong to the caller and outlive the session.
    GameSession(QSettings *config, Crypto::Crypto *vault, SessionLink *link, QObject *parent = nullptr);
    ~GameSession() override;

    // A chunk of game text (protocol bytes already removed): logged, shown, answered.
    void receive(const char *bytes, int count);

    // A status text of our own: logged like game text (unless it reports the log's own
    // failure) and shown.
    void showStatus(const QString &text);
    // Another text of ours, shown as it is and not logged (help texts, the version line, the
    // news), in its place behind received text.
    void showNote(const QString &text);

    // The one send path: nothing unless the connection is established; the log (a secret
    // line, typed while the server hides the typing, stays out of it), then the command's
    // UTF-8 bytes and a line feed. True if the command went out. A typed line that cannot go
    // out is dropped with a German line saying so.
    bool sendCommand(const QString &cmd, Source source);

    // The connection is established (for TLS: the handshake is done): a new stream, and the
    // login starts afresh. Nothing is sent before.
    void connectionStarted();
    // The connection is gone: what the stream left open is shown.
    void connectionEnded();
    bool isEstablished() const { return m_established; }

    // The server echoes what is typed (it asked to, usually for a password).
    void setServerEcho(bool on);
    bool serverEchoes() const { return serverEcho; }

    // The session log: on starts a new file logs/<time stamp>.log below the working directory.
    void setLogging(bool on);
    bool isLogging() const { return log.isOn(); }
    // Starts logging into the given file (setLogging(true) with a path of its own).
    void startLog(const QString &path);
    QString logFileName() const { return log.fileName(); }
    // Appends one text to the log while it is on: every received chunk and every command
    // but a secret one go through here.
    void WriteLog(const QString &text);

    // The login step of the pipeline, for one decoded chunk.
    void autoLogin(const QString &text);
    LoginState::Phase loginPhase() const { return m_login.phase(); }

    // A turn of reading begins (true) or ends (false): the socket reads a portion of a flood
    // in one turn, which the store reports as one change; the open line is judged and stored
    // when the turn ends, unless the socket has more to read at once.
    void holdDisplay(bool hold);

    // The scrollback: every line shown this evening, and the writer with the stream's one
    // interpreter. The console is given the writer.
    ScrollbackStore *store() { return &m_store; }
    ScrollbackWriter *writer() { return &m_writer; }

    // The player's rules; the session judges with its own copy.
    void setRules(const QVector<Rule> &rules);
    // The player's automation: every received line meets it after the rules (never a secret
    // one), and it hears when the connection comes and goes. None by default; the hook
    // belongs to the caller and must outlive its use here.
    void setAutomation(AutomationHook *hook);
    // Whether the automation wants received lines may have changed (AutomationHook).
    void automationChanged();
    const RuleSet &ruleSet() const { return queue.ruleSet(); }
    // Own commands shown in the console (never a secret line).
    void setEchoCommands(bool on) { echoCommands = on; }
    bool echoesCommands() const { return echoCommands; }

signals:
    // Received text went into the store: once per turn of reading, or per chunk outside one
    // (a chunk without text too).
    void gameShown();
    // One of our own texts went into the store.
    void statusText(const QString &text);
    // A text of ours went into the store as it is (showNote).
    void noteText(const QString &text);
    // A command went out; the store got a line break for it, after the command itself when
    // shown is set (own commands shown, and not a secret line).
    void commandSent(const QString &cmd, bool shown);
    // A rule asks for the player's attention.
    void attention(bool bell);
    // Each received line once, in order, as plain text (no colour codes, no line feed); the
    // open end of the stream once its read is done (the rest of that line comes by itself).
    // Secret when it came while the server hid the typing (a password prompt's answer); with
    // how the player's rules would have it spoken (Alert for a line an alert rule took).
    void lineReceived(const QString &line, bool secret, SpeechKind kind);
    void serverEchoChanged(bool on);
    // The log could not be written (once per failure episode), as a status message.
    void logFailed(const QString &message);

private:
    bool connected() const;
    void sendPassword();

    QSettings *config;
    Crypto::Crypto *vault;
    SessionLink *link;

    QTextDecoder *decoder;
    ScrollbackStore m_store;
    ScrollbackWriter m_writer;
    OutputQueue queue;
    bool reading = false; // between holdDisplay(true) and holdDisplay(false)
    bool echoCommands = false;

    SessionLog log;
    bool reportingLogFailure = false;

    bool serverEcho = false;
    bool m_established = false;
    AutomationHook *m_automation = nullptr;

    LoginState m_login;
    QString m_promptTail; // the end of the text so far, for a name prompt cut by a read
};
