// The window over the session's scrollback: how many lines it keeps is the player's setting,
// everything the window shows reaches the store in order with its kind, and the review's caret
// (Ctrl+L) reaches lines the console no longer holds.

#include "access/OutputReview.h"
#include "console/QReadingPane.h"
#include "scrollback/ScrollbackStore.h"
#include "tests/common/ScratchFixture.h"
#include "tests/mainwindow/KelvorFixture.h"

#include <QAction>
#include <QApplication>
#include <QTest>

using namespace fixture;

class TestKelvorScrollback : public QObject
{
    Q_OBJECT

    ScratchFixture m_scratch;

    static const ScrollbackStore *store(Kelvor *w) { return console(w)->scrollback(); }

private slots:
    void init() { QVERIFY(m_scratch.enter()); }

    void settingBoundsTheScrollback_data()
    {
        QTest::addColumn<QString>("stored"); // [Anzeige] zeilen, empty: not in the file
        QTest::addColumn<qint64>("kept");
        QTest::newRow("not set: two million") << QString() << ScrollbackStore::DefaultMaxLines;
        QTest::newRow("set") << QStringLiteral("150000") << qint64(150000);
        QTest::newRow("below the least: the least") << QStringLiteral("10") << ScrollbackStore::MinMaxLines;
        QTest::newRow("not a number: the default")
            << QStringLiteral("viele") << ScrollbackStore::DefaultMaxLines;
        QTest::newRow("negative: the default") << QStringLiteral("-5") << ScrollbackStore::DefaultMaxLines;
    }

    void settingBoundsTheScrollback()
    {
        QFETCH(QString, stored);
        QFETCH(qint64, kept);
        if (!stored.isEmpty()) {
            std::unique_ptr<QSettings> extras(Extras::open());
            QVERIFY(Extras::setText(extras.get(), Extras::key(Extras::GroupView, Extras::ScrollbackLines),
                                    stored));
        }
        auto w = makeWindow();
        QCOMPARE(store(w.get())->maxLines(), kept);
        // The reading pane searches and shows the same scrollback.
        QCOMPARE(w->findChild<QReadingPane *>()->finder()->match().line, qint64(-1));
    }

    // Received text, our status texts, the commands shown and a help text reach the store in the
    // order the window shows them, each with its kind.
    void everythingShownReachesTheStore()
    {
        {
            std::unique_ptr<QSettings> extras(Extras::open());
            QVERIFY(Extras::setNumber(extras.get(), Extras::key(Extras::GroupView, Extras::EchoCommands), 1));
        }
        GameServer server;
        auto w = makeWindow(true);
        QVERIFY(connectWindow(w.get(), server));
        const qint64 from = store(w.get())->endLine();
        server.send("\x1b[33mDer Wald\x1b[0m rauscht.\r\n> ");
        QTRY_VERIFY(consoleText(w.get()).endsWith(QStringLiteral("> ")));
        QComboBox *cmd = child<QComboBox>(w.get(), "cbCmd");
        cmd->setFocus();
        QTest::keyClicks(cmd, QStringLiteral("schau"));
        QTest::keyClick(cmd, Qt::Key_Return);
        QTRY_VERIFY(server.received.endsWith("schau\r\n"));
        child<QAction>(w.get(), "actionFunktionen")->trigger();
        server.drop();
        QTRY_COMPARE(statusText(w.get()), QStringLiteral("Getrennt"));

        const ScrollbackStore *s = store(w.get());
        QStringList texts;
        QList<StyledLine::Kind> kinds;
        for (qint64 n = from; n <= s->endLine(); ++n) {
            if (s->text(n).isEmpty())
                continue;
            texts << s->text(n);
            kinds << s->line(n).kind;
        }
        QVERIFY2(texts.size() > 4, qPrintable(texts.join(QLatin1Char('|'))));
        QCOMPARE(texts.at(0), QStringLiteral("Der Wald rauscht."));
        QCOMPARE(kinds.at(0), StyledLine::Kind::Game);
        QCOMPARE(Rendition::tableIndex(s->line(from).renditionAt(0).foreground), 3);
        QCOMPARE(texts.at(1), QStringLiteral("> schau"));
        QCOMPARE(kinds.at(1), StyledLine::Kind::Game);
        QCOMPARE(texts.at(2), QStringLiteral("<Kelvor> Funktionen: "));
        QCOMPARE(kinds.at(2), StyledLine::Kind::Plain);
        QCOMPARE(texts.last(), QStringLiteral("<Kelvor> Getrennt"));
        QCOMPARE(kinds.last(), StyledLine::Kind::Status);
        // The console shows the same lines as the store.
        QVERIFY(consoleText(w.get()).contains(QStringLiteral("Der Wald rauscht.\n> schau\n")));
    }

    // The review's caret goes from the newest line back to the oldest stored line, past what the
    // console's document holds, in the reading pane; Ctrl+End brings it back to the live end.
    void reviewReachesEveryStoredLine()
    {
        GameServer server;
        auto w = makeWindow(true);
        QVERIFY(connectWindow(w.get(), server));
        QByteArray text;
        for (int i = 0; i < 6000; ++i)
            text += "Chronik Jahr " + QByteArray::number(i) + "\r\n";
        server.send(text);
        QTRY_VERIFY(store(w.get())->text(store(w.get())->endLine() - 1) ==
                    QLatin1String("Chronik Jahr 5999"));
        QTRY_VERIFY(consoleText(w.get()).contains(QStringLiteral("Chronik Jahr 5999")));
        // The console's document holds the newest lines only.
        QVERIFY(!consoleText(w.get()).contains(QStringLiteral("Chronik Jahr 10\n")));

        auto *review = w->findChild<OutputReview *>(QStringLiteral("outputReview"));
        auto *pane = w->findChild<QReadingPane *>();
        QComboBox *cmd = child<QComboBox>(w.get(), "cbCmd");
        cmd->setFocus();
        QTest::keyClick(cmd, Qt::Key_L, Qt::ControlModifier);
        QVERIFY(review->isActive());
        const ScrollbackStore *s = store(w.get());
        QCOMPARE(s->text(review->caretPlace().line), QStringLiteral("Chronik Jahr 5999"));

        // Page by page up, past the console's document into the lines only the store has.
        qint64 consoleFirst = -1;
        int column = -1;
        QVERIFY(console(w.get())->placeOf(0, &consoleFirst, &column));
        for (int i = 0; i < 2000 && review->caretPlace().line >= consoleFirst - 50; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
        QVERIFY(review->caretPlace().line < consoleFirst - 50);
        QVERIFY(pane->isOpen());
        QCOMPARE(review->caretView(), static_cast<QTextEdit *>(pane));
        QVERIFY(pane->hasFocus());
        // Ctrl+Home: the oldest stored line; from there line by line down and up again.
        QTest::keyClick(pane, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(review->caretPlace().line, s->firstLine());
        for (int i = 0; i < 20 && s->text(review->caretPlace().line) != QLatin1String("Chronik Jahr 3"); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(s->text(review->caretPlace().line), QStringLiteral("Chronik Jahr 3"));
        QTest::keyClick(pane, Qt::Key_Up);
        QCOMPARE(s->text(review->caretPlace().line), QStringLiteral("Chronik Jahr 2"));
        // The caret is where the pane shows it: its line under the caret, in view.
        qint64 line = -1;
        QVERIFY(pane->placeOf(pane->textCursor().position(), &line, &column));
        QCOMPARE(line, review->caretPlace().line);
        QVERIFY(pane->viewport()->rect().contains(pane->cursorRect(pane->textCursor()).center()));

        // Ctrl+End: the live end in the console.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
        QTRY_VERIFY(!pane->isOpen());
        QCOMPARE(review->caretView(), static_cast<QTextEdit *>(console(w.get())));
        QCOMPARE(s->text(review->caretPlace().line), QStringLiteral("Chronik Jahr 5999"));
    }
};

QTEST_MAIN(TestKelvorScrollback)
#include "tst_kelvor_scrollback.moc"
