#pragma once

// What the scrollback gets, in the order things happened: received lines judged by the
// player's rules, and our own texts behind them.

#include "rules/RuleSet.h"
#include "scrollback/LineBuilder.h"
#include "speech/SpeechKind.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>

class AutomationHook;
class ScrollbackWriter;

// Received text is interpreted once, by the stream's interpreter of the writer, into styled
// lines (LineBuilder); while rules are in force each line is judged before it goes into the
// store: a gagged line is left out (its colour codes still count for what follows, since they
// were interpreted), a highlighted one gets the rule's colours over its runs. The open end of
// the stream (a prompt) is judged and stored as it stands once the read that brought it is
// done; what comes on that line later follows it and is judged by itself. A line past
// MaxLineLength characters is judged and stored in parts of that length, without line ends
// between them. Our own texts (status messages, a sent command, help texts, the news) never
// come before received text: they close the open line and wait behind whatever still waits to
// be judged.
//
// With the player's automation attached, every line meets it too, right after the rules, and
// waits for its word as for theirs: a trigger may hide the line, and what it sends comes
// behind the line. A line is secret when any of its text came while the server hid the
// typing, so a password prompt completed only after the echo is back stays secret.
//
// Judging has a time budget within each turn of the event loop (JudgeBudgetMs, the socket's
// time for one turn). Lines it cannot judge in time wait in order for the next turn, which
// the queue asks for itself; only a backlog past BacklogLimit characters is judged at once,
// so that a flood cannot make it grow without end. A rule that keeps running into the
// engine's step limit (RuleSet::takeRunaways) is switched off and named in one German line.
//
// What one turn of reading brings is one batch of the store: its readers bring themselves up
// to date once per turn.
class OutputQueue : public QObject
{
    Q_OBJECT

public:
    // The socket's time for one turn (QTelnet::TurnMilliseconds).
    static constexpr int JudgeBudgetMs = 8;
    // Received characters waiting to be judged before the budget no longer holds them back.
    static constexpr int BacklogLimit = 64 * 1024;
    // A line is judged in parts of at most this many characters.
    static constexpr int MaxLineLength = 4096;

    // Tests shorten the budget to see the backlog at work; negative restores the default.
    static void setJudgeBudget(int ms);

    // The writer (with its store) belongs to the caller and outlives the queue.
    explicit OutputQueue(ScrollbackWriter *writer, QObject *parent = nullptr);

    void setRules(const QVector<Rule> &rules);
    const RuleSet &ruleSet() const { return rules; }

    // The player's automation (triggers, scripts), or none; it outlives the queue's use of it.
    void setAutomation(AutomationHook *hook);
    // Whether the automation wants lines may have changed.
    void automationChanged();

    // Whether received lines are given out one by one (lineReceived has a listener).
    void setLinesWanted(bool wanted) { linesWanted = wanted; }

    // A turn of reading begins: the budget counts from now, and what is stored in it is one
    // batch of the store.
    void beginRead();
    // Decoded received text; secret when it came while the server hid the typing.
    void addReceived(const QString &text, bool secret);
    // The turn of reading is over. Unless the stream goes on at once (the socket stopped
    // only for its time limit), the open line is judged and stored as it stands; without rules
    // it is stored as it stands in any case.
    void endRead(bool streamGoesOn);
    // The stream ends (the connection closes or a new one starts): the open line is stored,
    // and a colour code held back at its end is forgotten.
    void endStream();

    void addStatus(const QString &text);
    void addCommand(const QString &cmd, bool shown);
    void addNote(const QString &text);

    // Nothing waits to be judged or stored.
    bool isIdle() const { return pending.empty(); }

signals:
    // Received text went into the store (once per turn of reading, or per chunk outside one).
    void gameShown();
    // Our own texts went into the store.
    void statusText(const QString &text);
    void commandSent(const QString &cmd, bool shown);
    void noteText(const QString &text);
    // Each received line once, in order, as plain text; a gagged one too. Secret when any of
    // its text came while the server hid the typing; with how the player's rules would have
    // it spoken (Alert for a line an alert rule took).
    void lineReceived(const QString &line, bool secret, SpeechKind kind);
    void attention(bool bell);
    // A rule was switched off: the German line that says so, for the status path.
    void ruleSwitchedOff(const QString &message);

private:
    struct Item {
        enum class Kind { Line, Open, Status, Command, Note };
        Kind kind;
        StyledLine line; // Line, Open
        QString text;    // our own text
        bool flag;       // Line, Open: received while secret; Command: shown
    };

    // Lines wait to be judged (by rules or automation) before they are stored.
    bool judging() const { return rules.isActive() || automationWants; }
    void judgingChanged(bool judged);
    void received(const StyledLine &line, bool part, bool secret);
    static int receivedCharacters(const Item &item);
    void push(Item item);
    // Judges and stores what waits, within the budget (unless the backlog is past its limit);
    // at least one line when `atLeastOne`.
    void process(bool atLeastOne);
    void show(Item &item);
    // Judges one line while rules or automation are in force, then stores it and gives it out.
    void store(StyledLine line, bool part, bool secret);
    static SpeechKind spokenAs(const Verdict &verdict);
    void takeOpenLine();
    void switchOffRunaways();
    void tellShown();

    ScrollbackWriter *writer;
    RuleSet rules;
    Verdict verdict; // kept between lines, so judging allocates nothing
    LineBuilder lines;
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
    bool shownAny = false; // received text stored since gameShown was last told

    static int s_budgetMs;
};
