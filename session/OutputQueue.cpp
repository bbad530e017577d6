#include "session/OutputQueue.h"

#include "ansi/AnsiScanner.h"
#include "ansi/LayoutCost.h"
#include "session/AutomationHook.h"

#include <utility>

int OutputQueue::s_budgetMs = OutputQueue::JudgeBudgetMs;

void OutputQueue::setJudgeBudget(int ms)
{
    s_budgetMs = ms < 0 ? JudgeBudgetMs : ms;
}

OutputQueue::OutputQueue(QObject *parent) : QObject(parent)
{
    later.setSingleShot(true);
    later.setInterval(0);
    connect(&later, &QTimer::timeout, this, [this] {
        turn.start();
        process(true);
    });
    turn.start();
}

void OutputQueue::setRules(const QVector<Rule> &list)
{
    const bool judged = judging();
    rules.setRules(list);
    judgingChanged(judged);
}

void OutputQueue::setAutomation(AutomationHook *hook)
{
    automation = hook;
    automationChanged();
}

void OutputQueue::automationChanged()
{
    const bool judged = judging();
    automationWants = automation && automation->wantsLines();
    judgingChanged(judged);
}

void OutputQueue::judgingChanged(bool judged)
{
    const bool judges = judging();
    if (judged && !judges) {
        // Nothing is judged any more: what waits is shown now, the open line as it stands.
        takeOpenLine();
        lines.setKeepRaw(false);
        process(false);
    } else if (!judged && judges) {
        // The part of the open line shown already stays as it is (and goes to the listeners
        // now); the rest of the line is judged by itself.
        const QString shownPart = lines.takePartial();
        if (linesWanted && !shownPart.isEmpty())
            emit lineReceived(shownPart, SpeechKind::Normal);
        lines.setKeepRaw(true);
    }
}

void OutputQueue::beginRead()
{
    reading = true;
    turn.start();
}

void OutputQueue::addReceived(const QString &text, bool secret)
{
    if (!reading)
        turn.start();
    // The open line is secret if any of its text came while secret; a line completed in
    // this chunk carries what its beginning had.
    bool carried = lastSecret;
    lastSecret = secret;
    if (!lines.keepsRaw()) {
        // No rules: the text is shown as it comes. Lines cost a pass over the text; they are
        // cut only while somebody listens.
        showGameText(text, ColourSpans(), 0);
        if (linesWanted) {
            lines.feed(text, [this](const QString &, const QString &plain) {
                emit lineReceived(plain, SpeechKind::Normal);
            });
        }
        if (!reading)
            flushDisplay();
        return;
    }
    lines.feed(text, [this, secret, &carried](const QString &raw, const QString &plain) {
        push(Item{Item::Kind::Line, raw, plain, secret || carried});
        carried = false;
    });
    lastSecret = secret || (carried && lines.hasPartial());
    process(false);
}

void OutputQueue::endRead(bool streamGoesOn)
{
    reading = false;
    if (!streamGoesOn)
        takeOpenLine();
    process(false);
    flushDisplay();
}

void OutputQueue::endStream()
{
    takeOpenLine();
    lines.reset();
    process(false);
}

void OutputQueue::addStatus(const QString &text)
{
    takeOpenLine();
    push(Item{Item::Kind::Status, text, QString(), false});
    process(false);
}

void OutputQueue::addCommand(const QString &cmd, bool shown)
{
    takeOpenLine();
    push(Item{Item::Kind::Command, cmd, QString(), shown});
    process(false);
}

void OutputQueue::addNote(const QString &text)
{
    takeOpenLine();
    push(Item{Item::Kind::Note, text, QString(), false});
    process(false);
}

void OutputQueue::push(Item item)
{
    if (item.kind == Item::Kind::Line || item.kind == Item::Kind::Open)
        pendingChars += item.text.size();
    pending.push_back(std::move(item));
}

void OutputQueue::takeOpenLine()
{
    if (!lines.hasPartial())
        return;
    QString raw;
    const QString plain = lines.takePartial(&raw);
    if (lines.keepsRaw()) {
        push(Item{Item::Kind::Open, raw, plain, lastSecret});
        return;
    }
    // Shown as it came; only the listeners still have to hear of it.
    if (linesWanted && !plain.isEmpty())
        emit lineReceived(plain, SpeechKind::Normal);
}

void OutputQueue::process(bool atLeastOne)
{
    // Whatever a receiver adds while this runs (a status line, say) is taken by this loop.
    if (processing)
        return;
    processing = true;
    bool judgedOne = false;
    while (!pending.empty()) {
        const Item::Kind kind = pending.front().kind;
        const bool judges = (kind == Item::Kind::Line || kind == Item::Kind::Open) && judging();
        if (judges && !(atLeastOne && !judgedOne) && pendingChars <= BacklogLimit &&
            turn.elapsed() >= s_budgetMs) {
            // The turn's time is used up: the rest waits, in order, for the next turn.
            later.start();
            break;
        }
        Item item = std::move(pending.front());
        pending.pop_front();
        if (kind == Item::Kind::Line || kind == Item::Kind::Open)
            pendingChars -= item.text.size();
        show(item);
        judgedOne = judgedOne || judges;
    }
    processing = false;
    if (!reading)
        flushDisplay();
}

void OutputQueue::show(Item &item)
{
    switch (item.kind) {
    case Item::Kind::Line:
    case Item::Kind::Open: {
        const bool line = item.kind == Item::Kind::Line;
        SpeechKind spoken = SpeechKind::Normal;
        // A prompt of colour codes alone has nothing to judge or to hear.
        if (judging() && (line || !item.plain.isEmpty())) {
            judge(item);
            spoken = spokenAs(verdict);
        } else {
            showGameText(item.text, ColourSpans(),
                         item.plain.size() + (item.text.endsWith(QLatin1Char('\n')) ? 1 : 0));
        }
        if (linesWanted && (line || !item.plain.isEmpty()))
            emit lineReceived(item.plain, spoken);
        break;
    }
    case Item::Kind::Status:
        flushDisplay();
        emit statusText(item.text);
        break;
    case Item::Kind::Command:
        flushDisplay();
        emit commandSent(item.text, item.flag);
        break;
    case Item::Kind::Note:
        flushDisplay();
        emit noteText(item.text);
        break;
    }
}

SpeechKind OutputQueue::spokenAs(const Verdict &verdict)
{
    // A rule's own choice holds; a line the player asked to be told of goes before other
    // waiting speech, and is never given up either.
    if (verdict.speech == Rule::Speech::NeverRead)
        return SpeechKind::Never;
    if (verdict.alert)
        return SpeechKind::Alert;
    return verdict.speech == Rule::Speech::AlwaysRead ? SpeechKind::Always : SpeechKind::Normal;
}

void OutputQueue::judge(const Item &item)
{
    if (rules.isActive())
        rules.judge(item.plain, &verdict, item.flag ? RuleSet::Line::Secret : RuleSet::Line::Plain);
    else
        verdict.clear();
    if (verdict.alert)
        emit attention(verdict.bell);
    // Automation never hears of a secret line; what it sends now comes behind this line.
    const bool hidden = automationWants && automation->lineReceived(item.plain, item.flag);
    if (verdict.gag || hidden) {
        // Not shown; its colour codes still set the colours of what follows.
        QString codes;
        AnsiScanner scanner;
        scanner.feed(item.text);
        AnsiScanner::Token token;
        while (scanner.next(token)) {
            if (token.kind == AnsiScanner::Kind::Codes)
                codes += token.text;
        }
        if (!codes.isEmpty())
            showGameText(codes, ColourSpans(), 0);
    } else {
        ColourSpans spans;
        spans.reserve(verdict.spans.size());
        for (const Verdict::Span &span : verdict.spans)
            spans.append(ColourSpan{span.start, span.length, span.foreground, span.background});
        const int shown = item.plain.size() + (item.text.endsWith(QLatin1Char('\n')) ? 1 : 0);
        showGameText(item.text, spans, shown);
    }
    if (verdict.limited)
        switchOffRunaways();
}

void OutputQueue::switchOffRunaways()
{
    const QVector<int> off = rules.takeRunaways();
    for (int index : off) {
        emit ruleSwitchedOff(tr("\n<Kelvor> Regel %1 %2 abgeschaltet: Sie braucht für eine Zeile zu lange.\n")
                                 .arg(index + 1)
                                 .arg(Rule::quoted(rules.rules().at(index).pattern)));
    }
    if (!off.isEmpty() && !judging()) {
        // The last rule is gone: what waits is shown as it is.
        takeOpenLine();
        lines.setKeepRaw(false);
    }
}

void OutputQueue::showGameText(const QString &text, const ColourSpans &spans, int shown)
{
    if (!reading && !processing) {
        emit gameText(text, spans);
        return;
    }
    for (ColourSpan span : spans) {
        span.start += heldShown;
        heldSpans.append(span);
    }
    heldText += text;
    heldAny = true;
    heldShown += shown;
    heldCost += LayoutCost::of(text);
    if (heldCost >= HeldDisplayLimit)
        flushDisplay();
}

void OutputQueue::flushDisplay()
{
    // A chunk without text is handed on as well: the console still goes to the end for it.
    if (!heldAny)
        return;
    heldAny = false;
    QString text;
    text.swap(heldText);
    ColourSpans spans;
    spans.swap(heldSpans);
    heldShown = 0;
    heldCost = 0;
    emit gameText(text, spans);
}
