// The main window's accessibility on the offscreen platform, checked where a player meets it:
// the walking keys of the letter block as bytes at a loopback game server (and keypad keys that
// must not walk through them), and the output review, which ends when the focus leaves the
// output.

#include "access/OutputReview.h"
#include "access/SpeechControl.h"
#include "console/ConsoleText.h"
#include "console/QReadingPane.h"
#include "rules/RuleStore.h"
#include "speech/Announcer.h"
#include "tests/common/ScratchFixture.h"
#include "tests/mainwindow/KelvorFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>

using namespace fixture;

class TestWindowAccess : public QObject
{
    Q_OBJECT

    ScratchFixture m_scratch;
    std::unique_ptr<GameServer> m_server;
    std::unique_ptr<Kelvor> m_window;

    QComboBox *commandLine() { return child<QComboBox>(m_window.get(), "cbCmd"); }
    OutputReview *review() { return m_window->findChild<OutputReview *>(QStringLiteral("outputReview")); }
    QReadingPane *pane() { return m_window->findChild<QReadingPane *>(); }

    // The text of the line the review's caret is on.
    QString caretLine()
    {
        QTextEdit *view = review()->caretView();
        return view ? ConsoleText::lineAt(view->document(), view->textCursor().position()) : QString();
    }

    // A long output, a command in the history, and the review entered with its key.
    bool reviewing()
    {
        QByteArray text;
        for (int i = 0; i < 300; ++i)
            text += "Chronik Jahr " + QByteArray::number(i) + "\r\n";
        m_server->send(text);
        if (!QTest::qWaitFor(
                [&] { return consoleText(m_window.get()).contains(QStringLiteral("Chronik Jahr 299")); }))
            return false;
        commandLine()->setFocus();
        QTest::keyClicks(commandLine(), QStringLiteral("schau"));
        QTest::keyClick(commandLine(), Qt::Key_Return);
        QTest::keyClick(commandLine(), Qt::Key_L, Qt::ControlModifier);
        return review()->isActive() && console(m_window.get())->hasFocus() &&
               caretLine() == QLatin1String("Chronik Jahr 299");
    }

private slots:
    void init()
    {
        QVERIFY(m_scratch.enter());
        m_server = std::make_unique<GameServer>();
        m_window = makeWindow(true);
        QVERIFY(connectWindow(m_window.get(), *m_server));
        QVERIFY(review());
    }

    void cleanup()
    {
        m_window.reset();
        m_server.reset();
        m_scratch.leave();
    }

    void letterBlockWalks_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QByteArray>("sent");

        const struct {
            const char *name;
            int key;
            const char *word;
        } letters[] = {
            {"U", Qt::Key_U, "nordwesten"}, {"I", Qt::Key_I, "norden"},
            {"O", Qt::Key_O, "nordosten"},  {"J", Qt::Key_J, "westen"},
            {"L", Qt::Key_L, "osten"},      {"M", Qt::Key_M, "suedwesten"},
            {",", Qt::Key_Comma, "sueden"}, {".", Qt::Key_Period, "suedosten"},
        };
        for (const auto &letter : letters)
            QTest::addRow("alt+%s", letter.name) << QStringLiteral("cbCmd") << letter.key
                                                 << int(Qt::AltModifier) << QByteArray(letter.word) + "\r\n";
        QTest::newRow("alt+. with the output focused") << QStringLiteral("txtConsole") << int(Qt::Key_Period)
                                                       << int(Qt::AltModifier) << QByteArray("suedosten\r\n");

        // The keypad's decimal and separator keys are keypad operators: nothing, with every
        // modifier, also where the letter block has a walking key of the same code.
        const int alt = Qt::AltModifier | Qt::KeypadModifier;
        QTest::newRow("alt+keypad decimal")
            << QStringLiteral("cbCmd") << int(Qt::Key_Period) << alt << QByteArray();
        QTest::newRow("alt+keypad separator")
            << QStringLiteral("cbCmd") << int(Qt::Key_Comma) << alt << QByteArray();
        QTest::newRow("alt+keypad decimal, output focused")
            << QStringLiteral("txtConsole") << int(Qt::Key_Period) << alt << QByteArray();
        QTest::newRow("ctrl+alt+keypad decimal") << QStringLiteral("cbCmd") << int(Qt::Key_Period)
                                                 << int(alt | Qt::ControlModifier) << QByteArray();
        QTest::newRow("keypad decimal")
            << QStringLiteral("cbCmd") << int(Qt::Key_Period) << int(Qt::KeypadModifier) << QByteArray();
        // The keypad's own walking keys are untouched.
        QTest::newRow("alt+keypad 3")
            << QStringLiteral("cbCmd") << int(Qt::Key_3) << alt << QByteArray("suedostoben\r\n");
    }

    void letterBlockWalks()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QByteArray, sent);
        QWidget *target = m_window->findChild<QWidget *>(focus);
        QVERIFY(target);
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Nothing of the key is typed into the command line either.
        QCOMPARE(commandLine()->currentText(), QString());
        QCOMPARE(receivedUpToMarker(m_window.get(), *m_server), sent);
    }

    // A click into another control of the window ends the review: the arrow keys there, and in
    // the output clicked into again, keep their meaning (Up recalls the history).
    void reviewEndsWhenTheFocusLeaves_data()
    {
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<bool>("fromPane");
        QTest::newRow("command line") << QStringLiteral("cbCmd") << false;
        QTest::newRow("address field") << QStringLiteral("txtAddr") << false;
        QTest::newRow("command line, caret in the reading pane") << QStringLiteral("cbCmd") << true;
    }

    void reviewEndsWhenTheFocusLeaves()
    {
        QFETCH(QString, clicked);
        QFETCH(bool, fromPane);
        QVERIFY(reviewing());
        if (fromPane) {
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
            QVERIFY(pane()->isOpen() && pane()->hasFocus());
        }

        QWidget *other = m_window->findChild<QWidget *>(clicked);
        QWidget *field = qobject_cast<QComboBox *>(other) ? commandLine()->lineEdit() : other;
        QTest::mouseClick(field, Qt::LeftButton);
        QTRY_VERIFY(other->hasFocus());
        QVERIFY(!review()->isActive());

        QTest::mouseClick(console(m_window.get())->viewport(), Qt::LeftButton);
        QTRY_VERIFY(console(m_window.get())->hasFocus());
        QTest::keyClick(console(m_window.get()), Qt::Key_Up);
        QVERIFY(commandLine()->hasFocus());
        QCOMPARE(commandLine()->currentText(), QStringLiteral("schau"));
        QVERIFY(!review()->isActive());
    }

    // Handing the caret between console and reading pane is the review's own doing: it goes on,
    // also when the pane closes under the caret (paged past its end) and Qt moves the focus.
    void reviewSurvivesThePaneClosing()
    {
        QVERIFY(reviewing());
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
        QVERIFY(pane()->isOpen());
        QVERIFY(review()->caretView() == pane());

        for (int i = 0; i < 10 && pane()->isOpen(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ShiftModifier);
        QVERIFY(!pane()->isOpen());
        QVERIFY(review()->isActive());
        QTRY_VERIFY(console(m_window.get())->hasFocus());
        QCOMPARE(review()->caretView(), static_cast<QTextEdit *>(console(m_window.get())));
        QTest::keyClick(console(m_window.get()), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(console(m_window.get()), Qt::Key_Up);
        QCOMPARE(caretLine(), QStringLiteral("Chronik Jahr 298"));
        QVERIFY(!commandLine()->hasFocus());
    }

    // A tell in the middle of a flood: a line an alert rule takes is announced first, before
    // the text that waits around it (as plain text it would give way to the newer lines).
    void alertLineIsAnnouncedFirst()
    {
        Rule tell;
        tell.pattern = QStringLiteral("teilt Dir mit");
        tell.alert = true;
        {
            std::unique_ptr<QSettings> extras(Extras::open());
            QVERIFY(RuleStore(extras.get()).save({tell}));
        }
        m_window.reset();
        m_window = makeWindow(true);
        // Game text is spoken only while something listens: here, as if a screen reader did.
        auto *speech = m_window->findChild<SpeechControl *>(QStringLiteral("speechControl"));
        QVERIFY(speech);
        speech->setAssumeListener(true);
        QVERIFY(connectWindow(m_window.get(), *m_server));
        auto *announcer = m_window->findChild<Announcer *>(QStringLiteral("announcer"));
        QVERIFY(announcer);
        // The connection's own message is said first; the flood comes after it.
        QTRY_VERIFY(!announcer->isEnabled() || announcer->dueAt() < 0);
        QSignalSpy said(announcer, &Announcer::announce);

        QByteArray flood;
        for (int i = 0; i < 100; ++i)
            flood += "Der Ork schlaegt Dich hart, Runde " + QByteArray::number(i) + ".\r\n";
        flood += "Mira teilt Dir mit: Hinter Dir!\r\n";
        for (int i = 100; i < 200; ++i)
            flood += "Der Ork schlaegt Dich hart, Runde " + QByteArray::number(i) + ".\r\n";
        m_server->send(flood);
        QTRY_VERIFY(!said.isEmpty());
        QVERIFY2(said.first().first().toString().contains(QStringLiteral("Mira teilt Dir mit: Hinter Dir!")),
                 qPrintable(said.first().first().toString()));
    }

    // With nothing on the bus and our own voice off, received lines are not even queued.
    void nothingQueuedWithoutAListener()
    {
        auto *speech = m_window->findChild<SpeechControl *>(QStringLiteral("speechControl"));
        QVERIFY(speech);
        QVERIFY(!QAccessible::isActive() && !speech->isVoiceOn() && !speech->hasListener());
        auto *announcer = m_window->findChild<Announcer *>(QStringLiteral("announcer"));
        QVERIFY(announcer);
        QTRY_VERIFY(announcer->dueAt() < 0);
        QSignalSpy said(announcer, &Announcer::announce);
        m_server->send("Der Ork schlaegt Dich hart.\r\nEin Weg fuehrt nach Norden.\r\n");
        QTRY_VERIFY(consoleText(m_window.get()).contains(QStringLiteral("Ein Weg fuehrt nach Norden.")));
        QCOMPARE(announcer->dueAt(), qint64(-1));
        QVERIFY(!said.wait(Announcer::GroupIntervalMs * 2));
    }
};

QTEST_MAIN(TestWindowAccess)
#include "tst_windowaccess.moc"
