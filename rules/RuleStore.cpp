#include "rules/RuleStore.h"

#include "config/Extras.h"

#include <QSettings>

#include <algorithm>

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
const QString Size = QStringLiteral("size");

QString group()
{
    return QString::fromLatin1(Extras::GroupRules);
}

QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

QString colourText(int colour)
{
    return colour == Rule::NoColour ? QString() : QString::number(colour);
}

bool readFlag(const QMap<QString, QVariant> &entry, const QString &key, bool *out, QString *reason)
{
    if (!entry.contains(key))
        return true; // the default stays
    const QString value = entry.value(key).toString().trimmed();
    if (value == QLatin1String("1") || value == QLatin1String("0")) {
        *out = value == QLatin1String("1");
        return true;
    }
    *reason = QStringLiteral("%1 bei „%2“ ist weder 0 noch 1").arg(Rule::quoted(value), key);
    return false;
}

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
    if (n < 0 || n >= Rule::ColourCount) {
        *reason = QStringLiteral("%1 %2 gibt es nicht (0 bis 15)").arg(what).arg(n);
        return false;
    }
    *out = n;
    return true;
}

} // namespace

RuleStore::RuleStore(QSettings *settings) : m_settings(settings) {}

QMap<QString, QString> RuleStore::toEntry(const Rule &rule)
{
    return {
        {Pattern, rule.pattern},
        {Regex, flagText(rule.regex)},
        {Case, flagText(rule.caseSensitive)},
        {Enabled, flagText(rule.enabled)},
        {Scope, rule.scope == Rule::Scope::Line ? QStringLiteral("line") : QStringLiteral("match")},
        {Foreground, colourText(rule.foreground)},
        {Background, colourText(rule.background)},
        {Gag, flagText(rule.gag)},
        {Alert, flagText(rule.alert)},
        {Bell, flagText(rule.bell)},
        {Send, rule.commands},
        {Speech, rule.speech == Rule::Speech::AlwaysRead  ? QStringLiteral("always")
                 : rule.speech == Rule::Speech::NeverRead ? QStringLiteral("never")
                                                          : QString()},
    };
}

bool RuleStore::fromEntry(const QMap<QString, QVariant> &entry, Rule *rule, QString *reason)
{
    Rule r;
    r.pattern = entry.value(Pattern).toString();
    r.commands = entry.value(Send).toString();
    if (!readFlag(entry, Regex, &r.regex, reason) || !readFlag(entry, Case, &r.caseSensitive, reason) ||
        !readFlag(entry, Enabled, &r.enabled, reason) || !readFlag(entry, Gag, &r.gag, reason) ||
        !readFlag(entry, Alert, &r.alert, reason) || !readFlag(entry, Bell, &r.bell, reason))
        return false;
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
    return true;
}

QVector<Rule> RuleStore::load()
{
    m_skipped.clear();
    m_kept.clear();

    // Every key of the group by entry. The entries are read by their numbers, not up to
    // "size", so an entry missing in the middle costs nothing but itself.
    // A pattern written into the file by hand is taken as it stands (QSettings would read its
    // backslashes, commas and semicolons as INI escapes, lists and comments).
    const QMap<QString, QString> byHand = Extras::handWrittenPatterns(m_settings);
    const QString prefix = group() + QLatin1Char('/');
    QMap<QString, QMap<QString, QVariant>> entries;
    for (const QString &key : m_settings->allKeys()) {
        if (!key.startsWith(prefix))
            continue;
        const QString rest = key.mid(prefix.size());
        const int slash = rest.indexOf(QLatin1Char('/'));
        if (slash < 0)
            continue; // "size" and the like
        entries[rest.left(slash)].insert(
            rest.mid(slash + 1), byHand.contains(key) ? QVariant(byHand.value(key)) : m_settings->value(key));
    }

    struct Numbered {
        qlonglong number;
        QString name;
    };
    std::vector<Numbered> order;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        bool ok = false;
        const qlonglong n = it.key().toLongLong(&ok);
        order.push_back({ok ? n : -1, it.key()});
    }
    // Numbered entries in their order; anything else after them, by name.
    std::stable_sort(order.begin(), order.end(), [](const Numbered &a, const Numbered &b) {
        if ((a.number < 0) != (b.number < 0))
            return a.number >= 0;
        return a.number < b.number;
    });

    QVector<Rule> rules;
    for (const Numbered &n : order) {
        const QMap<QString, QVariant> &entry = entries[n.name];
        Rule rule;
        QString reason;
        if (n.number < 0)
            reason = QStringLiteral("kein gültiger Eintrag (Nummer %1)").arg(Rule::quoted(n.name));
        const bool parsed = n.number >= 0 && fromEntry(entry, &rule, &reason);
        if (parsed)
            rules.append(rule);
        else
            m_kept.append(entry);
        if (!reason.isEmpty())
            m_skipped.append(QStringLiteral("<Kelvor> Regel %1 übersprungen: %2").arg(n.name, reason));
    }
    return rules;
}

bool RuleStore::save(const QVector<Rule> &rules)
{
    if (!Extras::prepareWrite(m_settings))
        return false;
    // One rewrite of the file on sync(): QSettings writes a temporary file and renames it.
    writeGroup(m_settings, rules, m_kept);
    return Extras::save(m_settings);
}

void RuleStore::writeGroup(QSettings *settings, const QVector<Rule> &rules,
                           const QVector<QMap<QString, QVariant>> &kept)
{
    settings->remove(group());
    int n = 0;
    auto prefix = [&] { return group() + QLatin1Char('/') + QString::number(n) + QLatin1Char('/'); };
    for (const Rule &rule : rules) {
        ++n;
        const QMap<QString, QString> entry = toEntry(rule);
        for (auto it = entry.cbegin(); it != entry.cend(); ++it)
            settings->setValue(prefix() + it.key(), it.value());
    }
    for (const auto &entry : qAsConst(kept)) {
        ++n;
        for (auto it = entry.cbegin(); it != entry.cend(); ++it)
            settings->setValue(prefix() + it.key(), it.value());
    }
    settings->setValue(group() + QLatin1Char('/') + Size, n);
}
