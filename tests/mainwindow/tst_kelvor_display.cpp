// The console as the main window uses it: everything written into it goes to the end and
// leaves the player's selection alone, and long lines reach log and view unchanged.

#include "console/LineRenderer.h"
#include "tests/common/ScratchFixture.h"
#include "tests/mainwindow/KelvorFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

using namespace fixture;

class TestKelvorDisplay : public QObject
{
    Q_OBJECT

    ScratchFixture m_scratch; // the working directory: session logs land here
    std::unique_ptr<Kelvor> w;
    std::unique_ptr<GameServer> server;

    QTextConsole *con() { return console(w.get()); }

    void typeCommand(const QString &text)
    {
        auto *cmd = child<QComboBox>(w.get(), "cbCmd");
        cmd->setFocus();
        QTest::keyClicks(cmd, text);
        QTest::keyClick(cmd, Qt::Key_Return);
    }

private slots:
    void init()
    {
        QVERIFY(m_scratch.enter());
        w = makeWindow(true);
        server.reset(new GameServer);
        QVERIFY(connectWindow(w.get(), *server));
        con()->clear();
    }

    void cleanup()
    {
        w.reset();
        server.reset();
        m_scratch.leave();
    }

    void selectAllThenMore_data()
    {
        QTest::addColumn<int>("what");
        QTest::addColumn<QString>("added");
        QTest::addColumn<bool>("keepsSelection");

        QTest::newRow("a command's line break") << 0 << "\n" << true;
        QTest::newRow("the Funktionen help") << 1 << "<Kelvor> Funktionen: " << false;
        QTest::newRow("the Navigation help") << 2 << "<Kelvor> => Alt + 4 = westoben" << false;
        QTest::newRow("a status message") << 3 << "<Kelvor> Getrennt" << true;
        QTest::newRow("incoming text") << 4 << "neue Zeile vom Server" << true;
        QTest::newRow("an incoming long line")
            << 5 << QString(3 * LineRenderer::MaxParagraphLength, QLatin1Char('w')) << true;
        QTest::newRow("the version line") << 6 << "<Kelvor> Skarvenn Kelvor Version" << false;
    }

    // Select All from the context menu, then something is written into the console: it
    // goes to the end and nothing of the session is lost. While game text streams in, the
    // selection stays as it was; the help texts and the version line end it, with the view's
    // insertion point at the end.
    void selectAllThenMore()
    {
        QFETCH(int, what);
        QFETCH(QString, added);
        QFETCH(bool, keepsSelection);

        server->send("\x1b[32mErste Zeile\nZweite Zeile\n> ");
        QTRY_VERIFY(con()->toPlainText().endsWith(QLatin1String("> ")));
        const QString before = con()->toPlainText();
        con()->selectAll();
        const int anchor = con()->textCursor().anchor();
        const int position = con()->textCursor().position();
        const QString selectedText = con()->textCursor().selectedText();
        QVERIFY(position > anchor);

        switch (what) {
        case 0:
            typeCommand(QStringLiteral("schau"));
            QTRY_VERIFY(server->received.endsWith("schau\r\n"));
            break;
        case 1:
            child<QAction>(w.get(), "actionFunktionen")->trigger();
            break;
        case 2:
            child<QAction>(w.get(), "actionNavigation")->trigger();
            break;
        case 3:
            server->drop();
            QTRY_VERIFY(statusText(w.get()) == QLatin1String("Getrennt"));
            break;
        case 4:
        case 5:
            server->send(added.toUtf8());
            break;
        case 6:
            // The about dialog is modal; it is closed as soon as it shows.
            QTimer::singleShot(0, [] {
                if (QWidget *modal = QApplication::activeModalWidget())
                    modal->close();
            });
            child<QAction>(w.get(), "actionInfo")->trigger();
            break;
        }

        QTRY_VERIFY(con()->streamText().contains(added));
        const QString after = con()->streamText();
        QVERIFY2(after.startsWith(before), qPrintable(after.left(200)));
        QVERIFY(after.indexOf(added, before.size()) >= before.size());
        if (keepsSelection) {
            QCOMPARE(con()->textCursor().anchor(), anchor);
            QCOMPARE(con()->textCursor().position(), position);
            QCOMPARE(con()->textCursor().selectedText(), selectedText);
        } else {
            QVERIFY(!con()->textCursor().hasSelection());
            QVERIFY(con()->textCursor().atEnd());
        }
    }

    // Without a selection, the help text moves the insertion point to the end as before.
    void helpTextMovesCursorToEnd()
    {
        server->send("Text\n");
        QTRY_VERIFY(con()->toPlainText().endsWith(QLatin1String("Text\n")));
        child<QAction>(w.get(), "actionFunktionen")->trigger();
        QVERIFY(!con()->textCursor().hasSelection());
        QVERIFY(con()->textCursor().atEnd());
        QVERIFY2(con()->toPlainText().endsWith(QStringLiteral("Z.B. für Backups wichtig.")),
                 qPrintable(con()->toPlainText().right(100)));
    }

    void longLineReachesLogAndView_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("colour");

        QTest::newRow("300 KB") << 300 * 1024 << false;
        QTest::newRow("300 KB coloured, umlauts") << 300 * 1024 << true;
    }

    // A line of hundreds of kilobytes from the server arrives whole in the session log and
    // in the console's text, and the next line starts a line of its own.
    void longLineReachesLogAndView()
    {
        QFETCH(int, length);
        QFETCH(bool, colour);

        child<QCheckBox>(w.get(), "cbLog")->setChecked(true);
        QByteArray line;
        while (line.size() < length)
            line += colour ? QByteArray("\x1b[1;33mGrün\x1b[0m über ") : QByteArray("Skarvenn ");
        const QByteArray stream = "Anfang\n" + line + "\nnächste Zeile\n";
        server->send(stream);
        QTRY_VERIFY_WITH_TIMEOUT(con()->toPlainText().endsWith(QStringLiteral("nächste Zeile\n")), 60000);

        QString shown = QString::fromUtf8(stream);
        shown.remove(QRegularExpression(QStringLiteral("\x1b\\[[0-9;]*m")));
        QCOMPARE(con()->streamText(), shown);
        for (QTextBlock b = con()->document()->firstBlock(); b.isValid(); b = b.next())
            QVERIFY(b.length() - 1 <= LineRenderer::MaxParagraphLength);

        const QStringList logs = QDir(QStringLiteral("logs")).entryList(QDir::Files);
        QCOMPARE(logs.size(), 1);
        QFile log(QStringLiteral("logs/") + logs.first());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains(stream));
    }
};

QTEST_MAIN(TestKelvorDisplay)
#include "tst_kelvor_display.moc"
