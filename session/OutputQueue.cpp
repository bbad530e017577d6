#include "session/OutputQueue.h"

#include "scrollback/ScrollbackStore.h"
#include "scrollback/ScrollbackWriter.h"
#include "session/AutomationHook.h"

#include <QDateTime>

#include <utility>

int OutputQueue::s_budgetMs = OutputQueue::JudgeBudgetMs;

void OutputQueue::setJudgeBudget(int ms)
{
    s_budgetMs = ms < 0 ? JudgeBudgetMs : ms;
}

OutputQueue::OutputQueue(ScrollbackWriter *w, QObject *parent) : QObject(parent), writer(w)
{
    later.setSingleShot(true);
    later.setInterval(0);
    connect(&later, &QTimer::timeout, this, [this] {
        turn.start();
        const ScrollbackStore::Batch batch(writer->store());
        process(true);
        tellShown();
    });
    turn.start();
}

void OutputQueue::setRules(const QVector<Rule> &list)
{
    const bool judged = judging();
    // Rules coming: the open line so far is stored as it is (and goes to the listeners now);
    // the rest of the line is judged by itself.
    if (!judged)
        takeOpenLine();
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
    if (!judged)
        takeOpenLine();
    automationWants = automation && automation->wantsLines();
    judgingChanged(judged);
}

void OutputQueue::judgingChanged(bool judged)
{
    const ScrollbackStore::Batch batch(writer->store());
    if (judged && !judging()) {
        // Nothing is judged any more: what waits is stored now, the open line as it stands.
        takeOpenLine();
        process(false);
    }
    tellShown();
}

void OutputQueue::beginRead()
{
    if (!reading)
        writer->store()->beginBatch();
    reading = true;
    turn.start();
}

void OutputQueue::addReceived(const QString &text, bool secret)
{
    if (!reading)
        turn.start();
    const ScrollbackStore::Batch batch(writer->store());
    // Every chunk counts as shown, one without text too: the console still goes to its end.
    shownAny = true;
    // The open line is secret if any of its text came while secret; a line completed in this
    // chunk carries what its beginning had.
    bool carried = lastSecret;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    auto completed = [&](const StyledLine &line) {
        received(line, false, secret || carried);
        carried = false;
    };
    writer->stream().feed(text, [&](QStringView piece, const Rendition &rendition) {
        // Line by line, and a line without end in parts of MaxLineLength characters, each
        // judged and stored by itself.
        while (!piece.isEmpty()) {
            const qsizetype end = piece.indexOf(QLatin1Char('\n'));
            const qsizetype room = MaxLineLength - lines.openLine().text.size();
            const qsizetype take = end >= 0 && end <= room ? end + 1 : qMin<qsizetype>(room, piece.size());
            lines.write(piece.left(take), rendition, StyledLine::Kind::Game, now, completed);
            piece = piece.mid(take);
            if (lines.openLine().text.size() >= MaxLineLength) {
                received(lines.takeOpenLine(), true, secret || carried);
                carried = false;
            }
        }
    });
    // A chunk that ends at a line end leaves nothing to carry: the next line begins afresh.
    lastSecret = lines.hasOpenLine() && (secret || carried);
    process(false);
    if (!reading)
        tellShown();
}

void OutputQueue::received(const StyledLine &line, bool part, bool secret)
{
    if (!judging() && pending.empty()) {
        // Nothing to judge and nothing before it: into the store at once.
        store(line, part, secret);
        return;
    }
    push(Item{part ? Item::Kind::Open : Item::Kind::Line, line, QString(), secret});
}

void OutputQueue::endRead(bool streamGoesOn)
{
    // With nothing to judge, the open line is shown as it came.
    if (!streamGoesOn || !judging())
        takeOpenLine();
    process(false);
    if (reading) {
        reading = false;
        writer->store()->endBatch();
    }
    tellShown();
}

void OutputQueue::endStream()
{
    const ScrollbackStore::Batch batch(writer->store());
    takeOpenLine();
    writer->stream().resetStream();
    process(false);
    tellShown();
}

void OutputQueue::addStatus(const QString &text)
{
    takeOpenLine();
    push(Item{Item::Kind::Status, StyledLine(), text, false});
    process(false);
    tellShown();
}

void OutputQueue::addCommand(const QString &cmd, bool shown)
{
    takeOpenLine();
    push(Item{Item::Kind::Command, StyledLine(), cmd, shown});
    process(false);
    tellShown();
}

void OutputQueue::addNote(const QString &text)
{
    takeOpenLine();
    push(Item{Item::Kind::Note, StyledLine(), text, false});
    process(false);
    tellShown();
}

int OutputQueue::receivedCharacters(const Item &item)
{
    // A whole line's line feed was received too.
    switch (item.kind) {
    case Item::Kind::Line:
        return item.line.text.size() + 1;
    case Item::Kind::Open:
        return item.line.text.size();
    default:
        return 0;
    }
}

void OutputQueue::push(Item item)
{
    pendingChars += receivedCharacters(item);
    pending.push_back(std::move(item));
}

void OutputQueue::takeOpenLine()
{
    if (!lines.hasOpenLine())
        return;
    // The rest of the line, when it comes, carries what this part had.
    received(lines.takeOpenLine(), true, lastSecret);
}

void OutputQueue::process(bool atLeastOne)
{
    // Whatever a receiver adds while this runs (a status line, say) is taken by this loop.
    if (processing)
        return;
    processing = true;
    const ScrollbackStore::Batch batch(writer->store());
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
        pendingChars -= receivedCharacters(item);
        show(item);
        judgedOne = judgedOne || judges;
    }
    processing = false;
}

void OutputQueue::show(Item &item)
{
    switch (item.kind) {
    case Item::Kind::Line:
    case Item::Kind::Open:
        store(std::move(item.line), item.kind == Item::Kind::Open, item.flag);
        break;
    case Item::Kind::Status:
        writer->writeStatus(item.text);
        emit statusText(item.text);
        break;
    case Item::Kind::Command:
        writer->writeCommand(item.text, item.flag);
        emit commandSent(item.text, item.flag);
        break;
    case Item::Kind::Note:
        writer->writePlain(item.text);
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

void OutputQueue::store(StyledLine line, bool part, bool secret)
{
    // A part without text (colour codes alone) has nothing to judge or to hear.
    const bool says = !part || !line.text.isEmpty();
    bool gagged = false;
    bool limited = false;
    SpeechKind spoken = SpeechKind::Normal;
    if (judging() && says) {
        if (rules.isActive())
            rules.judge(line.text, &verdict, secret ? RuleSet::Line::Secret : RuleSet::Line::Plain);
        else
            verdict.clear();
        if (verdict.alert)
            emit attention(verdict.bell);
        // Automation never hears of a secret line; what it sends now comes behind this line.
        const bool hidden = automationWants && automation->lineReceived(line.text, secret);
        gagged = verdict.gag || hidden;
        limited = verdict.limited;
        spoken = spokenAs(verdict);
        if (!gagged) {
            for (const Verdict::Span &span : verdict.spans)
                line.highlight(span.start, span.length, span.foreground, span.background);
        }
    }
    // A gagged line is left out; its colour codes were interpreted and count for what follows.
    if (!gagged) {
        if (part)
            writer->writeStreamPart(line);
        else
            writer->writeStreamLine(line);
        shownAny = true;
    }
    if (linesWanted && says)
        emit lineReceived(line.text, secret, spoken);
    if (limited)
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
        // The last rule is gone: what waits is stored as it is.
        takeOpenLine();
    }
}

void OutputQueue::tellShown()
{
    if (reading || processing || !shownAny)
        return;
    shownAny = false;
    emit gameShown();
}
