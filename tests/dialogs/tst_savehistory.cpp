// The dialog "Verlauf speichern": what it offers, the proposed file and its extension, and that
// it is worked by keyboard alone.

#include "dialogs/SaveHistory.h"
#include "tests/common/Child.h"
#include "tests/common/ScratchFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

namespace
{

// A fixed moment, so that the proposed file name can be compared as a literal. Month, day and
// minute have one digit each, which makes the zero padding visible: 5 March, 21:04:13 becomes
// 2024-03-05_21-04-13.
const QDateTime now(QDate(2024, 3, 5), QTime(21, 4, 13));

} // namespace

// The tests follow one path: prepare() gets the selection flag, the folder and the time, the
// widgets are changed through their object names or by keys, and filePath(), format() and
// selectionOnly() tell what a caller would get back.
class TestSaveHistory : public QObject
{
    Q_OBJECT

    ScratchFixture scratch;

private slots:
    void init() { QVERIFY(scratch.enter()); }
    void cleanup() { scratch.leave(); }

    void proposal_data()
    {
        QTest::addColumn<bool>("selection");
        QTest::newRow("nothing selected") << false;
        QTest::newRow("a selection") << true;
    }

    void proposal()
    {
        QFETCH(bool, selection);
        SaveHistory dialog;
        dialog.prepare(selection, QStringLiteral("/tmp/logs"), now);
        QCOMPARE(dialog.filePath(), QStringLiteral("/tmp/logs/Verlauf_2024-03-05_21-04-13.txt"));
        QCOMPARE(dialog.format(), SaveHistory::Format::Text);
        QCOMPARE(dialog.selectionOnly(), selection);
        // Without a selection the choice is not merely unchecked but disabled, so the player
        // cannot pick a range that does not exist.
        QCOMPARE(child<QRadioButton>(&dialog, "rbSelection")->isEnabled(), selection);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Verlauf speichern"));
    }

    // The extension follows the format while the name is the proposed one; a name of the
    // player's own stays.
    void extensionFollowsTheFormat()
    {
        SaveHistory dialog;
        dialog.prepare(false, QStringLiteral("logs"), now);
        child<QRadioButton>(&dialog, "rbHtml")->setChecked(true);
        QCOMPARE(dialog.format(), SaveHistory::Format::Html);
        QCOMPARE(dialog.filePath(), QStringLiteral("logs/Verlauf_2024-03-05_21-04-13.html"));
        child<QRadioButton>(&dialog, "rbText")->setChecked(true);
        QCOMPARE(dialog.filePath(), QStringLiteral("logs/Verlauf_2024-03-05_21-04-13.txt"));
        // This differs from the proposed name, so from here on the dialog must leave the field
        // alone, the extension .log included.
        child<QLineEdit>(&dialog, "leFile")->setText(QStringLiteral("abend.log"));
        // Text was checked last, so this is a real change of format; a second click on the same
        // choice would prove nothing about the name.
        child<QRadioButton>(&dialog, "rbHtml")->setChecked(true);
        QCOMPARE(dialog.filePath(), QStringLiteral("abend.log"));
    }

    void emptyNameCannotBeSaved()
    {
        SaveHistory dialog;
        dialog.prepare(false, QStringLiteral("logs"), now);
        auto *save = child<QPushButton>(&dialog, "btnSave");
        QVERIFY(save->isEnabled());
        // Blanks alone count as no name, and blanks around a name are dropped: " x.txt " below is
        // returned as "x.txt".
        child<QLineEdit>(&dialog, "leFile")->setText(QStringLiteral("   "));
        QVERIFY(!save->isEnabled());
        child<QLineEdit>(&dialog, "leFile")->setText(QStringLiteral(" x.txt "));
        QVERIFY(save->isEnabled());
        QCOMPARE(dialog.filePath(), QStringLiteral("x.txt"));
    }

    // By keyboard: Alt+A for the selection, Alt+H for HTML, Return in the file field saves;
    // Escape cancels.
    void keyboard_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Return saves") << false;
        QTest::newRow("Escape cancels") << true;
    }

    void keyboard()
    {
        QFETCH(bool, escape);
        SaveHistory dialog;
        dialog.prepare(true, QStringLiteral("logs"), now);
        // prepare(true) has already chosen the selection. Moving to "all" first means that only
        // Alt+A can bring it back.
        child<QRadioButton>(&dialog, "rbAll")->setChecked(true);
        bool selectionOnly = false;
        SaveHistory::Format format = SaveHistory::Format::Text;
        // exec() below blocks in an event loop of its own, so the keys have to be queued
        // beforehand; the timer fires once that loop runs.
        QTimer::singleShot(0, &dialog, [&] {
            // A check that fails here returns early: the dialog must close all the same.
            const auto closeAnyway = qScopeGuard([&] {
                // After Return or Escape the dialog is already hidden and its result stays.
                // Otherwise -1, neither Accepted (1) nor Rejected (0), ends exec() and makes the
                // comparison of the result fail as well.
                if (dialog.isVisible())
                    dialog.done(-1);
            });
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            // A button's key clicks it after a short flash.
            QTest::keyClick(&dialog, Qt::Key_A, Qt::AltModifier);
            QTRY_VERIFY(dialog.selectionOnly());
            QTest::keyClick(&dialog, Qt::Key_H, Qt::AltModifier);
            QTRY_COMPARE(dialog.format(), SaveHistory::Format::Html);
            selectionOnly = dialog.selectionOnly();
            format = dialog.format();
            QTest::keyClick(&dialog, Qt::Key_D, Qt::AltModifier);
            // The last key goes to whichever widget has the focus, so the file field must have it
            // before Return or Escape is sent.
            QTRY_VERIFY(child<QLineEdit>(&dialog, "leFile")->hasFocus());
            QTest::keyClick(QApplication::focusWidget(), escape ? Qt::Key_Escape : Qt::Key_Return);
        });
        const int result = dialog.exec();
        QCOMPARE(result, escape ? int(QDialog::Rejected) : int(QDialog::Accepted));
        QVERIFY(selectionOnly);
        QCOMPARE(format, SaveHistory::Format::Html);
        QCOMPARE(dialog.filePath(), QStringLiteral("logs/Verlauf_2024-03-05_21-04-13.html"));
    }
};

QTEST_MAIN(TestSaveHistory)
#include "tst_savehistory.moc"
