// libFuzzer target for the receive path behind the telnet socket: GameSession::receive with a
// few rules of every kind the rule set screens differently, its line assembler, and the
// rules judging each line.
//
// The first input byte picks a read size, the second whether the automatic login is on; the
// rest is the game text (protocol bytes already removed, so anything at all). The session
// is fed the text once whole and once in reads of that size, and what the socket relies on
// is checked:
//   - how the text is cut into reads changes neither the lines received, nor the text shown,
//     nor the alerts (the login is off for this; it answers prompts at the end of a read by
//     design);
//   - no received line holds a line feed or is longer than the assembler's bound;
//   - the rules' verdict on every line has spans inside the line, sorted, apart, not empty;
//     the session's colour spans are not empty and do not overlap;
//   - the line assembler gives the same lines for the decoded text whole and in pieces;
//   - received text never makes the session send anything but the login: nothing, the
//     name, or the name and then the password, each once;
//   - afterwards a typed command still goes out.

#include "config/Config.h"
#include "crypto/Crypto.h"
#include "rules/Rule.h"
#include "rules/RuleSet.h"
#include "session/GameSession.h"
#include "session/LineAssembler.h"
#include "session/OutputQueue.h"
#include "session/SessionLink.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{

const QString kName = QStringLiteral("Alrik");
const QString kPassword = QStringLiteral("geheim");

// Connected, and records what the session sends. While `more` is set the socket has more to
// read at once, as in a flood cut into reads: the line a read ends in then waits for the next.
class RecordingLink : public SessionLink
{
public:
    bool isConnected() const override { return true; }
    bool moreToRead() const override { return more; }
    void send(const QByteArray &bytes) override { sent += bytes; }
    QByteArray sent;
    bool more = false;
};

struct World {
    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir dir;
    std::unique_ptr<QSettings> config;
    // Keeps its key in the configuration file beside the executable, so it is made once the
    // application object knows where that is.
    std::unique_ptr<Crypto::Crypto> vault;
    QVector<Rule> rules;
    RuleSet ruleSet;
    QString storedPassword;
};

World *world = nullptr;

void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "receive path invariant broken: %s\n", what);
        std::abort();
    }
}

Rule rule(const char *pattern, bool regex)
{
    Rule r;
    r.pattern = QString::fromUtf8(pattern);
    r.regex = regex;
    return r;
}

// Plain text found by its character pairs, a line highlight, a gag, an alert, a regular
// expression without pairs (screened by the common alternation) and one with a back
// reference (searched on every line).
QVector<Rule> fewRules()
{
    Rule ork = rule("Ork", false);
    ork.foreground = 1;
    Rule gold = rule("^\\d+ Gold", true);
    gold.scope = Rule::Scope::Line;
    gold.background = 4;
    Rule gag = rule("Werbung", false);
    gag.gag = true;
    Rule mira = rule("mira", true);
    mira.alert = true;
    mira.bell = true;
    Rule beasts = rule("Drache|Troll", true);
    beasts.foreground = 3;
    beasts.background = 0;
    Rule repeated = rule("(\\w)\\1{3}", true);
    repeated.foreground = 2;
    return {ork, gold, gag, mira, beasts, repeated};
}

// What one session made of the text.
struct Outcome {
    QStringList lines;
    QString shown;
    int alerts = 0;
    QByteArray sent;
};

bool isUtf8(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// The text with every run of replacement characters made one.
QString collapsed(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QChar::ReplacementCharacter && out.endsWith(QChar::ReplacementCharacter))
            continue;
        out += c;
    }
    return out;
}

void checkVerdict(const QString &line)
{
    const Verdict v = world->ruleSet.judge(line);
    int end = 0;
    for (const Verdict::Span &s : v.spans) {
        require(s.length > 0, "empty verdict span");
        require(s.start >= end, "verdict spans unsorted or overlapping");
        end = s.start + s.length;
        require(end <= line.size(), "verdict span past the end of the line");
    }
}

Outcome run(const QByteArray &text, int chunk, bool login)
{
    Config::setText(world->config.get(), Config::userKey(Config::Autologin),
                    login ? QStringLiteral("1") : QStringLiteral("0"));
    RecordingLink link;
    Outcome out;
    {
        GameSession session(world->config.get(), world->vault.get(), &link);
        session.connectionStarted(); // the connection stands, as when the socket reports it
        session.setRules(world->rules);
        QObject::connect(&session, &GameSession::lineReceived, [&](const QString &line) {
            require(!line.contains(QLatin1Char('\n')), "a received line holds a line feed");
            require(line.size() <= LineAssembler::MaxLineLength, "a received line past the bound");
            checkVerdict(line);
            out.lines << line;
        });
        QObject::connect(&session, &GameSession::gameText,
                         [&](const QString &shown, const ColourSpans &spans) {
                             int end = 0;
                             for (const ColourSpan &s : spans) {
                                 require(s.start >= 0 && s.length > 0, "empty or negative colour span");
                                 require(s.start >= end, "colour spans unsorted or overlapping");
                                 end = s.start + s.length;
                             }
                             out.shown += shown;
                         });
        QObject::connect(&session, &GameSession::attention, [&](bool) { ++out.alerts; });
        for (int at = 0; at < text.size(); at += chunk) {
            const int len = std::min(chunk, int(text.size()) - at);
            // One turn of the socket's reading per chunk, as the window holds the display for it.
            link.more = at + len < text.size();
            session.holdDisplay(true);
            session.receive(text.constData() + at, len);
            session.holdDisplay(false);
        }
        out.sent = link.sent;

        // Whatever came before, a typed command still goes out, and only it.
        bool told = false;
        QObject::connect(&session, &GameSession::commandSent,
                         [&](const QString &cmd, bool) { told = cmd == QLatin1String("schau"); });
        require(session.sendCommand(QStringLiteral("schau"), GameSession::Source::Typed),
                "a typed command did not go out");
        require(told, "a sent command was not told");
        require(link.sent == out.sent + "schau\n", "a typed command went out changed");
    }
    return out;
}

// The line assembler on the decoded text, whole and in pieces of about `chunk` characters
// (never between the halves of a surrogate pair: the decoder hands on whole characters).
void checkAssembler(const QByteArray &bytes, int chunk)
{
    const QString text = QString::fromUtf8(bytes);
    auto collect = [](QStringList &into) {
        return [&into](const QString &, const QString &plain) { into << plain; };
    };
    QStringList whole, pieces;
    LineAssembler a;
    a.feed(text, collect(whole));
    const QString wholeRest = a.takePartial();
    LineAssembler b;
    for (int at = 0; at < text.size();) {
        int len = std::min(chunk, int(text.size()) - at);
        if (at + len < text.size() && text.at(at + len - 1).isHighSurrogate())
            ++len;
        b.feed(text.mid(at, len), collect(pieces));
        at += len;
    }
    require(whole == pieces, "the assembler's lines depend on how the text is cut");
    require(b.takePartial() == wholeRest, "the assembler's open line depends on how the text is cut");
    for (const QString &line : whole) {
        require(!line.contains(QLatin1Char('\n')), "an assembled line holds a line feed");
        require(line.size() <= LineAssembler::MaxLineLength, "an assembled line past the bound");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    world = new World;
    world->app.reset(new QCoreApplication(*argc, *argv));
    if (!world->dir.isValid())
        std::abort();
    world->config.reset(
        new QSettings(world->dir.filePath(QStringLiteral("Kelvor.kv")), QSettings::IniFormat));
    Config::setText(world->config.get(), Config::userKey(Config::Login), kName);
    world->vault.reset(new Crypto::Crypto);
    world->storedPassword = world->vault->EncryptBase64(kPassword);
    Config::setText(world->config.get(), Config::userKey(Config::Pass), world->storedPassword);
    // Judging within a turn's time would leave lines for a later turn of an event loop that the
    // fuzzer never runs, and how much fits in a turn depends on the machine: the invariants are
    // about what comes out, so every turn judges all it has.
    OutputQueue::setJudgeBudget(1 << 30);
    world->rules = fewRules();
    world->ruleSet.setRules(world->rules);
    for (const Rule &r : world->rules)
        require(r.problem().isEmpty(), "a rule of the harness has a problem");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int chunk = data[0] % 64 + 1;
    const bool login = data[1] & 1;
    const QByteArray text(reinterpret_cast<const char *>(data + 2), int(size - 2));

    const Outcome whole = run(text, qMax(1, int(text.size())), false);
    const Outcome split = run(text, chunk, false);
    if (isUtf8(text)) {
        require(whole.lines == split.lines, "the lines received depend on how the text is cut");
        require(whole.shown == split.shown, "the text shown depends on how the text is cut");
        require(whole.alerts == split.alerts, "the alerts depend on how the text is cut");
    } else {
        // Qt's decoder marks a broken sequence with one replacement character per byte when
        // it sees the sequence whole, but with one for all of it when a read ends inside it;
        // the number of marks may then move where an overlong line is cut. The text itself
        // must still be the same.
        require(collapsed(whole.lines.join(QString())) == collapsed(split.lines.join(QString())),
                "the lines received depend on how the text is cut");
        require(collapsed(whole.shown) == collapsed(split.shown),
                "the text shown depends on how the text is cut");
    }
    require(whole.sent.isEmpty() && split.sent.isEmpty(), "received text made the session send");

    if (login) {
        const QByteArray name = kName.toUtf8() + '\n';
        const QByteArray sent = run(text, chunk, true).sent;
        require(sent.isEmpty() || sent == name || sent == name + kPassword.toUtf8() + '\n',
                "the login sent something else than the name and then the password, once each");
    }
    checkAssembler(text, chunk);
    return 0;
}
