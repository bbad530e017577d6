#pragma once

// What the console gets, in the order things happened: received text judged by the player's
// rules, and our own texts behind it.

#include "ansi/ColourSpan.h"
#include "rules/RuleSet.h"
#include "session/LineAssembler.h"
#include "speech/SpeechKind.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>

class AutomationHook;

// Received text becomes lines (LineAssembler); while rules are in force each line is judged
// before it is shown. The open end of the stream (a prompt) is judged and shown as it stands
// once the read that brought it is done; what comes on that line later is shown after it and
// judged by itself. Our own texts (status messages, a sent command, help texts, the news) are
// never shown before received text: they close the open line and wait behind whatever still
// waits to be judged.
//
// Judging has a time budget within each turn of the event loop (JudgeBudgetMs, the socket's
// time for one turn). Lines it cannot judge in time wait in order for the next turn, which
// the queue asks for itself; only a backlog past BacklogLimit characters is judged at once,
// so that a flood cannot make it grow without end. A rule that keeps running into the
// engine's step limit (RuleSet::takeRunaways) is switched off and named in one German line.
//
// With the player's automation attached, every line meets it too, right after the rules, and
// waits for its word as for theirs: a trigger may hide the line, and what it sends comes
// behind the line. A line is secret when any of its text came while the server hid the
// typing, so a password prompt completed only after the echo is back stays secret.
class OutputQueue : public QObject
{
    Q_OBJECT

public:
    // The socket's time for one turn (QTelnet::TurnMilliseconds).
    static constexpr int JudgeBudgetMs = 8;
    // Received characters waiting to be judged before the budget no longer holds them back.
    static constexpr int BacklogLimit = 64 * 1024;
    // Gathered text is handed on once it is this long (in LayoutCost), so that showing it
    // stays within the socket's time for one turn.
    static constexpr int HeldDisplayLimit = 4096;

    // Tests shorten the budget to see the backlog at work; negative restores the default.
    static void setJudgeBudget(int ms);

    explicit OutputQueue(QObject *parent = nullptr);

    void setRules(const QVector<Rule> &rules);
    const RuleSet &ruleSet() const { return rules; }
    // The player's automation (triggers, scripts), or none; it outlives the queue's use of it.
    void setAutomation(AutomationHook *hook);
    // Whether the automation wants lines may have changed.
    void automationChanged();

    // Whether received lines are given out one by one (lineReceived has a listener).
    void setLinesWanted(bool wanted) { linesWanted = wanted; }

    // A turn of reading begins: the budget counts from now, and what is shown in it is
    // handed on together when it ends.
    void beginRead();
    // Decoded received text; secret when it came while the server hid the typing.
    void addReceived(const QString &text, bool secret);
    // The turn of reading is over. Unless the stream goes on at once (the socket stopped
    // only for its time limit), the open line is judged and shown as it stands.
    void endRead(bool streamGoesOn);
    // The stream ends (the connection closes or a new one starts): the open line is shown.
    void endStream();

    void addStatus(const QString &text);
    void addCommand(const QString &cmd, bool shown);
    void addNote(const QString &text);

    // Nothing waits to be judged or shown.
    bool isIdle() const { return pending.empty(); }

signals:
    void gameText(const QString &text, const ColourSpans &spans);
    void statusText(const QString &text);
    void commandSent(const QString &cmd, bool shown);
    void noteText(const QString &text);
    // A received line, and how the rules would have it spoken (an alert rule's line first).
    void lineReceived(const QString &line, SpeechKind kind);
    void attention(bool bell);
    // A rule was switched off: the German line that says so, for the status path.
    void ruleSwitchedOff(const QString &message);

private:
    struct Item {
        enum class Kind { Line, Open, Status, Command, Note };
        Kind kind;
        QString text;  // the line as received (codes and line feed), or our own text
        QString plain; // Line, Open: without codes and line feed
        bool flag;     // Line, Open: received while secret; Command: shown
    };

    // Lines wait to be judged (by rules or automation) before they are shown.
    bool judging() const { return rules.isActive() || automationWants; }
    void judgingChanged(bool judged);
    void push(Item item);
    // Judges and shows what waits, within the budget unless `always`; at least one line
    // when `atLeastOne`.
    void process(bool atLeastOne);
    void show(Item &item);
    void judge(const Item &item);
    static SpeechKind spokenAs(const Verdict &verdict);
    void takeOpenLine();
    void showGameText(const QString &text, const ColourSpans &spans, int shown);
    void flushDisplay();
    void switchOffRunaways();

    RuleSet rules;
    Verdict verdict; // kept between lines, so judging allocates nothing
    LineAssembler lines;
    bool linesWanted = false;
    bool lastSecret = false; // some of the open line's text came while secret
    AutomationHook *automation = nullptr;
    bool automationWants = false; // what automation->wantsLines() said last

    std::deque<Item> pending;
    int pendingChars = 0; // received characters in pending
    QElapsedTimer turn;
    QTimer later; // the next turn's share of the backlog
    bool reading = false;
    bool processing = false;

    QString heldText; // gathered while a turn of reading or a pass over the queue runs
    ColourSpans heldSpans;
    int heldShown = 0;    // characters heldText shows
    int heldCost = 0;     // its LayoutCost
    bool heldAny = false; // something was gathered, if only an empty chunk

    static int s_budgetMs;
};
