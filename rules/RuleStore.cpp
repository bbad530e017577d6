/*
 * Converts rules to and from the text entries of a numbered settings group. On the way in, load()
 * has each entry turned into a rule by fromEntry() and collects the refused ones in m_kept; on the
 * way out, save() passes the rules through toEntry() and hands m_kept on with them. So load() has
 * to come before save(), or m_kept is still empty and there is nothing to carry over. toEntry()
 * and fromEntry() share the key names below and must change together.
 */
#include "rules/RuleStore.h"

#include "config/Extras.h"
#include "rules/NumberedGroup.h"

#include <QSettings>

namespace
{

const QString Pattern = QString::fromLatin1(Extras::RulePattern);
const QString Regex = QStringLiteral("regex");
const QString Case = QStringLiteral("case");
const QString Enabled = QStringLiteral("enabled");
const QString Scope = QStringLiteral("scope");
const QString Foreground = QStringLiteral("fg");
const QString Background = QStringLiteral("bg");
const QString Gag = QStringLiteral("gag");
const QString Alert = QStringLiteral("alert");
const QString Bell = QStringLiteral("bell");
const QString Send = QStringLiteral("send");
const QString Speech = QStringLiteral("speech");

QString group()
{
    return QString::fromLatin1(Extras::GroupRules);
}

// The counterpart of readColour(): no colour becomes an empty text, because a written "-1" would
// be refused as out of range when read back.
QString colourText(int colour)
{
    return colour == Rule::NoColour ? QString() : QString::number(colour);
}

// Leaves *out alone on failure and fills *reason instead. A missing key gives an empty text and so
// counts as no colour, just like an empty value.
bool readColour(const QMap<QString, QVariant> &entry, const QString &key, const QString &what, int *out,
                QString *reason)
{
    const QString value = entry.value(key).toString().trimmed();
    if (value.isEmpty()) {
        *out = Rule::NoColour;
        return true;
    }
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok) {
        *reason = QStringLiteral("%1 %2 ist keine Zahl").arg(what, Rule::quoted(value));
        return false;
    }
    // A number can still be no colour: "15" passes, "16" and "-1" do not.
    if (n < 0 || n >= Rule::ColourCount) {
        *reason = QStringLiteral("%1 %2 gibt es nicht (0 bis 15)").arg(what).arg(n);
        return false;
    }
    *out = n;
    return true;
}

} // namespace

RuleStore::RuleStore(QSettings *settings) : m_settings(settings) {}

// Writes every key, even for a side without colour or for usual speech, where the value is empty;
// fromEntry() turns these empty values back into the defaults.
QMap<QString, QString> RuleStore::toEntry(const Rule &rule)
{
    return {
        {Pattern, rule.pattern},
        {Regex, NumberedGroup::flagText(rule.regex)},
        {Case, NumberedGroup::flagText(rule.caseSensitive)},
        {Enabled, NumberedGroup::flagText(rule.enabled)},
        {Scope, rule.scope == Rule::Scope::Line ? QStringLiteral("line") : QStringLiteral("match")},
        {Foreground, colourText(rule.foreground)},
        {Background, colourText(rule.background)},
        {Gag, NumberedGroup::flagText(rule.gag)},
        {Alert, NumberedGroup::flagText(rule.alert)},
        {Bell, NumberedGroup::flagText(rule.bell)},
        {Send, rule.commands},
        {Speech, rule.speech == Rule::Speech::AlwaysRead  ? QStringLiteral("always")
                 : rule.speech == Rule::Speech::NeverRead ? QStringLiteral("never")
                                                          : QString()},
    };
}

bool RuleStore::fromEntry(const QMap<QString, QVariant> &entry, Rule *rule, QString *reason)
{
    // Filled in a local rule and copied out at the end, so a refused entry leaves the caller's
    // *rule untouched.
    Rule r;
    // Pattern and commands are not trimmed, unlike scope, speech and colours: a blank at either
    // end may be part of what the player wants matched or sent.
    r.pattern = entry.value(Pattern).toString();
    r.commands = entry.value(Send).toString();
    // The chain stops at the first flag that cannot be read, so *reason speaks of that one.
    if (!NumberedGroup::readFlag(entry, Regex, &r.regex, reason) ||
        !NumberedGroup::readFlag(entry, Case, &r.caseSensitive, reason) ||
        !NumberedGroup::readFlag(entry, Enabled, &r.enabled, reason) ||
        !NumberedGroup::readFlag(entry, Gag, &r.gag, reason) ||
        !NumberedGroup::readFlag(entry, Alert, &r.alert, reason) ||
        !NumberedGroup::readFlag(entry, Bell, &r.bell, reason))
        return false;
    // Empty or missing keeps the default, Match. The comparison is exact after trimming: " line "
    // is accepted, "Line" is refused.
    const QString scope = entry.value(Scope).toString().trimmed();
    if (scope == QLatin1String("line")) {
        r.scope = Rule::Scope::Line;
    } else if (!scope.isEmpty() && scope != QLatin1String("match")) {
        *reason = QStringLiteral("Bereich %1 ist weder „match“ noch „line“").arg(Rule::quoted(scope));
        return false;
    }
    const QString speech = entry.value(Speech).toString().trimmed();
    if (speech == QLatin1String("always")) {
        r.speech = Rule::Speech::AlwaysRead;
    } else if (speech == QLatin1String("never")) {
        r.speech = Rule::Speech::NeverRead;
    } else if (!speech.isEmpty()) {
        *reason = QStringLiteral("Vorlesen %1 ist weder „always“ noch „never“").arg(Rule::quoted(speech));
        return false;
    }
    if (!readColour(entry, Foreground, QStringLiteral("Vordergrundfarbe"), &r.foreground, reason) ||
        !readColour(entry, Background, QStringLiteral("Hintergrundfarbe"), &r.background, reason))
        return false;
    // A rule whose pattern is missing or does not compile is still a rule: it comes back
    // with its reason, so the player can mend it in the dialog; it never matches.
    *reason = r.problem();
    *rule = r;
    // True even with a reason set: the result says whether the entry is a rule, the reason whether
    // that rule is usable. Callers have to look at both.
    return true;
}

QVector<Rule> RuleStore::load()
{
    // A pattern written into the file by hand is taken as it stands (QSettings would read its
    // backslashes, commas and semicolons as INI escapes, lists and comments).
    const auto items = NumberedGroup::read(m_settings, group(), Extras::handWrittenPatterns(m_settings));
    return NumberedGroup::load<Rule>(items, QStringLiteral("Regel"), &RuleStore::fromEntry, &m_kept,
                                     &m_skipped);
}

bool RuleStore::save(const QVector<Rule> &rules)
{
    // Stops before the group is touched, so the settings object still holds the old rules when
    // preparing fails.
    if (!Extras::prepareWrite(m_settings))
        return false;
    // One rewrite of the file on sync(): QSettings writes a temporary file and renames it.
    writeGroup(m_settings, rules, m_kept);
    return Extras::save(m_settings);
}

void RuleStore::writeGroup(QSettings *settings, const QVector<Rule> &rules,
                           const QVector<QMap<QString, QVariant>> &kept)
{
    // Entries are built in list order, which must survive storing: when highlights overlap, the
    // later rule's colours win.
    QVector<QMap<QString, QString>> entries;
    entries.reserve(rules.size());
    for (const Rule &rule : rules)
        entries.append(toEntry(rule));
    NumberedGroup::write(settings, group(), entries, kept);
}
