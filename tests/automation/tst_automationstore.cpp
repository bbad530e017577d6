// Aliases and timers in the second settings file: written and read back whole, and a file
// edited by hand handled as the rules' are (usable entries load, broken ones are named and
// kept for the next save).

#include "automation/AutomationStore.h"
#include "tests/common/ScratchDir.h"

#include <QFile>
#include <QSettings>
#include <QTest>

#include <sys/stat.h>

// Checks saving and loading of aliases and timers by comparing whole vectors; the settings file is
// the state that the steps of a test share. A round trip saves, destroys the QSettings, opens the
// file again and loads, while the hand-edited cases first put raw INI bytes in place. The loaded
// entries and problems() are checked side by side, because an entry can be returned and named as a
// problem at once. Both vector types are registered as metatypes so that they can be columns of a
// data table.
Q_DECLARE_METATYPE(QVector<PatternAction>)
Q_DECLARE_METATYPE(QVector<TimerAction>)

namespace
{

// The defaults stand for a plain, enabled pattern, so a row that gives just two values also pins
// what a load assumes for missing keys.
PatternAction alias(const QString &pattern, const QString &commands, bool regex = false, bool enabled = true)
{
    PatternAction a;
    a.pattern = pattern;
    a.commands = commands;
    a.regex = regex;
    a.enabled = enabled;
    return a;
}

TimerAction timer(double seconds, const QString &commands, bool repeat = true, bool enabled = true)
{
    TimerAction t;
    t.seconds = seconds;
    t.commands = commands;
    t.repeat = repeat;
    t.enabled = enabled;
    return t;
}

class StoreFile
{
public:
    QString path() const { return scratch.filePath(QStringLiteral("Kelvor.extras.kv")); }
    bool write(const QByteArray &ini) const
    {
        QFile f(path());
        return f.open(QIODevice::WriteOnly) && f.write(ini) == ini.size();
    }
    // The caller owns the settings and must keep them alive as long as the AutomationStore that
    // holds the raw pointer. Destroying them writes pending changes to the file.
    std::unique_ptr<QSettings> open() const
    {
        auto s = std::make_unique<QSettings>(path(), QSettings::IniFormat);
        // Has to come before the first access to a value: without a codec, QSettings does not read
        // or write umlauts as plain UTF-8.
        s->setIniCodec("UTF-8");
        return s;
    }

private:
    ScratchDir scratch;
};

} // namespace

class TestAutomationStore : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void handEdited_data();
    void handEdited();
    void brokenEntriesAreKeptOnSave();
};

void TestAutomationStore::roundTrip()
{
    StoreFile file;
    // The texts hold characters with a meaning of their own in an INI file or in a command:
    // backslash, semicolon, equals sign, percent, typographic quotes and "$$". Each must come back
    // unchanged.
    const QVector<PatternAction> aliases{alias("ts", "teile mira mit $1"),
                                         alias("^#(\\d+)(\\w)$", "a;b", true, false),
                                         alias("äöü", "sag „Grüße“ = 100%; $$")};
    // 0.1 has no exact binary form, so this also checks that the stored number reads back as the
    // same double.
    const QVector<TimerAction> timers{timer(2.5, "schau"), timer(0.1, "a;b", false, false), timer(3600, "ü")};
    {
        // The inner scope ends the writing QSettings, so the file exists with its final content
        // before its mode is checked and it is loaded again.
        auto s = file.open();
        AutomationStore store(s.get());
        QVERIFY(store.saveAliases(aliases));
        QVERIFY(store.saveTimers(timers));
    }
    struct stat st {
    };
    QCOMPARE(::stat(QFile::encodeName(file.path()).constData(), &st), 0);
    // The mask 077 picks the bits of group and others: 0600 gives 0, whereas 0644 would leave 044
    // and fail.
    QCOMPARE(int(st.st_mode & 077), 0); // owner only: the commands may say a lot about a player
    auto s = file.open();
    AutomationStore store(s.get());
    QCOMPARE(store.loadAliases(), aliases);
    QVERIFY(store.problems().isEmpty());
    QCOMPARE(store.loadTimers(), timers);
    QVERIFY(store.problems().isEmpty());
}

void TestAutomationStore::handEdited_data()
{
    // Each file is loaded as aliases and as timers: what one group holds never shows in the
    // other, nor in the other's problems.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QVector<PatternAction>>("aliases");
    QTest::addColumn<QStringList>("aliasProblems");
    QTest::addColumn<QVector<TimerAction>>("timers");
    QTest::addColumn<QStringList>("timerProblems");
    const QVector<PatternAction> noAliases;
    const QVector<TimerAction> noTimers;
    const QStringList none;

    QTest::newRow("missing keys take their defaults")
        << QByteArray("[Aliase]\n1\\pattern=ts\n1\\commands=x\nsize=1\n")
        << QVector<PatternAction>{alias("ts", "x")} << none << noTimers << none;
    // Without "size" the entries are found by their keys, and the numbers give the order, not the
    // position in the file: 2 comes before 7, and the gap between them adds no empty entry.
    QTest::newRow("numbered out of order, a gap, no size")
        << QByteArray("[Aliase]\n7\\pattern=b\n7\\commands=2\n2\\pattern=a\n2\\commands=1\n")
        << QVector<PatternAction>{alias("a", "1"), alias("b", "2")} << none << noTimers << none;
    // "ja" cannot be held in a bool, so the entry is left out of the result and survives just as a
    // problem.
    QTest::newRow("a flag that is neither 0 nor 1 is skipped, the rest loads")
        << QByteArray("[Aliase]\n1\\pattern=a\n1\\regex=ja\n2\\pattern=b\n2\\commands=x\n")
        << QVector<PatternAction>{alias("b", "x")}
        << QStringList{"<Kelvor> Alias 1 übersprungen: „ja“ bei „regex“ ist weder 0 noch 1"} << noTimers
        << none;
    // Unlike a bad flag, a bad pattern still fits into the structure, so the alias is returned
    // with its text and is named as well.
    QTest::newRow("a broken regular expression stays, named")
        << QByteArray("[Aliase]\n1\\pattern=(a\n1\\regex=1\n1\\commands=x\n")
        << QVector<PatternAction>{alias("(a", "x", true)}
        << QStringList{"<Kelvor> Alias 1 übersprungen: ungültiger regulärer Ausdruck „(a“ (Fehler an Stelle "
                       "3)"}
        << noTimers << none;
    QTest::newRow("an entry that is not numbered")
        << QByteArray("[Aliase]\nzwei\\pattern=a\n1\\pattern=b\n1\\commands=x\n")
        << QVector<PatternAction>{alias("b", "x")}
        << QStringList{"<Kelvor> Alias zwei übersprungen: kein gültiger Eintrag (Nummer „zwei“)"} << noTimers
        << none;
    // A negative number counts as not numbered. Among such entries the names are compared as text,
    // which puts "-1" before "-2"; by value it would be the other way round.
    QTest::newRow("entries not numbered come after the numbered ones, by name")
        << QByteArray("[Aliase]\nzwei\\pattern=a\n-2\\pattern=c\n-1\\pattern=d\n3\\pattern=b\n"
                      "3\\commands=x\n")
        << QVector<PatternAction>{alias("b", "x")}
        << QStringList{"<Kelvor> Alias -1 übersprungen: kein gültiger Eintrag (Nummer „-1“)",
                       "<Kelvor> Alias -2 übersprungen: kein gültiger Eintrag (Nummer „-2“)",
                       "<Kelvor> Alias zwei übersprungen: kein gültiger Eintrag (Nummer „zwei“)"}
        << noTimers << none;
    QTest::newRow("fractions of seconds")
        << QByteArray("[Timer]\n1\\seconds=0.25\n1\\commands=x\n") << noAliases << none
        << QVector<TimerAction>{timer(0.25, "x")} << none;
    QTest::newRow("a time that is no number is skipped")
        << QByteArray("[Timer]\n1\\seconds=oft\n1\\commands=x\n2\\seconds=5\n2\\repeat=0\n2\\commands=y\n")
        << noAliases << none << QVector<TimerAction>{timer(5, "y", false)}
        << QStringList{"<Kelvor> Timer 1 übersprungen: Zeit „oft“ ist keine Zahl"};
    // Zero is a readable number, so the timer is returned and named; "oft" in the row before
    // cannot be converted and is dropped.
    QTest::newRow("a time of zero stays, named")
        << QByteArray("[Timer]\n1\\seconds=0\n1\\commands=x\n") << noAliases << none
        << QVector<TimerAction>{timer(0, "x")}
        << QStringList{"<Kelvor> Timer 1 übersprungen: keine gültige Zeit in Sekunden"};
    QTest::newRow("no commands stays, named")
        << QByteArray("[Timer]\n1\\seconds=3\n") << noAliases << none << QVector<TimerAction>{timer(3, "")}
        << QStringList{"<Kelvor> Timer 1 übersprungen: keine Befehle"};
}

void TestAutomationStore::handEdited()
{
    QFETCH(QByteArray, ini);
    QFETCH(QVector<PatternAction>, aliases);
    QFETCH(QStringList, aliasProblems);
    QFETCH(QVector<TimerAction>, timers);
    QFETCH(QStringList, timerProblems);
    StoreFile file;
    QVERIFY(file.write(ini));
    auto s = file.open();
    AutomationStore store(s.get());
    // problems() tells about the latest load, so it has to be read before the timers are loaded.
    QCOMPARE(store.loadAliases(), aliases);
    QCOMPARE(store.problems(), aliasProblems);
    QCOMPARE(store.loadTimers(), timers);
    QCOMPARE(store.problems(), timerProblems);
}

void TestAutomationStore::brokenEntriesAreKeptOnSave()
{
    StoreFile file;
    // Entry 1 is broken by its "regex" flag and entry 2 is usable, so a load returns one alias and
    // the broken one has to survive apart from it.
    QVERIFY(file.write("[Regeln]\n1\\pattern=Ork\nsize=1\n"
                       "[Aliase]\n1\\pattern=a\n1\\regex=vielleicht\n1\\commands=von Hand\n2\\pattern=b\n"
                       "2\\commands=x\n"));
    {
        auto s = file.open();
        AutomationStore store(s.get());
        QVector<PatternAction> aliases = store.loadAliases();
        QCOMPARE(aliases.size(), 1);
        // Changing the loaded list and saving it whole is what could lose the broken entry, as it
        // is not in the list.
        aliases.append(alias("neu", "y"));
        QVERIFY(store.saveAliases(aliases));
    }
    auto s = file.open();
    AutomationStore store(s.get());
    QCOMPARE(store.loadAliases(), (QVector<PatternAction>{alias("b", "x"), alias("neu", "y")}));
    QCOMPARE(store.problems().size(), 1); // the hand-made entry is still there, still named
    // The usable aliases are renumbered from 1, "b" and then "neu", and the broken entry moves
    // behind them from number 1 to 3 with its text untouched.
    QCOMPARE(s->value(QStringLiteral("Aliase/3/commands")).toString(), QStringLiteral("von Hand"));
    QCOMPARE(s->value(QStringLiteral("Regeln/1/pattern")).toString(),
             QStringLiteral("Ork")); // other groups stay
}

QTEST_GUILESS_MAIN(TestAutomationStore)
#include "tst_automationstore.moc"
