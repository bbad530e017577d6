// The pages "Aliase" and "Timer" of the rules dialog, each on its own on a real second settings
// file, put through the same steps: adding, editing and deleting an entry (saved at once, with
// the keyboard focus where the player goes on), switching entries off in the list, which entry
// is chosen after a delete, damaged entries shown for mending, unfinished ones dropped on
// closing, and a save that fails.

#include "automation/AutomationStore.h"
#include "config/Extras.h"
#include "dialogs/AliasPage.h"
#include "dialogs/TimerPage.h"
#include "tests/common/ActiveWindow.h"
#include "tests/common/Child.h"
#include "tests/common/ScratchFixture.h"
#include "tests/common/TypeText.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace
{

enum class Kind { Alias, Timer };

// One stored entry as these tests look at it: its key field (an alias's pattern, a timer's
// commands) and whether it is on.
struct Stored {
    QString key;
    bool enabled = true;
    bool operator==(const Stored &o) const { return key == o.key && enabled == o.enabled; }
};

QVector<Stored> stored(Kind kind)
{
    std::unique_ptr<QSettings> s(Extras::open());
    AutomationStore store(s.get());
    QVector<Stored> out;
    if (kind == Kind::Alias) {
        for (const PatternAction &a : store.loadAliases())
            out.append({a.pattern, a.enabled});
    } else {
        for (const TimerAction &t : store.loadTimers())
            out.append({t.commands, t.enabled});
    }
    return out;
}

bool store(Kind kind, const QVector<Stored> &entries)
{
    std::unique_ptr<QSettings> s(Extras::open());
    AutomationStore store(s.get());
    if (kind == Kind::Alias) {
        QVector<PatternAction> aliases;
        for (const Stored &e : entries) {
            PatternAction a;
            a.pattern = e.key;
            a.commands = QStringLiteral("sag ") + e.key;
            a.enabled = e.enabled;
            aliases << a;
        }
        return store.saveAliases(aliases);
    }
    QVector<TimerAction> timers;
    for (const Stored &e : entries) {
        TimerAction t;
        t.commands = e.key;
        t.enabled = e.enabled;
        timers << t;
    }
    return store.saveTimers(timers);
}

// The object names of a page's widgets.
struct Names {
    const char *list, *add, *remove, *key, *enabled, *problem;
};

Names namesOf(Kind kind)
{
    if (kind == Kind::Alias)
        return {"lstAliases",     "btnAddAlias",    "btnDeleteAlias",
                "leAliasPattern", "cbAliasEnabled", "lblAliasProblem"};
    return {"lstTimers",       "btnAddTimer",    "btnDeleteTimer",
            "leTimerCommands", "cbTimerEnabled", "lblTimerProblem"};
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestEntryListPages : public QObject
{
    Q_OBJECT

    ScratchFixture m_scratch;
    std::unique_ptr<QSettings> m_extras;
    std::unique_ptr<EntryListPage> m_page;
    Kind m_kind = Kind::Alias;
    Names m_names = namesOf(Kind::Alias);

    // The page of the row's kind on the settings file as it stands, shown and active.
    void open()
    {
        QFETCH(Kind, kind);
        m_kind = kind;
        m_names = namesOf(kind);
        m_extras.reset(Extras::open());
        if (kind == Kind::Alias)
            m_page = std::make_unique<AliasPage>();
        else
            m_page = std::make_unique<TimerPage>();
        m_page->setSettings(m_extras.get());
        QVERIFY(showActive(*m_page));
    }
    template <typename T> T *widget(const char *name) const { return child<T>(*m_page, name); }
    QListWidget *list() const { return widget<QListWidget>(m_names.list); }
    QLineEdit *key() const { return widget<QLineEdit>(m_names.key); }

    void kinds()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("Aliase") << Kind::Alias;
        QTest::newRow("Timer") << Kind::Timer;
    }

private slots:
    void init() { QVERIFY(m_scratch.enter()); }
    void cleanup()
    {
        m_page.reset();
        m_extras.reset();
        m_scratch.leave();
    }

    void addEditDelete_data() { kinds(); }
    void addEditDelete()
    {
        open();
        QSignalSpy saved(m_page.get(), &EntryListPage::saved);
        QCOMPARE(list()->count(), 0);
        // Nothing chosen: the fields and the delete button wait.
        QVERIFY(!key()->isEnabled());
        QVERIFY(!widget<QPushButton>(m_names.remove)->isEnabled());

        QTest::mouseClick(widget<QPushButton>(m_names.add), Qt::LeftButton);
        QCOMPARE(stored(m_kind).size(), 1);
        QCOMPARE(list()->count(), 1);
        QCOMPARE(list()->currentRow(), 0);
        QVERIFY(widget<QPushButton>(m_names.remove)->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), key());
        QVERIFY(widget<QCheckBox>(m_names.enabled)->isChecked());

        typeText(key(), QStringLiteral("schau"));
        QCOMPARE(stored(m_kind), (QVector<Stored>{{QStringLiteral("schau"), true}}));
        QVERIFY2(list()->item(0)->text().contains(QStringLiteral("schau")),
                 qPrintable(list()->item(0)->text()));
        QVERIFY(!list()->item(0)->text().endsWith(QStringLiteral("(ungültig)")));
        QVERIFY(!saved.isEmpty());
        for (const QList<QVariant> &call : qAsConst(saved))
            QVERIFY(call.at(0).toBool());

        // The last one gone: the fields wait again and the player is back on the add button.
        QTest::mouseClick(widget<QPushButton>(m_names.remove), Qt::LeftButton);
        QVERIFY(stored(m_kind).isEmpty());
        QCOMPARE(list()->count(), 0);
        QVERIFY(!key()->isEnabled());
        QVERIFY(key()->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), widget<QPushButton>(m_names.add));
    }

    // The box in the list switches an entry off, saved at once; the field "Aktiv" follows for
    // the chosen entry only.
    void switchedOffInTheList_data() { kinds(); }
    void switchedOffInTheList()
    {
        QFETCH(Kind, kind);
        QVERIFY(store(kind, {{QStringLiteral("eins"), true}, {QStringLiteral("zwei"), true}}));
        open();
        QCOMPARE(list()->currentRow(), 0);
        QCheckBox *enabled = widget<QCheckBox>(m_names.enabled);
        QVERIFY(enabled->isChecked());

        list()->item(1)->setCheckState(Qt::Unchecked);
        QCOMPARE(stored(m_kind),
                 (QVector<Stored>{{QStringLiteral("eins"), true}, {QStringLiteral("zwei"), false}}));
        QVERIFY(enabled->isChecked());

        list()->item(0)->setCheckState(Qt::Unchecked);
        QCOMPARE(stored(m_kind),
                 (QVector<Stored>{{QStringLiteral("eins"), false}, {QStringLiteral("zwei"), false}}));
        QVERIFY(!enabled->isChecked());

        // And back on through the field: the list's box follows.
        enabled->setChecked(true);
        QCOMPARE(list()->item(0)->checkState(), Qt::Checked);
        QCOMPARE(stored(m_kind).first().enabled, true);
    }

    // After a delete the entry that took the place is chosen, or the one before at the end.
    void deleteChoosesTheNext_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("left");
        for (Kind kind : {Kind::Alias, Kind::Timer}) {
            const char *name = kind == Kind::Alias ? "Aliase" : "Timer";
            QTest::addRow("%s, first", name) << kind << 0 << "zwei" << QStringList{"zwei", "drei"};
            QTest::addRow("%s, middle", name) << kind << 1 << "drei" << QStringList{"eins", "drei"};
            QTest::addRow("%s, last", name) << kind << 2 << "zwei" << QStringList{"eins", "zwei"};
        }
    }
    void deleteChoosesTheNext()
    {
        QFETCH(Kind, kind);
        QFETCH(int, row);
        QFETCH(QString, shown);
        QFETCH(QStringList, left);
        QVERIFY(store(kind, {{QStringLiteral("eins")}, {QStringLiteral("zwei")}, {QStringLiteral("drei")}}));
        open();
        list()->setCurrentRow(row);
        QTest::mouseClick(widget<QPushButton>(m_names.remove), Qt::LeftButton);
        QStringList keys;
        for (const Stored &e : stored(m_kind))
            keys << e.key;
        QCOMPARE(keys, left);
        QCOMPARE(list()->count(), 2);
        QCOMPARE(key()->text(), shown);
        QVERIFY(list()->currentItem()->text().contains(shown));
        QVERIFY(key()->isEnabled());
    }

    // An entry that cannot be used is listed with its mark and the reason beside the fields;
    // mended, both go.
    void damagedShownForMending_data() { kinds(); }
    void damagedShownForMending()
    {
        {
            QFile f(Extras::filePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Aliase]\n1\\pattern=(kaputt\n1\\regex=1\n1\\commands=x\n"
                    "[Timer]\n1\\seconds=60\n1\\commands=\n");
        }
        open();
        QCOMPARE(list()->count(), 1);
        QVERIFY2(list()->item(0)->text().endsWith(QStringLiteral("  (ungültig)")),
                 qPrintable(list()->item(0)->text()));
        QLabel *problem = widget<QLabel>(m_names.problem);
        QVERIFY(!problem->text().isEmpty());
        key()->setText(m_kind == Kind::Alias ? QStringLiteral("(kaputt)") : QStringLiteral("schau"));
        QVERIFY(problem->text().isEmpty());
        QVERIFY(!list()->item(0)->text().endsWith(QStringLiteral("(ungültig)")));
    }

    // Closing drops the entries left unfinished (an alias without pattern, a timer without
    // commands), and writes the file only when one was dropped.
    void unfinishedDropped_data() { kinds(); }
    void unfinishedDropped()
    {
        QFETCH(Kind, kind);
        QVERIFY(store(kind, {{QStringLiteral("eins")}, {QString()}, {QStringLiteral("drei")}, {QString()}}));
        open();
        QCOMPARE(list()->count(), 4);
        QSignalSpy saved(m_page.get(), &EntryListPage::saved);
        m_page->dropEmpty();
        QCOMPARE(saved.count(), 1);
        QCOMPARE(stored(kind), (QVector<Stored>{{QStringLiteral("eins")}, {QStringLiteral("drei")}}));
        m_page->dropEmpty();
        QCOMPARE(saved.count(), 1);
        // Opened again, the page shows what is stored.
        m_page->load();
        QCOMPARE(list()->count(), 2);
    }

    // A file that cannot be written: every change says so (the dialog tells the player).
    void failedSaveSignalled_data() { kinds(); }
    void failedSaveSignalled()
    {
        // A directory in the file's place: nothing can be written there, not even by root.
        QVERIFY(QDir().mkpath(Extras::filePath()));
        open();
        QSignalSpy saved(m_page.get(), &EntryListPage::saved);
        QTest::mouseClick(widget<QPushButton>(m_names.add), Qt::LeftButton);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.first().at(0).toBool(), false);
        // The page goes on working for the evening.
        QCOMPARE(list()->count(), 1);
        m_page.reset();
        m_extras.reset();
        QVERIFY(QDir(Extras::filePath()).removeRecursively());
        // The settings layer keeps what it could not save for the next save of that file (in
        // this process): written now, it cannot reach the next test's file.
        std::unique_ptr<QSettings> s(Extras::open());
        s->sync();
        QFile::remove(Extras::filePath());
    }
};

QTEST_MAIN(TestEntryListPages)
#include "tst_entrylistpages.moc"
