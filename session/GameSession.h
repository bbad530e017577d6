#pragma once

// The game session under the main window: the stream decoder, the session log, the automatic
// login, the server's echo state and the one path a command takes.

#include "ansi/ColourSpan.h"
#include "rules/RuleSet.h"
#include "session/LineAssembler.h"
#include "session/SessionLog.h"

#include <QObject>
#include <QString>
#include <QTimer>

class QSettings;
class QTextDecoder;
class SessionLink;
namespace Crypto
{
class Crypto;
}

// Everything of a game session that is not a widget. The main window owns one, feeds it the
// server's chunks, our own status texts and the player's commands, and shows what comes out.
//
// Received text and our own texts are two inputs and stay apart: a chunk is decoded as UTF-8
// with one decoder per connection (a character cut by a read boundary comes out whole), then
// logged, looked at by the automatic login and handed on as gameText(); a status text is
// logged and handed on as statusText() without ever passing that decoder, so it can never
// break a character or a colour code the stream is still holding back.
//
// The player's rules judge every received line once it is complete (a line that arrives in
// several chunks as a whole; a prompt once it has stood for PromptPauseMs): a gagged line is
// not shown (its colour codes still count for what follows), a highlighted one comes with its
// colour spans, an alert is asked for. While rules are in force the unterminated end of the
// stream waits to be judged before it is shown. Lines received while the server echoes (a
// password is being typed) only meet rules that neither show nor send anything.
//
// The automatic login answers the game's name prompt ("Spieler) ?") with the stored character
// name and, after that, its password prompt ("Password") with the stored password, each once
// per connection. A prompt is text on the line the game leaves open for the answer, the
// unterminated end of a chunk: the same words inside a finished line are somebody's chat. Once
// the player has logged in by hand (a command of their own after the game's name prompt came)
// or the password has gone out, the login stands down until the next connection.
class GameSession : public QObject
{
    Q_OBJECT

public:
    // Who a command comes from: the player (a typed line, a macro button, a keypad walk) or
    // the automatic login.
    enum class Source { Typed, Button, Keypad, Login };

    // How long the unterminated end of the stream must stand unchanged before it is given out
    // as a line of its own (a prompt).
    static constexpr int PromptPauseMs = 150;

    // The configuration (autologin, login and pass are read afresh for every chunk) and the
    // vault that decrypts the stored password belong to the caller and outlive the session.
    GameSession(QSettings *config, Crypto::Crypto *vault, SessionLink *link, QObject *parent = nullptr);
    ~GameSession() override;

    // A chunk of game text (protocol bytes already removed): logged, answered, shown.
    void receive(const char *bytes, int count);

    // A status text of our own: logged like game text (unless it reports the log's own
    // failure) and shown.
    void showStatus(const QString &text);

    // The one send path: nothing unless connected; the log (a line typed while the server
    // echoes is secret and stays out of it), then the command's UTF-8 bytes and a line feed.
    // True if the command went out.
    bool sendCommand(const QString &cmd, Source source);

    // The player ends a live connection: both prompts may be answered again.
    void userDisconnects();
    // A new connection stands: a new stream, and the login starts afresh.
    void connectionStarted();
    // The connection is gone.
    void connectionEnded();

    // The server echoes what is typed (it asked to, usually for a password).
    void setServerEcho(bool on);
    bool serverEchoes() const { return serverEcho; }

    // The session log: on starts a new file logs/<time stamp>.log below the working directory.
    void setLogging(bool on);
    bool isLogging() const { return log.isOn(); }
    // Starts logging into the given file (setLogging(true) with a path of its own).
    void startLog(const QString &path);
    QString logFileName() const { return log.fileName(); }
    void writeLog(const QString &text);

    // The login step of the pipeline, for one decoded chunk.
    void autoLogin(const QString &text);

    // While held, game text for the console is gathered and handed on as one gameText()
    // when the hold ends (the socket reads a portion of a flood in one turn: the console
    // then lays it out once, not once per read). Our own texts and a command's line break
    // hand on what was gathered first, so the order stays.
    void holdDisplay(bool hold);
    // Gathered text is handed on anyway once it is this long, so that showing it stays
    // within the socket's time for one turn (keys wait for the turn to end). Counted in
    // LayoutCost: characters that are dear to lay out count several times.
    static constexpr int HeldDisplayLimit = 4096;

    // The player's rules; the session judges with its own copy.
    void setRules(const QVector<Rule> &rules);
    const RuleSet &ruleSet() const { return rules; }
    // Own commands shown in the console (never a line typed while the server echoes).
    void setEchoCommands(bool on) { echoCommands = on; }
    bool echoesCommands() const { return echoCommands; }

signals:
    // Decoded game text, escape codes and all, for the console; spans the rules colour.
    void gameText(const QString &text, const ColourSpans &spans);
    // One of our own texts for the console.
    void statusText(const QString &text);
    // A command went out; the console gets a line break for it, after the command itself
    // when shown is set (own commands shown, and not a secret line).
    void commandSent(const QString &cmd, bool shown);
    // A rule asks for the player's attention.
    void attention(bool bell);
    // Each received line once, in order, as plain text (no colour codes, no line feed); the
    // unterminated end of the stream once it has stood for PromptPauseMs.
    void lineReceived(const QString &line);
    void serverEchoChanged(bool on);
    // The log could not be written (once per failure episode), as a status message.
    void logFailed(const QString &message);

private:
    void sendPassword();
    void flushPrompt();
    // Judges one line and adds what is to be shown of it to out, its spans shifted by
    // *shown (the characters out shows so far).
    void judgeLine(const QString &raw, const QString &plain, QString &out, ColourSpans &spans, int *shown);
    // Hands text for the console on, or gathers it while the display is held.
    void showGameText(const QString &text, const ColourSpans &spans, int shown);
    void flushDisplay();

    QSettings *config;
    Crypto::Crypto *vault;
    SessionLink *link;

    QTextDecoder *decoder;
    LineAssembler lines;
    QTimer promptTimer;
    RuleSet rules;
    Verdict verdict; // kept between lines, so judging allocates nothing
    bool holding = false;
    QString heldText; // gathered while the display is held
    ColourSpans heldSpans;
    int heldShown = 0; // characters heldText shows
    int heldCost = 0;  // its LayoutCost
    bool echoCommands = false;

    SessionLog log;
    bool reportingLogFailure = false;

    bool serverEcho = false;

    // The automatic login, for the current connection.
    bool nameSent = false;       // the name prompt has been answered
    bool passwordSent = false;   // the password has gone out
    bool loginPending = false;   // our name went out and no command of the player's since
    bool namePromptSeen = false; // the game's name prompt came, answered or not
    bool standingDown = false;   // logged in by hand, or done: no more answers
    QString openLineTail;        // the end of the unterminated line, across chunks
};
