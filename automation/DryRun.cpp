/*
 * Plays lines through the rules and through an Automation whose link only records, so that a
 * Result can tell what would have happened. run() splits its text with plainLines() and hands the
 * lines in order to runLine(), which has each one judged, received and then typed, and empties the
 * recorder between the steps. Rules, recorder and Automation live as long as the DryRun, so one
 * line follows another in the same Automation.
 */
#include "automation/DryRun.h"

#include "ansi/AnsiScanner.h"
#include "automation/Automation.h"
#include "rules/RuleSet.h"
#include "session/AutomationLink.h"

#include <QFile>

class DryRun::Recorder : public AutomationLink
{
public:
    bool isConnected() const override { return true; }
    bool sendCommand(const QString &cmd) override
    {
        sent << cmd;
        return true;
    }
    void echo(const QString &text) override { echoes << text; }
    void notify(const QString &message) override { messages << message; }

    QStringList sent;
    QStringList echoes;
    QStringList messages;
};

DryRun::DryRun(const QVector<Rule> &rules, const QVector<PatternAction> &triggers,
               const QVector<PatternAction> &aliases, const QString &scriptsDir, const QString &varsFile)
    : m_rules(std::make_unique<RuleSet>(rules)), m_recorder(std::make_unique<Recorder>()),
      m_automation(std::make_unique<Automation>(m_recorder.get()))
{
    // Nothing waits and nothing is dropped: every command is noted as it would be sent.
    m_automation->setRate(1 << 30, 0);
    m_automation->setTriggers(triggers);
    m_automation->setAliases(aliases);
    if (!scriptsDir.isEmpty())
        m_automation->setScriptsDir(scriptsDir, varsFile, false);
    // What is noted by now comes from the setup, not from a line. The messages stay for
    // loadMessages(); commands and echoes are dropped, or the first Result would begin with them.
    m_loadMessages = m_recorder->messages;
    m_recorder->messages.clear();
    m_recorder->sent.clear();
    m_recorder->echoes.clear();
}

// Defined here, where the classes behind the unique_ptrs are complete. Members go in reverse
// order, so the Automation is gone before the Recorder it points to.
DryRun::~DryRun() = default;

DryRun::Result DryRun::runLine(const QString &line)
{
    Result r;
    r.line = line;
    const Verdict v = m_rules->judge(line);
    r.ruleMatched = v.matched;
    r.highlighted = !v.spans.isEmpty();
    r.alert = v.alert;
    r.hidden = v.gag;
    // lineReceived() must stand left of the ||: the other way round, a line gagged by a rule would
    // never reach the triggers.
    r.hidden = m_automation->lineReceived(line, false) || r.hidden;
    r.sent.swap(m_recorder->sent);
    r.echoes.swap(m_recorder->echoes);
    r.aliasTaken = m_automation->lineTyped(line, false);
    // The swap above left the recorder's list empty, so what is in it now came from lineTyped()
    // alone.
    r.aliasSent.swap(m_recorder->sent);
    r.echoes += m_recorder->echoes;
    m_recorder->echoes.clear();
    r.messages.swap(m_recorder->messages);
    return r;
}

QVector<DryRun::Result> DryRun::run(const QString &text)
{
    QVector<Result> results;
    QStringList lines = plainLines(text);
    const bool cut = lines.size() > MaxLines;
    if (cut)
        lines = lines.mid(0, MaxLines);
    results.reserve(lines.size());
    for (const QString &line : qAsConst(lines))
        results.append(runLine(line));
    if (cut && !results.isEmpty())
        results.last().messages.append(
            QStringLiteral("Nur die ersten %1 Zeilen wurden durchgespielt.").arg(MaxLines));
    return results;
}

QStringList DryRun::plainLines(const QString &text)
{
    AnsiScanner scanner;
    scanner.feed(text);
    QString plain;
    plain.reserve(text.size());
    AnsiScanner::Token token;
    while (scanner.next(token)) {
        if (token.kind == AnsiScanner::Kind::Text)
            plain += token.text;
    }
    plain += scanner.heldTail();
    QStringList lines = plain.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and "", and the last is no line. Only one is removed: "a\n\n"
    // keeps its blank line, and an empty text gives no lines at all.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // behind the last line feed
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

// A true result may still come with a reason: the note that the log was cut at MaxLogBytes. When
// the whole file was read, *reason is left untouched.
bool DryRun::readLog(const QString &path, QString *text, QString *reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = QStringLiteral("%1 kann nicht gelesen werden: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.read(MaxLogBytes);
    *text = QString::fromUtf8(bytes);
    if (!file.atEnd())
        *reason =
            QStringLiteral("Nur die ersten %1 MiB von %2 wurden gelesen.").arg(MaxLogBytes >> 20).arg(path);
    return true;
}

// ruleMatched is not looked at: a rule that matched but neither highlights, hides nor alerts still
// gives "—".
QString DryRun::Result::describe() const
{
    QStringList parts;
    QStringList rule;
    if (highlighted)
        rule << QStringLiteral("hervorgehoben");
    if (hidden)
        rule << QStringLiteral("ausgeblendet");
    if (alert)
        rule << QStringLiteral("gemeldet");
    if (!rule.isEmpty())
        parts << rule.join(QStringLiteral(", "));
    auto quoted = [](const QStringList &commands) {
        QStringList q;
        for (const QString &c : commands)
            q << Rule::quoted(c);
        return q.join(QStringLiteral(", "));
    };
    if (!sent.isEmpty())
        parts << QStringLiteral("sendet %1").arg(quoted(sent));
    if (aliasTaken)
        parts << (aliasSent.isEmpty() ? QStringLiteral("getippt: Alias sendet nichts")
                                      : QStringLiteral("getippt: Alias sendet %1").arg(quoted(aliasSent)));
    if (!echoes.isEmpty())
        parts << QStringLiteral("zeigt %1").arg(quoted(echoes));
    for (const QString &m : messages)
        parts << m;
    return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral("; "));
}
