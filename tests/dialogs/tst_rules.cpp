// The rules dialog "Regeln" on a real second settings file: list, add, edit, reorder, switch
// off and delete rules, each change saved at once; the test line; the own-command switch; the
// theme; and the form itself (German accessible names, mnemonics, tab order).

#include "config/Extras.h"
#include "dialogs/Rules.h"
#include "rules/RuleStore.h"
#include "tests/common/ActiveWindow.h"
#include "tests/common/Child.h"
#include "tests/common/ConfigFile.h"
#include "tests/common/TypeText.h"
#include "theme/Themes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QtTest>

namespace
{

// Operates the rules dialog through its widgets and then reads the settings file back through a
// RuleStore, so that what was saved is checked and not only what is displayed. Tests that need
// rules write them with storeRules before open() creates and shows the dialog, since it loads what
// it finds then. The dialog is a member shared by the helpers; init() clears both settings files
// before each test and cleanup() destroys the dialog after it. Most edits are followed directly by
// storedRules(), which holds the dialog to saving at once.
QVector<Rule> storedRules(QStringList *problems = nullptr)
{
    std::unique_ptr<QSettings> s(Extras::open());
    RuleStore store(s.get());
    const QVector<Rule> rules = store.load();
    // Asked after load(), so the list belongs to this reading of the file. Callers that pass
    // nothing get the rules only.
    if (problems)
        *problems = store.problems();
    return rules;
}

// QVERIFY returns from the function it stands in, which therefore has to be void. The store works
// on the settings object's pointer and is declared after it, so it goes first; the settings object
// then writes whatever is still pending as it is destroyed.
void storeRules(const QVector<Rule> &rules)
{
    std::unique_ptr<QSettings> s(Extras::open());
    RuleStore store(s.get());
    QVERIFY(store.save(rules));
}

// Every field but the pattern keeps Rule's own default; a test sets only those it is about.
Rule rule(const QString &pattern)
{
    Rule r;
    r.pattern = pattern;
    return r;
}

// Reduces rules to their patterns in stored order, which is all the reordering and deleting tests
// compare.
QStringList patterns(const QVector<Rule> &rules)
{
    QStringList out;
    for (const Rule &r : rules)
        out << r.pattern;
    return out;
}

} // namespace

class TestRules : public QObject
{
    Q_OBJECT

    std::unique_ptr<Rules> dialog;

    // Stands outside the private slots, as does list(), because Qt Test runs every private slot as
    // a test of its own.
    void open()
    {
        dialog = std::make_unique<Rules>();
        QVERIFY(showActive(*dialog));
    }

    QListWidget *list() { return child<QListWidget>(*dialog, "lstRules"); }

private slots:
    void init()
    {
        ConfigFile::reset();
        // remove() merely returns false when there is no file, and the result is not looked at.
        QFile::remove(Extras::filePath());
    }
    // Runs after a failed test as well, so no dialog is left holding the settings when the next
    // init() removes the file.
    void cleanup() { dialog.reset(); }

    void form()
    {
        Rule ork = rule(QStringLiteral("Ork"));
        // The colour makes this a highlighting rule, which enables the colour boxes for the tab
        // walk below. The second rule gives "btnDown" somewhere to move the first one to.
        ork.foreground = 9;
        storeRules({ork, rule(QStringLiteral("Troll"))});
        open();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Regeln"));
        // Every widget a player can reach has a German accessible name.
        for (QWidget *w : dialog->findChildren<QWidget *>()) {
            // isVisibleTo ignores whether the dialog itself is on screen but is false for widgets
            // on a tab page that is not in front, so this loop sees the current page only. Names
            // starting with "qt_" belong to Qt's own inner widgets.
            if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(dialog.get()) ||
                qobject_cast<QWidget *>(w->parent()) == nullptr || w->inherits("QComboBoxPrivateContainer") ||
                w->objectName().startsWith(QLatin1String("qt_")))
                continue;
            // The list inside a combo box's popup is created by Qt and has no name of its own to
            // check.
            if (w->parentWidget() && w->parentWidget()->inherits("QComboBoxPrivateContainer"))
                continue;
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        }
        QCOMPARE(list()->accessibleName(), QStringLiteral("Regelliste"));
        QCOMPARE(child<QLineEdit>(*dialog, "lePattern")->accessibleName(), QStringLiteral("Muster"));
        QCOMPARE(child<QLineEdit>(*dialog, "leTest")->accessibleName(), QStringLiteral("Testzeile"));

        // Mnemonics: each one once among what can be seen together (a page of the dialog and
        // the row below it; a hidden page's take no key), and every label's leads to its field.
        QTabWidget *tabs = child<QTabWidget>(*dialog, "tabs");
        QCOMPARE(tabs->count(), 4);
        // Counts down so that the loop ends with page 0 in front; the focus and the tab walk below
        // need the list to be visible.
        for (int page = tabs->count() - 1; page >= 0; --page) {
            tabs->setCurrentIndex(page);
            QSet<QChar> letters;
            // Takes the letter after the first ampersand in lower case, so "&N" and "&n" count as
            // the same key. A text without an ampersand, or with one at its very end, fails.
            auto mnemonic = [&](const QString &text, const QString &name) {
                const int at = text.indexOf(QLatin1Char('&'));
                QVERIFY2(at >= 0 && at + 1 < text.size(), qPrintable(name));
                const QChar letter = text.at(at + 1).toLower();
                QVERIFY2(!letters.contains(letter), qPrintable(name + QStringLiteral(": ") + letter));
                letters.insert(letter);
            };
            for (QLabel *label : dialog->findChildren<QLabel *>()) {
                // A label without an ampersand is plain text and is passed over. Buttons get no
                // such exception: every visible one must have a mnemonic.
                if (!label->text().contains(QLatin1Char('&')) || !label->isVisibleTo(dialog.get()))
                    continue;
                mnemonic(label->text(), label->objectName());
                QVERIFY2(label->buddy(), qPrintable(label->objectName()));
            }
            for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
                if (button->isVisibleTo(dialog.get()) &&
                    !button->objectName().startsWith(QLatin1String("qt_")))
                    mnemonic(button->text(), button->objectName());
            // The exact number catches a widget that drops out of the loops above unnoticed, for
            // instance because it became hidden.
            if (page == 0)
                QCOMPARE(letters.size(), 20);
        }
        list()->setFocus();

        // Tab walks the form in reading order.
        const QStringList order{"lstRules",      "btnAdd",        "btnDelete",
                                "btnDown",       "lePattern",     "cbRegex",
                                "cbCase",        "cbEnabled",     "cbHighlight",
                                "cmbForeground", "cmbBackground", "cmbScope",
                                "cbGag",         "cbAlert",       "leSend",
                                "cmbSpeech",     "leTest",        "cbTestAll",
                                "cbEcho",        "btnClose",      "qt_tabwidget_tabbar",
                                "lstRules"};
        // The focus arrives only once the window is active, so it is waited for; a Tab sent
        // earlier would start from another widget.
        QTRY_COMPARE(QApplication::focusWidget(), list());
        // Starts at 1 because the list already has the focus. The last name is the list again, so
        // 21 presses must lead through all the stops and back to the start.
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // "Nach oben" on the first rule and "mit Glocke" without "Melden" are off, and skipped.
            QCOMPARE(QApplication::focusWidget()->objectName(), order.at(i));
        }
    }

    void addEditAndKeep()
    {
        open();
        QCOMPARE(list()->count(), 0);
        QVERIFY(!QFile::exists(Extras::filePath())); // opening writes nothing

        // A mnemonic clicks its button after the button's short press animation.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
        QTRY_COMPARE(list()->count(), 1);
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(*dialog, "lePattern"));
        typeText(QApplication::focusWidget(), QStringLiteral("teilt Dir mit"));
        child<QCheckBox>(*dialog, "cbAlert")->setChecked(true);
        child<QCheckBox>(*dialog, "cbBell")->setChecked(true);
        // The box has one entry ahead of the colours, so colour n sits at index n + 1: index 15 is
        // stored as 14, and index 5 below as 4.
        child<QComboBox>(*dialog, "cmbForeground")->setCurrentIndex(1 + 14); // Hellcyan
        child<QComboBox>(*dialog, "cmbBackground")->setCurrentIndex(1 + 4);  // Blau
        child<QComboBox>(*dialog, "cmbScope")->setCurrentIndex(1);           // die ganze Zeile

        // Saved at once, without closing.
        QVector<Rule> stored = storedRules();
        // Still one rule: the edits above changed the new rule and added no others.
        QCOMPARE(stored.size(), 1);
        const Rule &r = stored.first();
        QCOMPARE(r.pattern, QStringLiteral("teilt Dir mit"));
        QVERIFY(!r.regex && !r.caseSensitive && r.enabled && !r.gag && r.alert && r.bell);
        QCOMPARE(r.foreground, 14);
        QCOMPARE(r.background, 4);
        QCOMPARE(r.scope, Rule::Scope::Line);
        QVERIFY(list()->item(0)->text().contains(QStringLiteral("Melden mit Glocke")));
        // The dialog's own copy must agree with the file after every change, or the next save
        // would write something else than is shown.
        QCOMPARE(dialog->rules(), stored);

        // Read aloud always, then never: stored beside the rule's other fields, and said in the
        // list.
        auto *speech = child<QComboBox>(*dialog, "cmbSpeech");
        QCOMPARE(speech->accessibleName(), QStringLiteral("Vorlesen"));
        QCOMPARE(speech->currentText(), QStringLiteral("wie jede Zeile"));
        QCOMPARE(storedRules().first().speech, Rule::Speech::AsUsual);
        speech->setCurrentIndex(1);
        QCOMPARE(speech->currentText(), QStringLiteral("vorlesen"));
        QCOMPARE(storedRules().first().speech, Rule::Speech::AlwaysRead);
        // Includes the words before the comma on purpose: "nicht vorlesen" also ends in "vorlesen"
        // and would satisfy a shorter text.
        QVERIFY(list()->item(0)->text().endsWith(QStringLiteral("Melden mit Glocke, vorlesen")));
        speech->setCurrentIndex(2);
        QCOMPARE(speech->currentText(), QStringLiteral("nicht vorlesen"));
        QCOMPARE(storedRules().first().speech, Rule::Speech::NeverRead);
        QVERIFY(list()->item(0)->text().endsWith(QStringLiteral("nicht vorlesen")));
        QCOMPARE(dialog->rules(), storedRules());

        // Highlighting off clears both colours.
        child<QCheckBox>(*dialog, "cbHighlight")->setChecked(false);
        // The cast gives both sides the same type, which QCOMPARE requires.
        QCOMPARE(storedRules().first().foreground, int(Rule::NoColour));
        QCOMPARE(storedRules().first().background, int(Rule::NoColour));
        QVERIFY(!child<QComboBox>(*dialog, "cmbForeground")->isEnabled());

        // The file is owner-only.
        QCOMPARE(QFile::permissions(Extras::filePath()) & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
    }

    void reorderSwitchOffDelete()
    {
        storeRules(
            {rule(QStringLiteral("eins")), rule(QStringLiteral("zwei")), rule(QStringLiteral("drei"))});
        open();
        QCOMPARE(list()->count(), 3);

        list()->setCurrentRow(2);
        // "drei" moves from row 2 to row 1 and, with the second click, to row 0. The selection has
        // to travel with it, or the second click would move a different rule.
        QTest::mouseClick(child<QPushButton>(*dialog, "btnUp"), Qt::LeftButton);
        QCOMPARE(patterns(storedRules()), (QStringList{"eins", "drei", "zwei"}));
        QCOMPARE(list()->currentRow(), 1);
        QTest::mouseClick(child<QPushButton>(*dialog, "btnUp"), Qt::LeftButton);
        QCOMPARE(patterns(storedRules()), (QStringList{"drei", "eins", "zwei"}));
        // Nothing lies above row 0, so the button is off there.
        QVERIFY(!child<QPushButton>(*dialog, "btnUp")->isEnabled());
        QTest::mouseClick(child<QPushButton>(*dialog, "btnDown"), Qt::LeftButton);
        QCOMPARE(patterns(storedRules()), (QStringList{"eins", "drei", "zwei"}));

        // Space on the list's check box switches the current rule off, like "Aktiv".
        list()->setFocus();
        // After the move down the selection is on "drei" in row 1, so the first row has to be
        // chosen explicitly before Space is pressed.
        list()->setCurrentRow(0);
        QTest::keyClick(list(), Qt::Key_Space);
        QVERIFY(!storedRules().at(0).enabled);
        QVERIFY(!child<QCheckBox>(*dialog, "cbEnabled")->isChecked());
        child<QCheckBox>(*dialog, "cbEnabled")->setChecked(true);
        QVERIFY(storedRules().at(0).enabled);
        QCOMPARE(list()->item(0)->checkState(), Qt::Checked);

        list()->setCurrentRow(1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier);
        // Alt+L deletes "drei" in row 1. It is waited for, since the button acts only after its
        // press animation; "zwei" then takes over the row and fills the field.
        QTRY_COMPARE(patterns(storedRules()), (QStringList{"eins", "zwei"}));
        QCOMPARE(list()->count(), 2);
        QCOMPARE(child<QLineEdit>(*dialog, "lePattern")->text(), QStringLiteral("zwei"));
    }

    void testLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("html"); // a piece the shown line must contain

        QTest::newRow("highlight of the selected rule") << "Ein Ork steht hier." << false << "Hervorgehoben."
                                                        << "<span style=\"color:#ffff55;\">Ork</span>";
        QTest::newRow("no match") << "Ein Troll." << false << "Kein Treffer: die Zeile erscheint unverändert."
                                  << "Ein Troll.";
        // Both rules match this line. The verdict adds up their effects in one text, and the
        // hidden line is still shown, struck through, so that the player can see what would go.
        QTest::newRow("all rules: gag, alert, not read")
            << "Mira teilt Dir mit: Ork!" << true
            << "Hervorgehoben. Ausgeblendet: die Zeile erscheint nicht in der Konsole (das Log behält sie). "
               "Meldet sich mit Glocke, wenn das Fenster nicht aktiv ist. Wird nicht vorgelesen."
            << "<s>";
        // The same line as in the row before, but only the selected "Ork" rule is tried, so the
        // second rule's gag and alert leave no trace.
        QTest::newRow("the selected rule only: no gag")
            << "Mira teilt Dir mit: Ork!" << false << "Hervorgehoben."
            << "Ork</span>";
        // The result label shows HTML, so the typed tags must arrive escaped; otherwise the label
        // would render them as bold text.
        QTest::newRow("markup in the line stays text") << "<b>Ork</b>" << false << "Hervorgehoben."
                                                       << "&lt;b&gt;";
    }

    void testLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, all);
        Rule ork = rule(QStringLiteral("Ork"));
        // Colour 11 is what appears as #ffff55 in the first row's expected HTML.
        ork.foreground = 11;
        Rule mira = rule(QStringLiteral("teilt Dir mit"));
        mira.gag = true;
        mira.alert = true;
        mira.bell = true;
        mira.speech = Rule::Speech::NeverRead;
        // "Ork" is stored first and is therefore the rule selected on opening, which the rows with
        // the switch off rely on.
        storeRules({ork, mira});
        open();
        child<QCheckBox>(*dialog, "cbTestAll")->setChecked(all);
        typeText(child<QLineEdit>(*dialog, "leTest"), line);
        QTEST(child<QLabel>(*dialog, "lblVerdict")->text(), "verdict");
        QFETCH(QString, html);
        const QString shown = child<QLabel>(*dialog, "lblResult")->text();
        QVERIFY2(shown.contains(html), qPrintable(shown));
        // The verdict is also set as the result's accessible description, so a screen reader can
        // announce it along with the line.
        QTEST(child<QLabel>(*dialog, "lblResult")->accessibleDescription(), "verdict");
        // Trying things out stores nothing.
        QCOMPARE(storedRules(), (QVector<Rule>{ork, mira}));
    }

    void brokenRuleShownForMending()
    {
        Rule broken = rule(QStringLiteral("(Ork"));
        broken.regex = true;
        storeRules({broken});
        open();
        QCOMPARE(list()->count(), 1);
        QVERIFY(list()->item(0)->text().contains(QStringLiteral("(ungültig)")));
        // The pattern has four characters, so position 5 is just behind the last one, where the
        // closing parenthesis is missing.
        QCOMPARE(child<QLabel>(*dialog, "lblProblem")->text(),
                 QStringLiteral("ungültiger regulärer Ausdruck „(Ork“ (Fehler an Stelle 5)"));
        QLineEdit *pattern = child<QLineEdit>(*dialog, "lePattern");
        pattern->setFocus();
        // Puts the cursor at the end without selecting, so the typed parenthesis is appended and
        // does not replace the pattern.
        pattern->end(false);
        typeText(pattern, QStringLiteral(")"));
        QCOMPARE(child<QLabel>(*dialog, "lblProblem")->text(), QString());
        QStringList problems;
        QCOMPARE(storedRules(&problems).first().pattern, QStringLiteral("(Ork)"));
        QVERIFY(problems.isEmpty());
    }

    void emptyRuleDroppedOnClose()
    {
        storeRules({rule(QStringLiteral("Ork"))});
        open();
        QTest::mouseClick(child<QPushButton>(*dialog, "btnAdd"), Qt::LeftButton);
        QCOMPARE(storedRules().size(), 2); // saved at once; "kein Muster" never matches
        // Sent to whichever widget has the focus after adding, so that widget must let Escape
        // through to the dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog->isVisible());
        QStringList problems;
        // The empty rule was in the file a moment ago, so closing must write the file again
        // without it.
        QCOMPARE(patterns(storedRules(&problems)), QStringList{"Ork"});
        QVERIFY(problems.isEmpty());
    }

    void echoSwitch()
    {
        open();
        QCheckBox *echo = child<QCheckBox>(*dialog, "cbEcho");
        QVERIFY(!echo->isChecked()); // off by default
        QVERIFY(!QFile::exists(Extras::filePath()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
        QTRY_VERIFY(echo->isChecked());
        {
            std::unique_ptr<QSettings> s(Extras::open());
            // Read through a settings object of its own, not from the dialog, to see that the
            // switch was stored and not just drawn.
            QCOMPARE(Config::number(s.get(), Extras::key(Extras::GroupView, Extras::EchoCommands)), 1);
        }
        // Shown again: read back from the file.
        dialog->close();
        // The same dialog object is shown again, so the pointer to the check box stays valid.
        dialog->show();
        QVERIFY(echo->isChecked());
        echo->setChecked(false);
        std::unique_ptr<QSettings> s(Extras::open());
        QCOMPARE(Config::number(s.get(), Extras::key(Extras::GroupView, Extras::EchoCommands)), 0);
        // The rules group is not created by the switch.
        QVERIFY(!s->childGroups().contains(QStringLiteral("Regeln")));
    }

    // The switch whose save fails says so under the list, as a failed save of the rules does,
    // and the next save that works clears it.
    void echoSwitchThatCannotBeSaved()
    {
        // A directory in the file's place: nothing can be written there, not even by root.
        QVERIFY(QDir().mkpath(Extras::filePath()));
        // Opened with the directory already in place. Opening writes nothing, so the error label
        // starts out empty even though no save could succeed.
        open();
        QLabel *error = child<QLabel>(*dialog, "lblSaveError");
        QVERIFY(error->text().isEmpty());
        child<QCheckBox>(*dialog, "cbEcho")->setChecked(true);
        QCOMPARE(error->text(), QStringLiteral("Die Einstellung konnte nicht gespeichert werden."));

        // The path becomes writable again while the dialog stays open, so the next change of the
        // switch can be saved.
        QVERIFY(QDir(Extras::filePath()).removeRecursively());
        child<QCheckBox>(*dialog, "cbEcho")->setChecked(false);
        QVERIFY2(error->text().isEmpty(), qPrintable(Extras::lastFailure()));
        std::unique_ptr<QSettings> s(Extras::open());
        QCOMPARE(Config::text(s.get(), Extras::key(Extras::GroupView, Extras::EchoCommands)),
                 QStringLiteral("0"));
    }

    void theme_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("dark") << 0;
        QTest::newRow("light") << 1;
        QTest::newRow("green") << 2;
        QTest::newRow("bernstein") << 3;
    }

    void theme()
    {
        QFETCH(int, mode);
        ConfigFile::writeMode(QString::number(mode));
        open();
        Theme::Colors c;
        // The call both tells whether the number has a theme and fills in its colours, so c must
        // not be used before this check.
        QVERIFY(Theme::colors(mode, &c));
        // The expected sheets come from Theme itself, so this test checks which kind of sheet each
        // widget gets, not the wording of the sheets.
        QCOMPARE(dialog->styleSheet(), Theme::sheet(Theme::Sheet::Window, c));
        for (const char *name : {"lePattern", "leTest"})
            QCOMPARE(child<QLineEdit>(*dialog, name)->styleSheet(),
                     Theme::sheet(Theme::Sheet::DialogField, c));
        QCOMPARE(list()->styleSheet(), Theme::sheet(Theme::Sheet::DialogField, c));
        QCOMPARE(child<QPushButton>(*dialog, "btnClose")->styleSheet(),
                 Theme::sheet(Theme::Sheet::Button, c));
        QCOMPARE(child<QComboBox>(*dialog, "cmbScope")->styleSheet(),
                 Theme::sheet(Theme::Sheet::ThickBorder, c));
        QCOMPARE(child<QCheckBox>(*dialog, "cbGag")->styleSheet(), Theme::sheet(Theme::Sheet::CheckBox, c));
    }

    void escapeCloses()
    {
        open();
        // Sent to the list and not to the dialog, so the key has to travel up from a child widget
        // as it does for a player.
        QTest::keyClick(list(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog->isVisible());
    }
};

QTEST_MAIN(TestRules)
#include "tst_rules.moc"
