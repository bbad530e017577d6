// The evening's view and keeping in the window: the arrival times beside the console and the
// reading pane and in copies only while shown (the session log stays without them), readable
// colours on the themes, and "Verlauf speichern…" writing a coloured stretch as text and HTML.

#include "console/QReadingPane.h"
#include "console/TimeMargin.h"
#include "mainwindow/HistorySaver.h"
#include "scrollback/ScrollbackStore.h"
#include "scrollback/ScrollbackText.h"
#include "tests/common/ScratchFixture.h"
#include "tests/mainwindow/KelvorFixture.h"
#include "theme/Contrast.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTimer>

using namespace fixture;

namespace
{

const ScrollbackStore *store(Kelvor *w)
{
    return console(w)->scrollback();
}

QReadingPane *pane(Kelvor *w)
{
    return w->findChild<QReadingPane *>();
}

TimeMargin *marginOf(QWidget *view)
{
    return view->findChild<TimeMargin *>(QString(), Qt::FindDirectChildrenOnly);
}

// The stored lines from `from` on, each with its time as the console shows it.
QStringList timedLines(Kelvor *w, qint64 from)
{
    QStringList lines;
    const ScrollbackStore *s = store(w);
    for (qint64 n = from; n < s->endLine(); ++n) {
        const StyledLine line = s->line(n);
        lines << ScrollbackText::timeOf(line.time) + QLatin1Char(' ') + line.text;
    }
    return lines;
}

// The colour the console shows at the first character of `text`.
QColor shownColour(Kelvor *w, const QString &text)
{
    QTextDocument *doc = console(w)->document();
    const QTextCursor found = doc->find(text);
    if (found.isNull())
        return QColor();
    QTextCursor at(doc);
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat().foreground().color();
}

// Pixels of `colour` in a picture of the widget.
int pixelsOf(QWidget *widget, const QColor &colour)
{
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour ? 1 : 0;
    return count;
}

void setSwitch(Kelvor *w, const char *action, bool on)
{
    QAction *a = child<QAction>(w, action);
    if (a->isChecked() != on)
        a->trigger();
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestKelvorHistory : public QObject
{
    Q_OBJECT

    ScratchFixture scratch;

private slots:
    void init() { QVERIFY(scratch.enter()); }
    void cleanup() { scratch.leave(); }

    // Off by default: no times, copies without them. On: the margin beside console and pane
    // draws them, copies hold them, the log does not; off again, all as before.
    void timesShownAndCopied()
    {
        auto w = makeWindow(true);
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        child<QCheckBox>(w.get(), "cbLog")->setChecked(true);
        const qint64 from = store(w.get())->endLine();
        server.send("\x1b[31mEin Ork\x1b[0m kommt.\r\nEr schaut Dich an.\r\n");
        QTRY_VERIFY(consoleText(w.get()).contains(QStringLiteral("Er schaut Dich an.")));

        QVERIFY(!child<QAction>(w.get(), "actionZeitstempel")->isChecked());
        for (QWidget *view :
             {static_cast<QWidget *>(console(w.get())), static_cast<QWidget *>(pane(w.get()))}) {
            QVERIFY(marginOf(view));
            QVERIFY(!marginOf(view)->isVisible());
        }
        const auto copyFromConsole = [&] {
            QTextCursor all(console(w.get())->document());
            all.setPosition(console(w.get())->positionOf(from, 0));
            all.setPosition(console(w.get())->positionOf(from + 2, 0), QTextCursor::KeepAnchor);
            console(w.get())->setTextCursor(all);
            console(w.get())->copy();
            return QApplication::clipboard()->text();
        };
        QCOMPARE(copyFromConsole(), QStringLiteral("Ein Ork kommt.\nEr schaut Dich an.\n"));

        setSwitch(w.get(), "actionZeitstempel", true);
        const QStringList timed = timedLines(w.get(), from);
        QCOMPARE(copyFromConsole(), timed.mid(0, 2).join(QLatin1Char('\n')) + QLatin1Char('\n'));
        TimeMargin *margin = marginOf(console(w.get()));
        QTRY_VERIFY(margin->isVisible());
        QVERIFY(margin->width() >= margin->marginWidth());
        QCOMPARE(int(console(w.get())->document()->rootFrame()->frameFormat().leftMargin()),
                 margin->marginWidth());
        // Something is drawn in the margin, in the dimmed colour half way between text and
        // background of the dark theme: (235 + 58) / 2.
        QTRY_VERIFY(pixelsOf(margin, QColor(146, 146, 146)) > 20);

        // The reading pane: its own margin, and copies with times too.
        pane(w.get())->openAtLine(from);
        QTRY_VERIFY(pane(w.get())->isOpen());
        QTRY_VERIFY(marginOf(pane(w.get()))->isVisible());
        QTextCursor inPane(pane(w.get())->document());
        inPane.setPosition(pane(w.get())->positionOf(from + 1, 3));
        inPane.setPosition(pane(w.get())->positionOf(from + 2, 0), QTextCursor::KeepAnchor);
        pane(w.get())->setTextCursor(inPane);
        pane(w.get())->copy();
        // The cut line has no time; the line whose start the selection holds has one.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("schaut Dich an.\n"));
        inPane.setPosition(pane(w.get())->positionOf(from, 0));
        inPane.setPosition(pane(w.get())->positionOf(from + 1, 2), QTextCursor::KeepAnchor);
        pane(w.get())->setTextCursor(inPane);
        pane(w.get())->copy();
        QCOMPARE(QApplication::clipboard()->text(), timed.at(0) + QLatin1Char('\n') + timed.at(1).left(11));
        pane(w.get())->backToLiveEnd();

        // The log has the stream as it came, without times.
        QByteArray logged;
        QVERIFY(readSessionLog(&logged));
        QVERIFY(logged.contains("\x1b[31mEin Ork\x1b[0m kommt.\nEr schaut Dich an.\n"));
        QVERIFY(!logged.contains(ScrollbackText::timeOf(store(w.get())->line(from).time).toUtf8()));

        setSwitch(w.get(), "actionZeitstempel", false);
        QVERIFY(!margin->isVisible());
        QCOMPARE(int(console(w.get())->document()->rootFrame()->frameFormat().leftMargin()), 0);
        QCOMPARE(copyFromConsole(), QStringLiteral("Ein Ork kommt.\nEr schaut Dich an.\n"));
    }

    void switchesAreRemembered()
    {
        {
            auto w = makeWindow();
            setSwitch(w.get(), "actionZeitstempel", true);
            setSwitch(w.get(), "actionLesbareFarben", true);
        }
        std::unique_ptr<QSettings> extras(Extras::open());
        QCOMPARE(Config::number(extras.get(), Extras::key(Extras::GroupView, Extras::Timestamps)), 1);
        QCOMPARE(Config::number(extras.get(), Extras::key(Extras::GroupView, Extras::ReadableColours)), 1);
        auto w = makeWindow(true);
        QVERIFY(child<QAction>(w.get(), "actionZeitstempel")->isChecked());
        QVERIFY(child<QAction>(w.get(), "actionLesbareFarben")->isChecked());
        QTRY_VERIFY(marginOf(console(w.get()))->isVisible());
    }

    // Readable colours on a theme: the lacking colours of the stream lifted to 4.5:1 where the
    // text stands on the theme's background, the readable ones and text on a colour code's own
    // background as they are; the store keeps what the stream said; off, the palette is back.
    void readableColours_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<int>("index");
        QTest::newRow("dark: dark blue") << 0 << QByteArray("34") << 4;
        QTest::newRow("dark: red") << 0 << QByteArray("31") << 1;
        QTest::newRow("light: yellow") << 1 << QByteArray("33") << 3;
        QTest::newRow("light: light cyan") << 1 << QByteArray("1;36") << 14;
        QTest::newRow("green: black") << 2 << QByteArray("30") << 0;
        QTest::newRow("bernstein: dark blue") << 3 << QByteArray("34") << 4;
    }

    void readableColours()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, code);
        QFETCH(int, index);
        ConfigFile::writeMode(QString::number(mode));
        auto w = makeWindow(true);
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        const qint64 from = store(w.get())->endLine();
        server.send("\x1b[" + code + "mSchwer zu lesen\x1b[0m, gut zu lesen, \x1b[" + code +
                    ";47mauf Grau\x1b[0m.\r\n");
        QTRY_VERIFY(consoleText(w.get()).contains(QStringLiteral("auf Grau")));
        const QColor table = QColor(QRgb(AnsiColours::rgb(index)));
        QCOMPARE(shownColour(w.get(), QStringLiteral("Schwer")), table);

        setSwitch(w.get(), "actionLesbareFarben", true);
        unsigned int background = 0;
        QVERIFY(Contrast::themeBackground(mode, &background));
        const QColor lifted = shownColour(w.get(), QStringLiteral("Schwer"));
        QVERIFY(lifted != table);
        QVERIFY2(Contrast::ratio(lifted.rgb() & 0xffffffu, background) >= 4.5, qPrintable(lifted.name()));
        QCOMPARE(lifted.rgb() & 0xffffffu, Contrast::readable(AnsiColours::rgb(index), background));
        QCOMPARE(shownColour(w.get(), QStringLiteral("auf Grau")), table);
        // The stored line keeps the stream's colour.
        QCOMPARE(store(w.get())->line(from).runs.first().rendition.foreground, Rendition::tableColour(index));
        // The reading pane shows the lifted colour too.
        pane(w.get())->openAtLine(from);
        QTRY_VERIFY(pane(w.get())->isOpen());
        QTextCursor inPane(pane(w.get())->document());
        inPane.setPosition(pane(w.get())->positionOf(from, 1));
        QCOMPARE(inPane.charFormat().foreground().color(), lifted);
        pane(w.get())->backToLiveEnd();

        setSwitch(w.get(), "actionLesbareFarben", false);
        QCOMPARE(shownColour(w.get(), QStringLiteral("Schwer")), table);
    }

    // A coloured stretch saved through the window: the whole evening as HTML with colours and
    // times, the selection as text without escape codes; owner-only files.
    void saveColouredStretch()
    {
        auto w = makeWindow(true);
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        const qint64 from = store(w.get())->endLine();
        server.send("\x1b[1;31mFeuer\x1b[0m & <Rauch>\r\nRuhe.\r\n");
        QTRY_VERIFY(consoleText(w.get()).contains(QStringLiteral("Ruhe.")));
        auto *saver = w->findChild<HistorySaver *>(QStringLiteral("historySaver"));
        QVERIFY(saver);

        QString said;
        QVERIFY(saver->writeFile(QStringLiteral("abend.html"), TranscriptWriter::Format::Html, false, &said));
        QCOMPARE(said, QStringLiteral("\n<Kelvor> Verlauf gespeichert: abend.html"));
        const QString page = QString::fromUtf8(fileBytes(QStringLiteral("abend.html")));
        const QString time = ScrollbackText::timeOf(store(w.get())->line(from).time);
        QVERIFY2(page.contains(QStringLiteral("<span class=\"zeit\">") + time +
                               QStringLiteral(" </span><span style=\"color: #ff5555\">Feuer</span> &amp; "
                                              "&lt;Rauch&gt;\n")),
                 qPrintable(page));
        QVERIFY(page.contains(QLatin1String("body { background: #3a3a3a; color: #ebebeb;")));
        const QFileDevice::Permissions permissions = QFile::permissions(QStringLiteral("abend.html"));
        QVERIFY(permissions.testFlag(QFileDevice::ReadOwner) &&
                permissions.testFlag(QFileDevice::WriteOwner));
        QCOMPARE(
            int(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                               QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther)),
            0);

        // The selection: the first line and a part of the second, as text.
        QTextCursor part(console(w.get())->document());
        part.setPosition(console(w.get())->positionOf(from, 0));
        part.setPosition(console(w.get())->positionOf(from + 1, 2), QTextCursor::KeepAnchor);
        console(w.get())->setTextCursor(part);
        QVERIFY(saver->writeFile(QStringLiteral("auswahl.txt"), TranscriptWriter::Format::Text, true, &said));
        QCOMPARE(fileBytes(QStringLiteral("auswahl.txt")), QByteArray("Feuer & <Rauch>\nRu\n"));
        // With the times shown, the text has them too.
        setSwitch(w.get(), "actionZeitstempel", true);
        QVERIFY(saver->writeFile(QStringLiteral("auswahl.txt"), TranscriptWriter::Format::Text, true, &said));
        QCOMPARE(fileBytes(QStringLiteral("auswahl.txt")),
                 (time + QStringLiteral(" Feuer & <Rauch>\n")).toUtf8() +
                     QByteArray(ScrollbackText::timeOf(store(w.get())->line(from + 1).time).toUtf8()) +
                     " Ru\n");
    }

    // What cannot be written is told, and nothing is written through a link.
    void savingFailsWithAWord_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("said");
        QTest::newRow("a link")
            << "link"
            << "\n<Kelvor> Verlauf nicht gespeichert: „verweis.txt“ ist ein symbolischer Link.";
        QTest::newRow("a folder") << "folder"
                                  << "\n<Kelvor> Verlauf nicht gespeichert: „ordner“ ist ein Ordner.";
        QTest::newRow("no such folder")
            << "missing"
            << "\n<Kelvor> Verlauf nicht gespeichert: „fehlt/abend.txt“: Ordner nicht vorhanden.";
        QTest::newRow("nothing selected") << "selection"
                                          << "\n<Kelvor> Verlauf nicht gespeichert: nichts ausgewählt.";
    }

    void savingFailsWithAWord()
    {
        QFETCH(QString, what);
        QFETCH(QString, said);
        auto w = makeWindow();
        auto *saver = w->findChild<HistorySaver *>(QStringLiteral("historySaver"));
        QString path = QStringLiteral("abend.txt");
        bool selectionOnly = false;
        if (what == QLatin1String("link")) {
            QFile target(QStringLiteral("ziel.txt"));
            QVERIFY(target.open(QIODevice::WriteOnly));
            target.write("bleibt");
            target.close();
            QVERIFY(QFile::link(QStringLiteral("ziel.txt"), QStringLiteral("verweis.txt")));
            path = QStringLiteral("verweis.txt");
        } else if (what == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(QStringLiteral("ordner")));
            path = QStringLiteral("ordner");
        } else if (what == QLatin1String("missing")) {
            path = QStringLiteral("fehlt/abend.txt");
        } else {
            selectionOnly = true;
        }
        QString message;
        QVERIFY(!saver->writeFile(path, TranscriptWriter::Format::Text, selectionOnly, &message));
        QCOMPARE(message, said);
        if (what == QLatin1String("link")) {
            QCOMPARE(fileBytes(QStringLiteral("ziel.txt")), QByteArray("bleibt"));
            QVERIFY(QFileInfo(QStringLiteral("verweis.txt")).isSymLink());
        }
        if (what == QLatin1String("selection"))
            QVERIFY(!QFile::exists(path));
    }

    // By keyboard from the menu's key: Ctrl+Shift+S, Alt+H for HTML, Return; the file is proposed
    // in logs/, the console says it was saved. An existing file is replaced only when the player
    // says so: Return in the question keeps it, Alt+E replaces it.
    void saveByKeyboard()
    {
        auto w = makeWindow(true);
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        server.send("\x1b[32mWald\x1b[0m\r\n");
        QTRY_VERIFY(consoleText(w.get()).contains(QStringLiteral("Wald")));

        QString saved;
        for (int round = 0; round < 3; ++round) {
            // Round 0 writes the file; round 1 finds it there and keeps it; round 2 replaces it.
            QTimer::singleShot(0, qApp, [&, round] {
                // A check that fails here returns early: whatever is open must close all the same.
                const auto closeAnyway = qScopeGuard([] {
                    while (QWidget *modal = QApplication::activeModalWidget())
                        modal->close();
                });
                QTRY_VERIFY(qobject_cast<QDialog *>(QApplication::activeModalWidget()));
                QWidget *dialog = QApplication::activeModalWidget();
                QVERIFY(QTest::qWaitForWindowActive(dialog));
                QTest::keyClick(dialog, Qt::Key_H, Qt::AltModifier);
                QTRY_VERIFY(child<QRadioButton>(dialog, "rbHtml")->isChecked());
                // The proposal is in logs/; every round saves to the same file.
                const QString proposed = child<QLineEdit>(dialog, "leFile")->text();
                QVERIFY2(proposed.startsWith(QDir::current().filePath(QStringLiteral("logs/Verlauf_"))),
                         qPrintable(proposed));
                QVERIFY(proposed.endsWith(QLatin1String(".html")));
                saved = QDir::current().filePath(QStringLiteral("logs/abend.html"));
                child<QLineEdit>(dialog, "leFile")->setText(saved);
                if (round > 0) {
                    QTimer::singleShot(0, qApp, [round] {
                        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                        QVERIFY(box && box->objectName() == QLatin1String("replaceQuestion"));
                        QVERIFY(QTest::qWaitForWindowActive(box));
                        // Return keeps the file (the default), Alt+E replaces it.
                        if (round == 1)
                            QTest::keyClick(box, Qt::Key_Return);
                        else
                            QTest::keyClick(box, Qt::Key_E, Qt::AltModifier);
                    });
                }
                QTest::keyClick(child<QLineEdit>(dialog, "leFile"), Qt::Key_Return);
            });
            if (round == 1)
                QVERIFY(QFile::resize(saved, 0));
            // The dialog has closed: the window is the active one again.
            QApplication::setActiveWindow(w.get());
            QTRY_VERIFY(w->isActiveWindow());
            QTest::keyClick(child<QComboBox>(w.get(), "cbCmd"), Qt::Key_S,
                            Qt::ControlModifier | Qt::ShiftModifier);
            QTRY_VERIFY(!QApplication::activeModalWidget());
            if (round == 0)
                QTRY_VERIFY(statusText(w.get()).startsWith(QStringLiteral("Verlauf gespeichert: ")));
            if (round == 1)
                QCOMPARE(QFileInfo(saved).size(), qint64(0));
        }
        QVERIFY(fileBytes(saved).contains("<span style=\"color: #00bb00\">Wald</span>"));
    }
};

QTEST_MAIN(TestKelvorHistory)
#include "tst_kelvor_history.moc"
