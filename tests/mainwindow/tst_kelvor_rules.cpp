// The main window's share of the rules: the menu entry "Regeln…" and Ctrl+R open the dialog,
// the rules are read again when it closes (damaged entries told in the console, at start
// too), Ctrl+B folds the macro rows away and back (remembered, F1-F10 still work, the buttons
// leave the tab chain), and an alert marks the title only while the window is inactive.

#include "tests/mainwindow/KelvorFixture.h"

#include "dialogs/Rules.h"
#include "tests/common/ScratchFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QTextCursor>
#include <QTimer>

#include <functional>

using namespace fixture;

namespace
{

void writeExtras(const QMap<QString, QString> &values)
{
    std::unique_ptr<QSettings> s(Extras::open());
    QVERIFY(Extras::prepareWrite(s.get()));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        s->setValue(it.key(), it.value());
}

QString extrasValue(const QString &key)
{
    std::unique_ptr<QSettings> s(Extras::open());
    return s->value(key).toString();
}

// Once a modal dialog runs, hands it to `inspect` and closes it; a guard closes whatever
// is open if none came, so exec() always returns.
void closeModalSoon(std::function<void(QWidget *)> inspect)
{
    QTimer::singleShot(0, qApp, [inspect] {
        QWidget *modal = nullptr;
        (void)QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()) != nullptr; }, 5000);
        if (modal) {
            inspect(modal);
            modal->close();
        }
    });
}

using Values = QMap<QString, QString>;

// The one session log of this test's working directory.
QByteArray logBytes()
{
    const QStringList logs = QDir(QStringLiteral("logs")).entryList({QStringLiteral("*.log")}, QDir::Files);
    QFile log(QStringLiteral("logs/") + logs.value(0));
    return logs.size() == 1 && log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

const QList<const char *> Buttons = {"btn1", "btn2", "btn3", "btn4", "btn5",
                                     "btn6", "btn7", "btn8", "btn9", "btn10"};

} // namespace

class TestKelvorRules : public QObject
{
    Q_OBJECT

    ScratchFixture m_scratch;

private slots:
    void init() { QVERIFY(m_scratch.enter()); }
    void cleanup() { m_scratch.leave(); }

    void menuEntryAfterSettings()
    {
        auto w = makeWindow();
        const QList<QAction *> entries = child<QMenu>(w.get(), "menuDatei")->actions();
        QVERIFY(entries.size() >= 4);
        QCOMPARE(entries.at(0)->objectName(), QStringLiteral("actionEinstellungen"));
        QCOMPARE(entries.at(1)->objectName(), QStringLiteral("actionRegeln"));
        QVERIFY(entries.at(entries.size() - 2)->isSeparator());
        QCOMPARE(entries.last()->objectName(), QStringLiteral("actionBeenden"));
        QCOMPARE(entries.at(1)->text(), QStringLiteral("&Regeln…"));
        QCOMPARE(entries.at(1)->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    }

    void ctrlROpensTheDialog_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("command line") << "cbCmd";
        QTest::newRow("address") << "txtAddr";
        QTest::newRow("console") << "txtConsole";
    }

    void ctrlROpensTheDialog()
    {
        QFETCH(QString, focus);
        auto w = makeWindow(true);
        QWidget *target = w->findChild<QWidget *>(focus);
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        const QString before = consoleText(w.get());
        bool sawRules = false, modal = false;
        closeModalSoon([&](QWidget *dialog) {
            sawRules = qobject_cast<Rules *>(dialog) != nullptr;
            modal = dialog->isModal();
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(sawRules);
        QVERIFY(modal);
        // Nothing was skipped, so the console was told nothing.
        QCOMPARE(consoleText(w.get()), before);
    }

    void rulesReadAgainAfterTheDialog()
    {
        auto w = makeWindow();
        closeModalSoon([](QWidget *dialog) {
            QTest::mouseClick(child<QPushButton>(dialog, "btnAdd"), Qt::LeftButton);
            child<QCheckBox>(dialog, "cbRegex")->setChecked(true);
            QTest::keyClicks(child<QLineEdit>(dialog, "lePattern"), QStringLiteral("(Ork"));
        });
        child<QAction>(w.get(), "actionRegeln")->trigger();
        // The broken rule was saved as the player left it and is told once it is read.
        QCOMPARE(extrasValue(QStringLiteral("Regeln/1/pattern")), QStringLiteral("(Ork"));
        QCOMPARE(consoleText(w.get()),
                 QStringLiteral("\n<Kelvor> Regel 1 übersprungen: ungültiger regulärer Ausdruck „(Ork“ "
                                "(Fehler an Stelle 5)\n"));

        // Mended in the dialog: nothing more to tell.
        console(w.get())->clear();
        closeModalSoon([](QWidget *dialog) {
            QCOMPARE(child<QListWidget>(dialog, "lstRules")->count(), 1);
            QTest::keyClicks(child<QLineEdit>(dialog, "lePattern"), QStringLiteral(")"));
        });
        child<QAction>(w.get(), "actionRegeln")->trigger();
        QCOMPARE(extrasValue(QStringLiteral("Regeln/1/pattern")), QStringLiteral("(Ork)"));
        QCOMPARE(consoleText(w.get()), QString());
    }

    void damagedEntriesToldAtStart()
    {
        writeExtras({{"Regeln/1/pattern", "Mira"},
                     {"Regeln/2/pattern", "Ork"},
                     {"Regeln/2/fg", "rot"},
                     {"Regeln/3/pattern", "[a-"},
                     {"Regeln/3/regex", "1"}});
        const QByteArray config = ConfigFile::bytes();
        registerFonts();
        SilentNewsServer::silenceNews();
        Kelvor w;
        const QString text = consoleText(&w);
        QVERIFY2(
            text.contains(QStringLiteral("\n<Kelvor> Regel 2 übersprungen: Vordergrundfarbe „rot“ ist keine "
                                         "Zahl\n<Kelvor> Regel 3 übersprungen: ungültiger regulärer Ausdruck "
                                         "„[a-“ (Fehler an Stelle 4)\n")),
            qPrintable(text));
        QCOMPARE(text.count(QStringLiteral("übersprungen")), 2);
        // The configuration file is not touched by any of it.
        QCOMPARE(ConfigFile::bytes(), config);
    }

    // A switch whose save fails says so in German, in the console and the status bar; the
    // switch itself still works for the run.
    void failedSavesAreTold_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("what");
        QTest::newRow("Ctrl+B") << int(Qt::Key_B) << int(Qt::ControlModifier)
                                << QStringLiteral("Das Ein- oder Ausklappen der Makroleisten");
        QTest::newRow("Ctrl+Shift+A") << int(Qt::Key_A) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                      << QStringLiteral("Die Einstellung „Neuen Spieltext ansagen“");
    }

    void failedSavesAreTold()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, what);
        // A directory in the file's place: nothing can be written there, not even by root.
        QVERIFY(QDir().mkpath(Extras::filePath()));
        auto w = makeWindow(true);
        QAction *announce = w->findChild<QAction *>(QStringLiteral("actionAnsage"));
        const bool announcing = announce->isChecked();
        QTest::keyClick(child<QWidget>(w.get(), "cbCmd"), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        const QString told =
            what +
            QStringLiteral(" konnte nicht gespeichert werden: Kelvor.extras.kv lässt sich nicht schreiben.");
        QVERIFY2(consoleText(w.get()).contains(QStringLiteral("\n<Kelvor> ") + told),
                 qPrintable(consoleText(w.get())));
        QCOMPARE(statusText(w.get()), told);
        if (key == Qt::Key_B)
            QVERIFY(!child<QWidget>(w.get(), "btn1")->isVisible());
        else
            QCOMPARE(announce->isChecked(), !announcing);
        w.reset();
        QVERIFY(QDir(Extras::filePath()).removeRecursively());
        // The settings layer keeps what it could not save for the next save of that file (in
        // this process): written now, it cannot reach the next test's file.
        std::unique_ptr<QSettings> s(Extras::open());
        s->sync();
        QVERIFY(QFile::remove(Extras::filePath()));
    }

    // A damaged file is copied aside before Ctrl+B writes it again, and the console says where.
    void damagedFileKeptAsideAndTold()
    {
        const QByteArray damaged("[Anzeige]\necho=1\ndas hier ist kein Eintrag\n");
        {
            QFile file(Extras::filePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        auto w = makeWindow(true);
        QVERIFY(!consoleText(w.get()).contains(QStringLiteral("beschädigt")));
        QTest::keyClick(child<QWidget>(w.get(), "cbCmd"), Qt::Key_B, Qt::ControlModifier);
        QVERIFY2(
            consoleText(w.get()).contains(QStringLiteral(
                "\n<Kelvor> Kelvor.extras.kv war beschädigt (Zeile 3 ist kein lesbarer Eintrag) und wird neu "
                "geschrieben; die alte Fassung liegt unverändert in Kelvor.extras.kv.beschaedigt.\n")),
            qPrintable(consoleText(w.get())));
        QFile copy(Extras::filePath() + QStringLiteral(".beschaedigt"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), damaged);
        QCOMPARE(extrasValue(QStringLiteral("Anzeige/folded")), QStringLiteral("1"));
        QCOMPARE(extrasValue(QStringLiteral("Anzeige/echo")), QStringLiteral("1"));
        w.reset();
        QVERIFY(copy.remove());
    }

    // A file past the bound is told at start and never touched; the run goes on with a stand-in.
    void oversizedFileToldAndLeftAlone()
    {
        QByteArray big("[Anzeige]\nfolded=1\n[Regeln]\n");
        while (big.size() <= 3 * Config::MaxSettingsFile)
            big += "; " + QByteArray(200, 'x') + "\n";
        {
            QFile file(Extras::filePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(big);
        }
        // What the window says at start stays in the console here.
        registerFonts();
        SilentNewsServer::silenceNews();
        auto w = std::make_unique<Kelvor>();
        QVERIFY2(
            consoleText(w.get()).contains(QStringLiteral("\n<Kelvor> Kelvor.extras.kv ist mit 3,0 MB zu groß "
                                                         "für eine Einstellungsdatei (höchstens 1 MB).")),
            qPrintable(consoleText(w.get()).left(2000)));
        QVERIFY(showActive(*w));
        // Not read: the rows are not folded; folded now, for this run only.
        QVERIFY(child<QWidget>(w.get(), "btn1")->isVisible());
        QTest::keyClick(child<QWidget>(w.get(), "cbCmd"), Qt::Key_B, Qt::ControlModifier);
        QVERIFY(!child<QWidget>(w.get(), "btn1")->isVisible());
        QCOMPARE(consoleText(w.get()).count(QStringLiteral("zu groß")), 1);
        QVERIFY(!consoleText(w.get()).contains(QStringLiteral("nicht gespeichert")));
        w.reset();
        QFile file(Extras::filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == big);
    }

    void freshStartWritesNoSecondFile()
    {
        auto w = makeWindow(true);
        QTest::keyClick(child<QWidget>(w.get(), "cbCmd"), Qt::Key_F11);
        w.reset();
        QVERIFY(!QFile::exists(Extras::filePath()));
    }

    void alertOnlyWhileInactive()
    {
        auto w = makeWindow(true);
        QVERIFY(w->isActiveWindow());
        const QString title = QStringLiteral("Skarvenn Kelvor");
        QCOMPARE(w->windowTitle(), title);

        // Looked at: no mark.
        alertOf(w.get())->alert(true);
        QCOMPARE(w->windowTitle(), title);

        // In the background: marked once, however many alerts come.
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QTRY_VERIFY(!w->isActiveWindow());
        alertOf(w.get())->alert(false);
        QCOMPARE(w->windowTitle(), QStringLiteral("(*) ") + title);
        alertOf(w.get())->alert(true);
        QCOMPARE(w->windowTitle(), QStringLiteral("(*) ") + title);

        // Back to the window: the title is exactly as before.
        QApplication::setActiveWindow(w.get());
        QTRY_VERIFY(w->isActiveWindow());
        QCOMPARE(w->windowTitle(), title);
        alertOf(w.get())->alert(false);
        QCOMPARE(w->windowTitle(), title);
    }

    // The rules on a real connection: a prompt is judged as it stands once its read is done,
    // colour codes inside a line do not stop a match, a gagged line stays out of the console
    // but is in the log, a highlight colours what it matched and nothing else.
    void rulesOnTheWire_data()
    {
        QTest::addColumn<Values>("rules");
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("marked"); // shown in bright red; empty: no highlight
        QTest::newRow("a gagged prompt, then a line")
            << Values{{"Regeln/1/pattern", "Spam>"}, {"Regeln/1/gag", "1"}}
            << QList<QByteArray>{"Spam> ", "Hallo\r\n"} << QStringLiteral("Hallo\n") << QString();
        QTest::newRow("a highlight across colour codes")
            << Values{{"Regeln/1/pattern", "Ork kommt"}, {"Regeln/1/fg", "9"}}
            << QList<QByteArray>{"Ein \x1b[31mOrk\x1b[0m kommt.\r\n"} << QStringLiteral("Ein Ork kommt.\n")
            << QStringLiteral("Ork kommt");
    }

    void rulesOnTheWire()
    {
        QFETCH(Values, rules);
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QString, shown);
        QFETCH(QString, marked);
        writeExtras(rules);
        auto w = makeWindow(true);
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        child<QCheckBox>(w.get(), "cbLog")->setChecked(true);
        console(w.get())->clear();
        QByteArray all;
        for (const QByteArray &read : reads) {
            // Each part is sent once the one before it has been received (it is in the log).
            server.send(read);
            all += QByteArray(read).replace("\r\n", "\n");
            QTRY_COMPARE(logBytes(), all);
        }
        QTRY_COMPARE(consoleText(w.get()), shown);
        const QString text = consoleText(w.get());
        QTextCursor c(console(w.get())->document());
        for (int i = 0; i < text.size(); ++i) {
            c.setPosition(i + 1);
            const bool inMatch =
                !marked.isEmpty() && i >= text.indexOf(marked) && i < text.indexOf(marked) + marked.size();
            QCOMPARE(c.charFormat().foreground().color() == QColor(255, 85, 85), inMatch);
        }
        // The log has every byte that came, the gagged line included.
        QCOMPARE(logBytes(), all);
    }

    // A rule's alert from a received line: the title is marked while the window is in the
    // background, and not while the player looks at it.
    void alertFromAReceivedLine()
    {
        writeExtras({{"Regeln/1/pattern", "teilt Dir mit"}, {"Regeln/1/alert", "1"}});
        auto w = makeWindow(true);
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        server.send("Mira teilt Dir mit: Hallo!\r\n");
        QTRY_VERIFY(consoleText(w.get()).contains(QStringLiteral("Hallo!")));
        QCOMPARE(w->windowTitle(), QStringLiteral("Skarvenn Kelvor"));
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QTRY_VERIFY(!w->isActiveWindow());
        server.send("Mira teilt Dir mit: Bist Du da?\r\n");
        QTRY_COMPARE(w->windowTitle(), QStringLiteral("(*) Skarvenn Kelvor"));
    }

    // Own commands shown, in their own colour; a line typed at a password prompt never.
    void ownCommandsShown()
    {
        writeExtras({{"Anzeige/echo", "1"}});
        auto w = makeWindow(true);
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        console(w.get())->clear();
        QComboBox *cmd = child<QComboBox>(w.get(), "cbCmd");
        cmd->setFocus();
        QTest::keyClicks(cmd, QStringLiteral("schau"));
        QTest::keyClick(cmd, Qt::Key_Return);
        QTRY_VERIFY(server.received.endsWith("schau\r\n"));
        QCOMPARE(consoleText(w.get()), QStringLiteral("schau\n"));
        QTextCursor c(console(w.get())->document());
        c.setPosition(2);
        QCOMPARE(c.charFormat().foreground().color(), QColor(0, 187, 187));

        server.send("Password: \xff\xfb\x01"); // WILL ECHO: the game asks for a secret
        QTRY_COMPARE(cmd->lineEdit()->echoMode(), QLineEdit::Password);
        QTest::keyClicks(cmd, QStringLiteral("geheim"));
        QTest::keyClick(cmd, Qt::Key_Return);
        QTRY_VERIFY(server.received.endsWith("geheim\r\n"));
        QVERIFY(!consoleText(w.get()).contains(QStringLiteral("geheim")));
    }

    void foldMacroRows()
    {
        auto w = makeWindow(true);
        QWidget *cmd = child<QWidget>(w.get(), "cbCmd");
        QWidget *consoleArea = child<QWidget>(w.get(), "consoleArea");
        const int unfoldedHeight = consoleArea->height();
        for (const char *name : Buttons)
            QVERIFY(child<QWidget>(w.get(), name)->isVisible());

        // Folded from the button that has the focus: the command line takes it over.
        child<QWidget>(w.get(), "btn3")->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), child<QWidget>(w.get(), "btn3"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::ControlModifier);
        for (const char *name : Buttons)
            QVERIFY2(!child<QWidget>(w.get(), name)->isVisible(), name);
        QCOMPARE(QApplication::focusWidget(), cmd);
        QTRY_VERIFY(consoleArea->height() > unfoldedHeight + 2 * 62);
        QCOMPARE(extrasValue(QStringLiteral("Anzeige/folded")), QStringLiteral("1"));
        // The rest of the bottom row stays.
        QVERIFY(child<QWidget>(w.get(), "btConnect")->isVisible());
        QVERIFY(child<QWidget>(w.get(), "btnClose")->isVisible());

        // Tab walks the window without reaching a folded button.
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(!QApplication::focusWidget()->objectName().startsWith(QLatin1String("btn")) ||
                         QApplication::focusWidget()->objectName() == QLatin1String("btnClose"),
                     qPrintable(QApplication::focusWidget()->objectName()));
        }

        // Remembered for the next start.
        w.reset();
        w = makeWindow(true);
        for (const char *name : Buttons)
            QVERIFY2(!child<QWidget>(w.get(), name)->isVisible(), name);

        // And back.
        QTest::keyClick(child<QWidget>(w.get(), "cbCmd"), Qt::Key_B, Qt::ControlModifier);
        for (const char *name : Buttons)
            QVERIFY2(child<QWidget>(w.get(), name)->isVisible(), name);
        QTRY_COMPARE(child<QWidget>(w.get(), "consoleArea")->height(), unfoldedHeight);
        QCOMPARE(extrasValue(QStringLiteral("Anzeige/folded")), QStringLiteral("0"));
    }

    void functionKeysWhileFolded_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("F1") << int(Qt::Key_F1) << QByteArray("i\r\n");
        QTest::newRow("F5") << int(Qt::Key_F5) << QByteArray("fertigkeiten\r\n");
    }

    void functionKeysWhileFolded()
    {
        QFETCH(int, key);
        QFETCH(QByteArray, sent);
        writeExtras({{"Anzeige/folded", "1"}});
        GameServer server;
        auto w = makeWindow(true);
        QVERIFY(!child<QWidget>(w.get(), "btn1")->isVisible());
        QVERIFY(connectWindow(w.get(), server));
        QWidget *cmd = child<QWidget>(w.get(), "cbCmd");
        cmd->setFocus();
        QTest::keyClick(cmd, Qt::Key(key));
        QCOMPARE(receivedUpToMarker(w.get(), server), sent);
    }
};

QTEST_MAIN(TestKelvorRules)
#include "tst_kelvor_rules.moc"
