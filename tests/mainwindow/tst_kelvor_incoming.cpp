// The incoming-text pipeline (decode, log, autologin, display, scroll) and the session log.

#include "tests/mainwindow/KelvorFixture.h"

#include "crypto/Crypto.h"
#include "tests/common/ScratchFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QTextBlock>
#include <QTextCodec>
#include <QTextCursor>

using namespace fixture;

using Chunks = QList<QByteArray>;

// Feeds raw bytes to a Kelvor window and compares what comes out in the console, the status text
// and the log files. Tests of decoding and logging call addText directly with chosen chunk
// borders, while tests that need replies, a reconnect or a close go through a GameServer. init()
// enters a scratch directory before each test or data row, and the log helpers resolve their paths
// against it, so files from one run are not counted in the next. Over the wire, a test waits with
// a QTRY macro for one step to show before it causes the next, because socket data arrives only
// through the event loop.
class TestKelvorIncoming : public QObject
{
    Q_OBJECT

    // Each test works in an empty directory of its own, where the window puts its logs.
    ScratchFixture scratch;

    // Worked out afresh on each call, so the path follows a change of the current directory within
    // a test.
    QString logsDir() const { return QDir::currentPath() + QStringLiteral("/logs"); }

    QStringList logFiles() const
    {
        // Sorted by name, which is also by age, because the names start with a fixed-width time
        // stamp; newFilePerTick relies on that. A directory that does not exist gives an empty
        // list.
        return QDir(logsDir()).entryList(QStringList{QStringLiteral("*.log")}, QDir::Files, QDir::Name);
    }

    QByteArray logBytes(const QString &name) const
    {
        // Opened without QIODevice::Text, so the comparisons see the line ends exactly as they are
        // on disk. An empty name, as from logFiles().value(0) with no files, fails to open and
        // gives empty bytes, so the comparison fails instead of the test crashing.
        QFile f(logsDir() + QLatin1Char('/') + name);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        return f.readAll();
    }

    // The text shown after the connection message of the current connection.
    static QString afterConnect(Kelvor *w)
    {
        const QString all = consoleText(w);
        // The last match counts, since after a reconnect the console still holds the earlier
        // connection's message. Without a match, at is -1 and indexOf looks at the final character
        // only, so the result is empty either way.
        const int at = all.lastIndexOf(QStringLiteral("<Kelvor> Verbunden zu"));
        const int nl = all.indexOf(QLatin1Char('\n'), at);
        return nl < 0 ? QString() : all.mid(nl + 1);
    }

private slots:
    void init() { QVERIFY(scratch.enter()); }

    void cleanup()
    {
        // Undoes the codec forced by logContent. It is done here because cleanup() also runs after
        // a failed check has left the test early; a null codec goes back to the one of the
        // system's locale.
        QTextCodec::setCodecForLocale(nullptr);
        scratch.leave();
    }

    // Chunks handed to the pipeline one by one, as the socket does.
    void pipeline_data()
    {
        QTest::addColumn<Chunks>("chunks");
        QTest::addColumn<QString>("shown");

        QTest::newRow("ascii") << Chunks{"Hallo Welt"} << QStringLiteral("Hallo Welt");
        QTest::newRow("umlaut whole") << Chunks{"T\xC3\xBCr"} << QStringLiteral("Tür");
        // ä is C3 A4 in UTF-8. The first chunk ends on the lead byte, so the decoder has to keep
        // it until the second chunk brings A4.
        QTest::newRow("umlaut split across chunks") << Chunks{"B\xC3", "\xA4r"} << QStringLiteral("Bär");
        // The literal is broken before the 5 because a hex escape takes in every hex digit that
        // follows: "\xAC5" would be read as one escape.
        QTest::newRow("three-byte char split twice") << Chunks{"\xE2", "\x82",
                                                               "\xAC"
                                                               "5"}
                                                     << QStringLiteral("€5");
        // E4 is ä in Latin-1 but announces a three-byte sequence in UTF-8. The r cannot continue
        // it, so one replacement character is shown and the r survives.
        QTest::newRow("latin-1 byte is replaced") << Chunks{"B\xE4r"} << QStringLiteral("B\uFFFDr");
        QTest::newRow("stray continuation byte") << Chunks{"a\x80"
                                                           "b"}
                                                 << QStringLiteral("a\uFFFDb");
        // The length is given because QByteArray would otherwise end at the first NUL: 3 + 1 + 4 =
        // 8 bytes.
        QTest::newRow("NUL in the middle is dropped")
            << Chunks{QByteArray("vor\0nach", 8)} << QStringLiteral("vornach");
        QTest::newRow("NUL first still keeps the rest")
            << Chunks{QByteArray("\0\0rest", 6)} << QStringLiteral("rest");
        QTest::newRow("only NUL shows nothing") << Chunks{QByteArray("\0", 1)} << QString();
        QTest::newRow("bell and tab kept") << Chunks{"a\x07"
                                                     "b\tc"}
                                           << QStringLiteral("a\x07"
                                                             "b\tc");
        QTest::newRow("escape split across chunks") << Chunks{"x\x1b[3", "1mRot"} << QStringLiteral("xRot");
        QTest::newRow("line feeds") << Chunks{"eins\nzwei\n"} << QStringLiteral("eins\nzwei\n");
    }

    void pipeline()
    {
        QFETCH(Chunks, chunks);
        QFETCH(QString, shown);
        auto w = makeWindow();
        // The size goes along with the pointer so that NUL bytes inside a chunk reach the pipeline
        // instead of ending it.
        for (const QByteArray &c : chunks)
            w->addText(c.constData(), c.size());
        QCOMPARE(consoleText(w.get()), shown);
    }

    void splitEscapeIsColouredWhole()
    {
        auto w = makeWindow();
        w->addText("\x1b[3", 3);
        w->addText("1mRot", 5);
        QTextCursor c(console(w.get())->document());
        c.movePosition(QTextCursor::End);
        // charFormat() describes the character before the cursor, here the final t of "Rot". The
        // colour is what code 31 gives, so it proves that both halves were joined, not merely
        // hidden.
        QCOMPARE(c.charFormat().foreground().color(), QColor(187, 0, 0));
        QCOMPARE(consoleText(w.get()), QStringLiteral("Rot"));
    }

    // Our own message arrives between the halves of a character or of a colour code: the
    // game's text comes out whole after it, and the message shows as itself, in the colours
    // in force before the code, which only the game's next text completes.
    void statusBetweenHalves_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QColor>("lastColour");
        // The message brings its own line break in front and setStatusText adds one after it, so
        // "ün" starts a new line. The invalid QColor means that the row has no colour to check.
        QTest::newRow("a character") << QByteArray("Gr\xC3") << QByteArray("\xBCn\n")
                                     << QStringLiteral("Gr\n<Kelvor> Trenne Verbindung\nün\n") << QColor();
        QTest::newRow("a colour code")
            << QByteArray("\x1b[3") << QByteArray("1mRot")
            << QStringLiteral("\n<Kelvor> Trenne Verbindung\nRot") << QColor(187, 0, 0);
    }

    void statusBetweenHalves()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QString, shown);
        QFETCH(QColor, lastColour);
        auto w = makeWindow();
        w->addText(first.constData(), first.size());
        w->setStatusText(QStringLiteral("\n<Kelvor> Trenne Verbindung"), true);
        w->addText(second.constData(), second.size());
        QCOMPARE(consoleText(w.get()), shown);
        QTextCursor c(console(w.get())->document());
        c.movePosition(QTextCursor::End);
        if (lastColour.isValid())
            QCOMPARE(c.charFormat().foreground().color(), lastColour);
        // The message itself is shown in the console's own colours (lines share paragraphs, so
        // it is found by its text).
        const QTextCursor message =
            console(w.get())->document()->find(QStringLiteral("<Kelvor> Trenne Verbindung"));
        QVERIFY(!message.isNull());
        QTextCursor start(console(w.get())->document());
        // One past the start, since charFormat() looks at the character before the cursor: this
        // reads the format of "<", not of whatever precedes the message. NoBrush means that no
        // foreground was set.
        start.setPosition(message.selectionStart() + 1);
        QCOMPARE(start.charFormat().foreground().style(), Qt::NoBrush);
    }

    // The same through a real connection: the split happens between two socket reads.
    void splitCharacterOverTheWire()
    {
        auto w = makeWindow();
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        server.send("Gr\xC3");
        // Waiting for "Gr" makes sure that the first half has been read before the rest is sent.
        // Sent back to back, both parts could arrive in a single read and the split would not be
        // tested.
        QTRY_VERIFY(afterConnect(w.get()).startsWith(QStringLiteral("Gr")));
        server.send("\xBC\xC3\x9F"
                    "e\r\n");
        QTRY_COMPARE(afterConnect(w.get()), QStringLiteral("Grüße\n"));
    }

    // A broken sequence at the end of one connection must not swallow the start of the next.
    void newConnectionStartsFreshDecoder()
    {
        auto w = makeWindow();
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        server.send("kaputt\xC3");
        QTRY_VERIFY(afterConnect(w.get()).startsWith(QStringLiteral("kaputt")));
        QTest::mouseClick(child<QPushButton>(w.get(), "btConnect"), Qt::LeftButton);
        QTRY_COMPARE(statusText(w.get()), QStringLiteral("Getrennt"));
        QVERIFY(connectWindow(w.get(), server));
        // A4 would complete the C3 left over from the first connection and show "äok". A fresh
        // decoder sees a stray continuation byte and shows U+FFFD instead.
        server.send("\xA4"
                    "ok\r\n");
        QTRY_COMPARE(afterConnect(w.get()), QStringLiteral("\uFFFDok\n"));
    }

    void scrollsToBottomEvenWhenScrolledUp()
    {
        auto w = makeWindow(true);
        QByteArray many;
        for (int i = 0; i < 300; ++i)
            many += "Zeile " + QByteArray::number(i) + '\n';
        w->addText(many.constData(), many.size());
        QScrollBar *bar = console(w.get())->verticalScrollBar();
        // The range has to be there first: with a maximum of 0, top and bottom are the same value
        // and the checks below would prove nothing.
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(0);
        QCOMPARE(bar->value(), 0);
        w->addText("neu\n", 4);
        QCOMPARE(bar->value(), bar->maximum());
        // An empty chunk scrolls as well.
        bar->setValue(0);
        // One NUL byte, which the pipeline drops. No text is inserted, so the scrolling cannot
        // come from the insertion.
        w->addText("\0", 1);
        QCOMPARE(bar->value(), bar->maximum());
    }

    // The prompt chunk is logged first, then shown, then answered: the name goes to the log
    // after the prompt, and its line break lands after the prompt's text in the console.
    void orderLogAutologinDisplay()
    {
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Autologin), QStringLiteral("1"));
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Login), QStringLiteral("Thorin"));
        // The password is stored in the form EncryptBase64 gives; passwordNeverLoggedOrShown
        // checks that the plain "geheim" is what reaches the server.
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Pass),
                          Crypto::Crypto().EncryptBase64(QStringLiteral("geheim")));
        auto w = makeWindow();
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        // Ticked only after connecting, so the connection message stays out of the file and the
        // whole log can be compared below.
        child<QCheckBox>(w.get(), "cbLog")->setChecked(true);
        server.send("Wie heisst du (Spieler) ?");
        QTRY_COMPARE(server.received, QByteArray("Thorin\r\n"));
        QTRY_VERIFY(afterConnect(w.get()).contains(QStringLiteral("Spieler) ?")));
        // The name itself is not shown, only its line break. The log does hold the name, with \n
        // where the server received \r\n.
        QCOMPARE(afterConnect(w.get()), QStringLiteral("Wie heisst du (Spieler) ?\n"));
        const QStringList files = logFiles();
        QCOMPARE(files.size(), 1);
        QCOMPARE(logBytes(files.first()), QByteArray("Wie heisst du (Spieler) ?Thorin\n"));
    }

    void ourTextsAfterReceivedText_data()
    {
        QTest::addColumn<bool>("rules");
        QTest::newRow("no rules") << false;
        QTest::newRow("a rule in force") << true;
    }

    // Over a real connection, rules or not: a prompt shows at once, two quick walks come
    // after it, a help text after the next prompt, and a farewell without a line end before
    // the close.
    void ourTextsAfterReceivedText()
    {
        QFETCH(bool, rules);
        if (rules) {
            QSettings extras(Extras::filePath(), QSettings::IniFormat);
            // The layout QSettings uses for arrays: entries numbered from 1 plus a size. It is
            // written before the window is made, so the rule is there whenever the window reads
            // it.
            extras.setValue(QStringLiteral("Regeln/1/pattern"), QStringLiteral("Marktplatz"));
            extras.setValue(QStringLiteral("Regeln/1/fg"), QStringLiteral("9"));
            extras.setValue(QStringLiteral("Regeln/size"), 1);
            extras.sync();
        }
        auto w = makeWindow(true);
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        // Everything up to here belongs to connecting; the later checks cut it off with
        // mid(start).
        const int start = consoleText(w.get()).size();
        server.send("> ");
        // The prompt has no line end, so this fails if text is held back until its line is
        // complete.
        QTRY_COMPARE(consoleText(w.get()).mid(start), QStringLiteral("> "));
        QComboBox *cmd = child<QComboBox>(w.get(), "cbCmd");
        QTest::keyClick(cmd, Qt::Key_8, Qt::KeypadModifier);
        QTest::keyClick(cmd, Qt::Key_8, Qt::KeypadModifier);
        QTRY_COMPARE(server.received, QByteArray("norden\r\nnorden\r\n"));
        server.send("Der Marktplatz von Skarvenn\r\n> ");
        QTRY_VERIFY(consoleText(w.get()).endsWith(QStringLiteral("Skarvenn\n> ")));
        child<QAction>(w.get(), "actionFunktionen")->trigger();
        server.send("Auf Wiedersehen!");
        QTRY_VERIFY(consoleText(w.get()).endsWith(QStringLiteral("Wiedersehen!")));
        server.drop();
        QTRY_COMPARE(statusText(w.get()), QStringLiteral("Getrennt"));
        const QString shown = consoleText(w.get()).mid(start);
        // 11 is the length of "Skarvenn\n> " (8 + 1 + 2), so help starts right behind the second
        // prompt.
        const QString help = shown.mid(shown.indexOf(QStringLiteral("Skarvenn\n> ")) + 11);
        // The two line breaks after the first prompt come from the two walks, one each; the
        // commands themselves are not shown.
        QVERIFY2(shown.startsWith(QStringLiteral("> \n\nDer Marktplatz von Skarvenn\n> ")),
                 qPrintable(shown));
        QVERIFY2(help.size() > 20 &&
                     help.endsWith(QStringLiteral(
                         "Auf Wiedersehen!\n<Kelvor> Trenne Verbindung\n\n<Kelvor> Getrennt\n")),
                 qPrintable(help));
        // Something must stand between the prompt and the farewell, namely the text that
        // actionFunktionen put there.
        QVERIFY(!help.startsWith(QStringLiteral("Auf Wiedersehen!")));
    }

    void statusMessagesAreLoggedAndShown()
    {
        auto w = makeWindow();
        child<QCheckBox>(w.get(), "cbLog")->setChecked(true);
        // One message, three forms: the console drops the colour code and gains a line end, the
        // status bar loses the leading "\n<Kelvor> " but keeps the code, and the log keeps
        // everything and gains the line end.
        w->setStatusText(QStringLiteral("\n<Kelvor> \x1b[32mgrün"), true);
        QCOMPARE(consoleText(w.get()), QStringLiteral("\n<Kelvor> grün\n"));
        QCOMPARE(statusText(w.get()), QStringLiteral("\x1b[32mgrün"));
        QCOMPARE(logBytes(logFiles().value(0)), QByteArray("\n<Kelvor> \x1b[32mgr\xC3\xBCn\n"));
        // Without onMainWindow only the status bar changes.
        w->setStatusText(QStringLiteral("\n<Kelvor> nur unten"));
        QCOMPARE(statusText(w.get()), QStringLiteral("nur unten"));
        QCOMPARE(consoleText(w.get()), QStringLiteral("\n<Kelvor> grün\n"));
    }

    void noFileUntilSomethingIsWritten()
    {
        auto w = makeWindow();
        child<QCheckBox>(w.get(), "cbLog")->setChecked(true);
        // Ticking the box alone creates no file; the first text written does.
        QVERIFY(logFiles().isEmpty());
        w->addText("erste Zeile\n", 12);
        const QStringList files = logFiles();
        QCOMPARE(files.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}-\\d{3}\\.log$"))
                    .match(files.first())
                    .hasMatch());
        QCOMPARE(logBytes(files.first()), QByteArray("erste Zeile\n"));
    }

    void newFilePerTick()
    {
        auto w = makeWindow();
        QCheckBox *log = child<QCheckBox>(w.get(), "cbLog");
        log->setChecked(true);
        w->addText("eins", 4);
        log->setChecked(false);
        w->addText("nicht", 5);
        // The next tick must get a different time stamp.
        const QString first = logFiles().value(0);
        // The fixed-width fields make string order the same as time order. Without the wait, both
        // ticks could fall into one millisecond and lead to the same file name.
        QTRY_VERIFY(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss-zzz")) +
                        QStringLiteral(".log") >
                    first);
        log->setChecked(true);
        w->addText("zwei", 4);
        const QStringList files = logFiles();
        QCOMPARE(files.size(), 2);
        QCOMPARE(logBytes(files.at(0)), QByteArray("eins"));
        QCOMPARE(logBytes(files.at(1)), QByteArray("zwei"));
    }

    void logContent_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<QByteArray>("logged");
        QTest::newRow("escapes kept")
            << QByteArray("\x1b[1;31mrot\x1b[0m\n") << QByteArray("\x1b[1;31mrot\x1b[0m\n");
        QTest::newRow("umlauts in UTF-8") << QByteArray("\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F")
                                          << QByteArray("\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F");
        QTest::newRow("NUL dropped") << QByteArray("a\0b", 3) << QByteArray("ab");
        // The log holds the decoded text encoded again, not the raw bytes: FF becomes U+FFFD,
        // which is EF BF BD in UTF-8.
        QTest::newRow("invalid byte as U+FFFD") << QByteArray("\xFF") << QByteArray("\xEF\xBF\xBD");
    }

    // The locale codec is forced to Latin-1 and then to US-ASCII ("C"): the log stays UTF-8.
    void logContent()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(QByteArray, logged);
        for (const char *codec : {"ISO-8859-1", "US-ASCII"}) {
            ScratchDir own; // a log directory of its own for each codec
            QVERIFY(own.isValid());
            QVERIFY(QDir().mkpath(logsDir()));
            // Set before the window exists, so that it covers whatever the window sets up for its
            // log. Written through Latin-1, ä would be the single byte E4 instead of C3 A4, and
            // the comparison would fail.
            QTextCodec::setCodecForLocale(QTextCodec::codecForName(codec));
            auto w = makeWindow();
            QCheckBox *log = child<QCheckBox>(w.get(), "cbLog");
            log->setChecked(true);
            w->addText(chunk.constData(), chunk.size());
            log->setChecked(false);
            const QStringList files = logFiles();
            QVERIFY(!files.isEmpty());
            QCOMPARE(files.size(), 1);
            QCOMPARE(logBytes(files.first()), logged);
        }
    }

    // Commands go to the log with their line feed, after the server text before them;
    // commands while unconnected do not (only the note that nothing was sent).
    void commandsInLog()
    {
        auto w = makeWindow();
        child<QCheckBox>(w.get(), "cbLog")->setChecked(true);
        QComboBox *cmd = child<QComboBox>(w.get(), "cbCmd");
        cmd->setFocus();
        QTest::keyClicks(cmd, QStringLiteral("ohne"));
        QTest::keyClick(cmd, Qt::Key_Return);
        QCOMPARE(logBytes(logFiles().value(0)), QByteArray("\n<Kelvor> Nicht verbunden: nichts gesendet.\n"));

        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        server.send("Du stehst im Wald.\r\n");
        // The server's line has to be through the pipeline before typing starts, or the order in
        // the log would be left to chance.
        QTRY_VERIFY(consoleText(w.get()).contains(QStringLiteral("Wald.")));
        QTest::keyClicks(cmd, QStringLiteral("schau; nimm"));
        QTest::keyClick(cmd, Qt::Key_Return);
        // The semicolon does not split the input: it goes out, and into the log, as one line.
        QTRY_COMPARE(server.received, QByteArray("schau; nimm\r\n"));
        const QByteArray log = logBytes(logFiles().value(0));
        QVERIFY2(log.endsWith("Du stehst im Wald.\nschau; nimm\n"), log.constData());
        QVERIFY(!log.contains("ohne"));
    }

    // Wiped after use: the password never reaches the log or the console.
    void passwordNeverLoggedOrShown()
    {
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Autologin), QStringLiteral("1"));
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Login), QStringLiteral("Thorin"));
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Pass),
                          Crypto::Crypto().EncryptBase64(QStringLiteral("geheim")));
        auto w = makeWindow();
        child<QCheckBox>(w.get(), "cbLog")->setChecked(true);
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        // Both prompts come in one chunk, so the name and the password are answered from the same
        // text, in that order.
        server.send("(Spieler) ? Password: ");
        QTRY_COMPARE(server.received, QByteArray("Thorin\r\ngeheim\r\n"));
        server.send("Willkommen\r\n");
        // This later line serves as a marker: once it shows, the text before it has been handled,
        // and the absence of the password below means something.
        QTRY_VERIFY(consoleText(w.get()).contains(QStringLiteral("Willkommen")));
        QVERIFY(!consoleText(w.get()).contains(QStringLiteral("geheim")));
        const QByteArray log = logBytes(logFiles().value(0));
        // "Willkommen" follows the name's line directly, so the password leaves no trace in the
        // log, not even an empty line.
        QVERIFY(log.contains("Password: Thorin\nWillkommen\n"));
        QVERIFY(!log.contains("geheim"));
    }
};

// The .moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(TestKelvorIncoming)
#include "tst_kelvor_incoming.moc"
