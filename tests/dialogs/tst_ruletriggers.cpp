// The rules that send commands read as the automation's triggers: which rules become one, and
// that each keeps its pattern, its case, its switch and its commands, in the rules' order.

#include "dialogs/RuleTriggers.h"
#include "tests/common/ScratchFixture.h"

#include <QtTest>

namespace
{

Rule rule(const char *pattern, const char *commands)
{
    Rule r;
    r.pattern = QString::fromUtf8(pattern);
    r.commands = QString::fromUtf8(commands);
    return r;
}

PatternAction trigger(const char *pattern, const char *commands)
{
    PatternAction t;
    t.pattern = QString::fromUtf8(pattern);
    t.commands = QString::fromUtf8(commands);
    return t;
}

} // namespace

class TestRuleTriggers : public QObject
{
    Q_OBJECT

    ScratchFixture m_scratch;

private slots:
    void init() { QVERIFY(m_scratch.enter()); }
    void cleanup() { m_scratch.leave(); }

    void triggers_data()
    {
        QTest::addColumn<QVector<Rule>>("rules");
        QTest::addColumn<QVector<PatternAction>>("expected");

        QTest::newRow("no rules") << QVector<Rule>() << QVector<PatternAction>();

        // A highlight, a hidden line and an alert send nothing: no trigger, whatever else they do.
        Rule colour = rule("Mira", "");
        colour.foreground = 3;
        Rule gag = rule("Werbung", "");
        gag.gag = true;
        Rule alert = rule("ruft Dich", "");
        alert.alert = true;
        QTest::newRow("rules that only show")
            << QVector<Rule>{colour, gag, alert} << QVector<PatternAction>();

        // Everything the trigger matches with comes along, a switched-off rule stays switched off.
        Rule exact = rule("^(\\w+) greift Dich an$", "flieh;sag $1 ist hier");
        exact.regex = true;
        exact.caseSensitive = true;
        exact.enabled = false;
        exact.gag = true;
        PatternAction exactTrigger = trigger("^(\\w+) greift Dich an$", "flieh;sag $1 ist hier");
        exactTrigger.regex = true;
        exactTrigger.caseSensitive = true;
        exactTrigger.enabled = false;
        QTest::newRow("every field") << QVector<Rule>{exact} << QVector<PatternAction>{exactTrigger};

        // Those that send keep their order among those that do not.
        QTest::newRow("mixed, in order")
            << QVector<Rule>{rule("a", "eins"), gag, rule("b", "zwei"), colour, rule("c", "drei")}
            << QVector<PatternAction>{trigger("a", "eins"), trigger("b", "zwei"), trigger("c", "drei")};
    }

    void triggers()
    {
        QFETCH(QVector<Rule>, rules);
        QFETCH(QVector<PatternAction>, expected);
        QCOMPARE(RuleTriggers::of(rules), expected);
    }
};

QTEST_GUILESS_MAIN(TestRuleTriggers)
#include "tst_ruletriggers.moc"
