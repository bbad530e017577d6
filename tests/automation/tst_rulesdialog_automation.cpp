// The automation in the "Regeln" dialog, by keyboard as a player would: a rule that sends
// (and the Testzeile telling what it would send), the pages "Aliase" and "Timer" (saved at
// once, switched off in the list, damaged entries shown for mending, empty ones dropped on
// closing) and the dry run of a pasted text and of a session log.

#include "automation/AutomationStore.h"
#include "config/Extras.h"
#include "dialogs/Rules.h"
#include "rules/RuleStore.h"
#include "tests/common/Child.h"
#include "tests/common/ConfigFile.h"
#include "tests/common/ScratchDir.h"
#include "tests/common/ScratchFixture.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include "dialogs/DryRunPage.h"
#include "tests/common/ActiveWindow.h"
#include "tests/common/TypeText.h"

namespace
{

std::unique_ptr<QSettings> extras()
{
    return std::unique_ptr<QSettings>(Extras::open());
}

QVector<Rule> storedRules()
{
    auto s = extras();
    return RuleStore(s.get()).load();
}

QVector<PatternAction> storedAliases()
{
    auto s = extras();
    return AutomationStore(s.get()).loadAliases();
}

QVector<TimerAction> storedTimers()
{
    auto s = extras();
    return AutomationStore(s.get()).loadTimers();
}

void alt(char letter)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(QChar(QLatin1Char(letter)).toUpper().unicode()),
                    Qt::AltModifier);
}

} // namespace

class TestRulesDialogAutomation : public QObject
{
    Q_OBJECT

    std::unique_ptr<Rules> dialog;

    void open()
    {
        dialog = std::make_unique<Rules>();
        QVERIFY(showActive(*dialog));
    }
    void page(const char *name)
    {
        QTabWidget *tabs = child<QTabWidget>(*dialog, "tabs");
        tabs->setCurrentWidget(child<QWidget>(*dialog, name));
    }

    // Each test in an empty directory of its own, with the settings of a first start.
    ScratchFixture m_scratch;

private slots:
    void init() { QVERIFY(m_scratch.enter()); }
    void cleanup()
    {
        dialog.reset();
        m_scratch.leave();
    }

    void ruleThatSends();
    void aliasesByKeyboard();
    void timersByKeyboard();
    void damagedEntriesShownForMending();
    void dryRunOfATextAndALog();
};

void TestRulesDialogAutomation::ruleThatSends()
{
    open();
    QTest::mouseClick(child<QPushButton>(*dialog, "btnAdd"), Qt::LeftButton);
    typeText(child<QLineEdit>(*dialog, "lePattern"), QStringLiteral("teilt Dir mit:"));
    // Tab from the pattern through the actions to the field of commands to send.
    QLineEdit *send = child<QLineEdit>(*dialog, "leSend");
    QCOMPARE(send->accessibleName(), QStringLiteral("Befehl senden"));
    send->setFocus();
    typeText(send, QStringLiteral("sag danke;winke"));
    // Saved at once, with the rule's other actions as they were.
    QCOMPARE(storedRules().size(), 1);
    QCOMPARE(storedRules().first().commands, QStringLiteral("sag danke;winke"));
    QVERIFY(
        child<QListWidget>(*dialog, "lstRules")->item(0)->text().contains(QStringLiteral("Befehl senden")));

    // A regular expression: the test line tells what would be sent, the capture after the split.
    child<QCheckBox>(*dialog, "cbRegex")->setChecked(true);
    child<QLineEdit>(*dialog, "lePattern")->setText(QStringLiteral("^(\\w+) teilt Dir mit: (.*)$"));
    send->setText(QStringLiteral("sag $1: $2"));
    typeText(child<QLineEdit>(*dialog, "leTest"), QStringLiteral("Mira teilt Dir mit: a;quit"));
    QCOMPARE(child<QLabel>(*dialog, "lblVerdict")->text(),
             QStringLiteral("Hervorgehoben. Sendet „sag Mira: a;quit“."));
    QCOMPARE(storedRules().first().commands, QStringLiteral("sag $1: $2"));
}

void TestRulesDialogAutomation::aliasesByKeyboard()
{
    open();
    page("pageAliases");
    child<QListWidget>(*dialog, "lstAliases")->setFocus();
    alt('n'); // Neuer Alias
    QTRY_COMPARE(QApplication::focusWidget(), child<QLineEdit>(*dialog, "leAliasPattern"));
    typeText(QApplication::focusWidget(), QStringLiteral("ts"));
    alt('b'); // Befehle
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(*dialog, "leAliasCommands"));
    typeText(QApplication::focusWidget(), QStringLiteral("teile mira mit $1"));
    QCOMPARE(storedAliases().size(), 1);
    QCOMPARE(storedAliases().first().pattern, QStringLiteral("ts"));
    QCOMPARE(storedAliases().first().commands, QStringLiteral("teile mira mit $1"));

    // The box in the list switches it off, saved at once.
    QListWidget *list = child<QListWidget>(*dialog, "lstAliases");
    list->item(0)->setCheckState(Qt::Unchecked);
    QVERIFY(!storedAliases().first().enabled);
    QVERIFY(!child<QCheckBox>(*dialog, "cbAliasEnabled")->isChecked());

    // One left without a pattern is dropped when the dialog closes.
    alt('n'); // a button's mnemonic clicks it a moment later
    QTRY_COMPARE(storedAliases().size(), 2);
    dialog->close();
    QCOMPARE(storedAliases().size(), 1);
    // And deleting.
    dialog->show();
    page("pageAliases");
    QCOMPARE(list->count(), 1);
    QTest::mouseClick(child<QPushButton>(*dialog, "btnDeleteAlias"), Qt::LeftButton);
    QVERIFY(storedAliases().isEmpty());
}

void TestRulesDialogAutomation::timersByKeyboard()
{
    open();
    page("pageTimers");
    child<QListWidget>(*dialog, "lstTimers")->setFocus();
    alt('n'); // Neuer Timer: the commands first
    QTRY_COMPARE(QApplication::focusWidget(), child<QLineEdit>(*dialog, "leTimerCommands"));
    typeText(QApplication::focusWidget(), QStringLiteral("schau"));
    alt('u'); // Sekunden
    QDoubleSpinBox *seconds = child<QDoubleSpinBox>(*dialog, "sbSeconds");
    QCOMPARE(QApplication::focusWidget(), seconds);
    seconds->setValue(2.5);
    alt('w'); // Wiederholen off: once after connecting
    QTRY_VERIFY(!child<QCheckBox>(*dialog, "cbRepeat")->isChecked());
    QCOMPARE(storedTimers().size(), 1);
    QCOMPARE(storedTimers().first().seconds, 2.5);
    QVERIFY(!storedTimers().first().repeat);
    QCOMPARE(storedTimers().first().commands, QStringLiteral("schau"));
    QCOMPARE(child<QListWidget>(*dialog, "lstTimers")->item(0)->text(),
             QStringLiteral("einmal nach 2,5 s  → schau"));

    // A timer without commands is dropped on closing.
    alt('n');
    QTRY_COMPARE(storedTimers().size(), 2);
    dialog->close();
    QCOMPARE(storedTimers().size(), 1);
}

void TestRulesDialogAutomation::damagedEntriesShownForMending()
{
    {
        QFile f(Extras::filePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Aliase]\n1\\pattern=(kaputt\n1\\regex=1\n1\\commands=x\n2\\pattern=a\n2\\regex=vielleicht\n"
                "[Timer]\n1\\seconds=0\n1\\commands=y\n");
    }
    open();
    page("pageAliases");
    QListWidget *aliases = child<QListWidget>(*dialog, "lstAliases");
    QCOMPARE(aliases->count(), 1);
    QVERIFY(aliases->item(0)->text().endsWith(QStringLiteral("(ungültig)")));
    QCOMPARE(child<QLabel>(*dialog, "lblAliasProblem")->text(),
             QStringLiteral("ungültiger regulärer Ausdruck „(kaputt“ (Fehler an Stelle 8)"));
    // Mended in place; the entry the dialog cannot show is kept in the file.
    child<QLineEdit>(*dialog, "leAliasPattern")->setText(QStringLiteral("(kaputt)"));
    QVERIFY(child<QLabel>(*dialog, "lblAliasProblem")->text().isEmpty());
    auto s = extras();
    QCOMPARE(s->value(QStringLiteral("Aliase/2/regex")).toString(), QStringLiteral("vielleicht"));

    page("pageTimers");
    QCOMPARE(child<QLabel>(*dialog, "lblTimerProblem")->text(),
             QStringLiteral("keine gültige Zeit in Sekunden"));
}

void TestRulesDialogAutomation::dryRunOfATextAndALog()
{
    {
        auto s = extras();
        Rule flee;
        flee.pattern = QStringLiteral("greift Dich an");
        flee.commands = QStringLiteral("flieh");
        Rule hide;
        hide.pattern = QStringLiteral("Werbung");
        hide.gag = true;
        QVERIFY(RuleStore(s.get()).save({flee, hide}));
        PatternAction ts;
        ts.pattern = QStringLiteral("ts");
        ts.commands = QStringLiteral("teile mira mit $1");
        QVERIFY(AutomationStore(s.get()).saveAliases({ts}));
    }
    open();
    page("pageDryRun");
    QPlainTextEdit *text = child<QPlainTextEdit>(*dialog, "teDryText");
    text->setFocus();
    text->setPlainText(QStringLiteral("Der Ork greift Dich an!\nWerbung\nts hallo\nStille."));
    alt('d'); // Durchspielen
    QPlainTextEdit *result = child<QPlainTextEdit>(*dialog, "teDryResult");
    QTRY_VERIFY(!result->toPlainText().isEmpty());
    QCOMPARE(result->toPlainText(),
             QStringLiteral("4 Zeilen, bei 3 davon wirkt etwas.\n"
                            "1: Der Ork greift Dich an!\n    sendet „flieh“\n"
                            "2: Werbung\n    ausgeblendet\n"
                            "3: ts hallo\n    getippt: Alias sendet „teile mira mit hallo“\n"
                            "4: Stille.\n    —"));

    // A session log, colour codes and all.
    ScratchDir scratch;
    const QString log = scratch.filePath(QStringLiteral("2024-03-05_14-07-09-042.log"));
    QFile f(log);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\x1b[31mDer Troll greift Dich an\x1b[0m\n");
    f.close();
    child<DryRunPage>(*dialog, "dryRunPage")->loadLog(log);
    QCOMPARE(text->toPlainText(), QStringLiteral("\x1b[31mDer Troll greift Dich an\x1b[0m\n"));
    QTest::mouseClick(child<QPushButton>(*dialog, "btnDryRun"), Qt::LeftButton);
    QVERIFY(child<QPlainTextEdit>(*dialog, "teDryResult")
                ->toPlainText()
                .contains(QStringLiteral("1: Der Troll greift Dich an\n    sendet „flieh“")));
}

QTEST_MAIN(TestRulesDialogAutomation)
#include "tst_rulesdialog_automation.moc"
