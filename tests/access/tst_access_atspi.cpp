// The client as a screen reader meets it: the real main window and dialogs on an X server with
// an accessibility bus and registry of their own (tools/x11-run.sh --atspi), a listener on that
// bus written with pyatspi (atspi_probe.py, in a process of its own, as a screen reader is),
// real keys (xdotool) and a scripted game server on loopback. Checked from the bus: every
// focusable control is named and no name holds typed text; received lines are announced in
// order, none blank, while the focus stays in the command line; a password typed at the
// server's no-echo prompt or in the settings appears in no event and no name; the review key
// moves the focus into the output, the caret follows line by line, and the key returns.

#include "access/WindowAccess.h"
#include "config/Extras.h"
#include "console/ConsoleText.h"
#include "console/QReadingPane.h"
#include "speech/Announcer.h"
#include "tests/access/AtspiProbe.h"
#include "tests/common/ScratchFixture.h"
#include "tests/common/XTool.h"
#include "tests/mainwindow/KelvorFixture.h"

#include <QDialog>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTimer>

using namespace fixture;
using namespace atspi;

namespace
{

bool key(const QString &keys)
{
    return XTool::key(keys);
}

bool type(const QString &text)
{
    return XTool::type(text);
}

} // namespace

class TestAccessAtspi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void receivedLinesAreAnnouncedInOrder();
    void secretAtNoEchoPromptIsNeverExposed();
    void secretLineMetAsPasswordFieldWhenReached();
    void settingsPasswordIsNeverExposed();
    void reviewKeyMovesIntoTheOutputAndBack();
    void findBarTakesTheFocusBeforeItSelects();
    void themeBoxSaysItsChoice();
    void howToWalkIsSaidOnce();
    void menusSayTheirKeys();
    void tabInSettingsTellsTheFocusOnce();

private:
    // Waits for a notification with exactly this text.
    bool heardNotification(const QString &text);
    // The events up to the focus gained by an object of that name; empty if it does not come.
    QJsonArray waitForFocusOn(const QString &name);

    AtspiProbe probe;
    ScratchFixture m_scratch;
    std::unique_ptr<GameServer> server;
    std::unique_ptr<Kelvor> window;
};

bool TestAccessAtspi::heardNotification(const QString &text)
{
    return QTest::qWaitFor(
        [&] {
            for (const QJsonValue &v : probe.events()) {
                const QJsonObject e = v.toObject();
                if (isType(e, "object:state-changed:showing") &&
                    e.value(QStringLiteral("role")).toString() == QLatin1String("notification") &&
                    e.value(QStringLiteral("name")).toString() == text)
                    return true;
            }
            return false;
        },
        10000);
}

QJsonArray TestAccessAtspi::waitForFocusOn(const QString &name)
{
    QJsonArray seen;
    const bool came = QTest::qWaitFor(
        [&] {
            for (const QJsonValue &v : probe.events()) {
                seen.append(v);
                if (isFocusGained(v.toObject()) &&
                    v.toObject().value(QStringLiteral("name")).toString() == name)
                    return true;
            }
            return false;
        },
        10000);
    return came ? seen : QJsonArray();
}

void TestAccessAtspi::initTestCase()
{
    QVERIFY(probe.start());
}

void TestAccessAtspi::init()
{
    QVERIFY(m_scratch.enter());
    // No screen reader speaks here, so the announcer may assume any speed: every line counts.
    QFile extras(Extras::filePath());
    QVERIFY(extras.open(QIODevice::WriteOnly | QIODevice::Truncate));
    extras.write("[Sprache]\ntempo=1000000\n");
    extras.close();
    server.reset(new GameServer);
    window = makeWindow(true);
    static bool attached = false;
    if (!attached) {
        QVERIFY(probe.attach());
        attached = true;
    }
    probe.events();
}

void TestAccessAtspi::cleanup()
{
    window.reset();
    server.reset();
    m_scratch.leave();
}

void TestAccessAtspi::cleanupTestCase()
{
    probe.stop();
    QFile::remove(Extras::filePath());
}

void TestAccessAtspi::everyControlIsNamed_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("main window") << QString();
    QTest::newRow("settings dialog") << QStringLiteral("Settings");
    QTest::newRow("about dialog") << QStringLiteral("Info");
}

void TestAccessAtspi::everyControlIsNamed()
{
    QFETCH(QString, which);
    QVERIFY(connectWindow(window.get(), *server));
    // Text a player typed, in every field that takes text; none of it may become a name.
    QComboBox *cmd = child<QComboBox>(window.get(), "cbCmd");
    cmd->setFocus();
    QVERIFY(type(QStringLiteral("Zauberwort")));
    QTRY_COMPARE(cmd->currentText(), QStringLiteral("Zauberwort"));
    QStringList typed{QStringLiteral("Zauberwort")};

    QDialog *shown = nullptr;
    if (!which.isEmpty()) {
        shown = dialog(which.toLatin1().constData());
        QVERIFY(shown);
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        for (QLineEdit *edit : shown->findChildren<QLineEdit *>()) {
            edit->setText(QStringLiteral("Eingabe%1").arg(edit->objectName()));
            typed << edit->text();
        }
    }

    const QJsonArray objects = probe.objects();
    int focusable = 0;
    bool sawWindow = false;
    for (const QJsonValue &v : objects) {
        const QJsonObject o = v.toObject();
        const QString name = o.value(QStringLiteral("name")).toString();
        if (o.value(QStringLiteral("role")).toString() == QLatin1String("dialog") ||
            o.value(QStringLiteral("role")).toString() == QLatin1String("frame"))
            sawWindow =
                sawWindow || name == (which == QLatin1String("Settings") ? QStringLiteral("Einstellungen")
                                      : which == QLatin1String("Info")   ? QStringLiteral("Info")
                                                                         : QStringLiteral("Skarvenn Kelvor"));
        for (const QString &t : qAsConst(typed))
            QVERIFY2(!name.contains(t),
                     qPrintable(QStringLiteral("name holds typed text: ") +
                                o.value(QStringLiteral("role")).toString() + QStringLiteral(" ") + name));
        if (!o.value(QStringLiteral("focusable")).toBool() || !o.value(QStringLiteral("showing")).toBool())
            continue;
        ++focusable;
        QVERIFY2(!name.trimmed().isEmpty(),
                 qPrintable(QStringLiteral("unnamed ") + o.value(QStringLiteral("role")).toString()));
    }
    QVERIFY(sawWindow);
    QVERIFY(focusable >= (which.isEmpty() ? 19 : which == QLatin1String("Settings") ? 23 : 1));
    if (shown)
        shown->close();
}

void TestAccessAtspi::receivedLinesAreAnnouncedInOrder()
{
    QVERIFY(connectWindow(window.get(), *server));
    QComboBox *cmd = child<QComboBox>(window.get(), "cbCmd");
    QTRY_VERIFY(cmd->hasFocus());
    // The connection's own announcement ("Verbunden zu ...") and how to walk come first; on
    // a busy machine they may still be on their way to the listener, so they are awaited
    // before lines are counted.
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (const QJsonValue &v : probe.events()) {
                const QJsonObject e = v.toObject();
                if (e.value(QStringLiteral("role")).toString() == QLatin1String("notification") &&
                    e.value(QStringLiteral("name")).toString().contains(WindowAccess::walkingHint()))
                    return true;
            }
            return false;
        },
        30000));

    // 200 lines as a game sends them: in bursts, coloured, with blank lines between them that
    // nobody should hear.
    QStringList expected;
    QByteArray burst;
    int sent = 0;
    QTimer pacer;
    connect(&pacer, &QTimer::timeout, this, [&] {
        if (sent >= 200) {
            pacer.stop();
            return;
        }
        QByteArray chunk;
        for (int i = 0; i < 10 && sent < 200; ++i, ++sent) {
            const QString line = QStringLiteral("Zeile %1: Der Wind heult über die Klippen")
                                     .arg(sent, 3, 10, QLatin1Char('0'));
            expected << line;
            chunk += "\x1b[1;3" + QByteArray::number(sent % 8) + "m" + line.toUtf8() + "\x1b[0m\r\n";
            if (i == 4)
                chunk += "\r\n   \r\n";
        }
        server->send(chunk);
    });
    pacer.start(60);

    QStringList heard;
    QJsonArray all;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (const QJsonValue &v : probe.events()) {
                all.append(v);
                const QJsonObject e = v.toObject();
                if (e.value(QStringLiteral("type")).toString() ==
                        QLatin1String("object:state-changed:showing") &&
                    e.value(QStringLiteral("role")).toString() == QLatin1String("notification") &&
                    e.value(QStringLiteral("detail1")).toInt() == 1)
                    heard += e.value(QStringLiteral("name")).toString().split(QLatin1Char('\n'));
            }
            return heard.size() >= 200;
        },
        120000));
    QCOMPARE(heard, expected);
    for (const QString &line : qAsConst(heard))
        QVERIFY(!line.trimmed().isEmpty());

    // The focus never left the command line, and the output views stayed off the bus.
    QVERIFY(cmd->hasFocus());
    QCOMPARE(probe.focused().value(QStringLiteral("name")).toString(), QStringLiteral("Befehlszeile"));
    for (const QJsonValue &v : qAsConst(all)) {
        const QJsonObject e = v.toObject();
        QVERIFY2(!e.value(QStringLiteral("type")).toString().startsWith(QLatin1String("object:text-changed")),
                 qPrintable(compact(e)));
        QVERIFY(!e.value(QStringLiteral("type")).toString().startsWith(QLatin1String("object:focus")));
    }
}

void TestAccessAtspi::secretAtNoEchoPromptIsNeverExposed()
{
    QVERIFY(connectWindow(window.get(), *server));
    QComboBox *cmd = child<QComboBox>(window.get(), "cbCmd");
    QTRY_VERIFY(cmd->hasFocus());
    QVERIFY(type(QStringLiteral("schau")));
    QTRY_COMPARE(cmd->currentText(), QStringLiteral("schau"));
    QVERIFY(key(QStringLiteral("Return")));
    QTRY_VERIFY(server->received.contains("schau"));
    probe.events();

    // The game's password prompt: WILL ECHO, then the question.
    server->send(QByteArray("\xff\xfb\x01", 3) + "Password: ");
    QTRY_VERIFY(cmd->lineEdit()->echoMode() != QLineEdit::Normal);
    // The field the screen reader has in focus is now a password field.
    QTRY_COMPARE(probe.focused().value(QStringLiteral("role")).toString(), QStringLiteral("password text"));
    QCOMPARE(probe.focused().value(QStringLiteral("name")).toString(), QStringLiteral("Befehlszeile"));
    // And so it learnt from the bus before the first key: the last focus it was told of is a
    // password field it had not met as anything else (it would go on saying what it
    // remembers of that object).
    QJsonArray beforeKeys;
    QTRY_VERIFY([&] {
        for (const QJsonValue &v : probe.events())
            beforeKeys.append(v);
        for (const QJsonValue &v : qAsConst(beforeKeys)) {
            if (v.toObject().value(QStringLiteral("role")).toString() == QLatin1String("notification"))
                return true;
        }
        return false;
    }());
    QJsonObject lastFocus;
    for (const QJsonValue &v : qAsConst(beforeKeys)) {
        if (isFocusGained(v.toObject()))
            lastFocus = v.toObject();
    }
    QVERIFY2(!lastFocus.isEmpty(), "no focus event at the no-echo prompt");
    QCOMPARE(lastFocus.value(QStringLiteral("known_role")).toString(), QStringLiteral("password text"));
    QCOMPARE(lastFocus.value(QStringLiteral("known_name")).toString(), QStringLiteral("Befehlszeile"));

    QVERIFY(type(QStringLiteral("geheim42")));
    QTRY_COMPARE(cmd->lineEdit()->text(), QStringLiteral("geheim42"));
    // Shift+Tab and back: the field is announced by its name again, not by its text.
    QVERIFY(key(QStringLiteral("shift+Tab Tab")));
    QTRY_VERIFY(cmd->hasFocus());
    // Back in the field by Tab, the text is selected: End, then one character less.
    QVERIFY(key(QStringLiteral("End BackSpace")));
    QTRY_COMPARE(cmd->lineEdit()->text(), QStringLiteral("geheim4"));
    QVERIFY(key(QStringLiteral("Return")));
    QTRY_VERIFY(server->received.contains("geheim4\r\n"));
    server->send(QByteArray("\xff\xfc\x01", 3) + "Willkommen!\r\n");
    QTRY_COMPARE(cmd->lineEdit()->echoMode(), QLineEdit::Normal);

    // Echo on again: the focus is met as the combo box it is once more.
    QJsonArray seen;
    QTRY_VERIFY([&] {
        for (const QJsonValue &v : probe.events())
            seen.append(v);
        for (const QJsonValue &v : qAsConst(seen)) {
            if (v.toObject().value(QStringLiteral("name")).toString() == QLatin1String("Willkommen!"))
                return true;
        }
        return false;
    }());
    lastFocus = QJsonObject();
    for (const QJsonValue &v : qAsConst(seen)) {
        if (isFocusGained(v.toObject()))
            lastFocus = v.toObject();
    }
    QCOMPARE(lastFocus.value(QStringLiteral("known_role")).toString(), QStringLiteral("combo box"));
    QCOMPARE(lastFocus.value(QStringLiteral("role")).toString(), QStringLiteral("combo box"));
    for (const QJsonValue &v : qAsConst(beforeKeys))
        seen.append(v);
    QString where;
    for (const QString &piece :
         {QStringLiteral("geh"), QStringLiteral("eim"), QStringLiteral("im4"), QStringLiteral("m42")})
        QVERIFY2(!mentions(seen, piece, &where), qPrintable(piece + QStringLiteral(" in ") + where));
    QVERIFY2(onlyStars(seen, QStringLiteral("Befehlszeile"), &where), qPrintable(where));
    // What was typed shows as neutral symbols, each keystroke as one.
    int masked = 0;
    for (const QJsonValue &v : seen) {
        const QJsonObject e = v.toObject();
        if (e.value(QStringLiteral("type")).toString() == QLatin1String("object:text-changed:insert") &&
            e.value(QStringLiteral("name")).toString() == QLatin1String("Befehlszeile"))
            masked += e.value(QStringLiteral("data")).toString() == QLatin1String("*");
    }
    QVERIFY2(masked >= 8, qPrintable(QString::number(masked)));
    QVERIFY(!mentions(probe.objects(), QStringLiteral("geheim"), &where));
}

// The echo goes off while the focus is elsewhere: reached by Shift+Tab, the command line is met
// as a password field, also by a screen reader that met it as a combo box before.
void TestAccessAtspi::secretLineMetAsPasswordFieldWhenReached()
{
    QVERIFY(connectWindow(window.get(), *server));
    QComboBox *cmd = child<QComboBox>(window.get(), "cbCmd");
    QTRY_VERIFY(cmd->hasFocus());
    // Met as the combo box it is now.
    QTRY_COMPARE(probe.focused().value(QStringLiteral("role")).toString(), QStringLiteral("combo box"));
    auto *address = child<QLineEdit>(window.get(), "txtAddr");
    QVERIFY(key(QStringLiteral("Tab")));
    QTRY_VERIFY(address->hasFocus());
    server->send(QByteArray("\xff\xfb\x01", 3) + "Password: ");
    QTRY_VERIFY(cmd->lineEdit()->echoMode() != QLineEdit::Normal);
    probe.events();
    QVERIFY(key(QStringLiteral("shift+Tab")));
    QTRY_VERIFY(cmd->hasFocus());
    const QJsonArray seen = waitForFocusOn(QStringLiteral("Befehlszeile"));
    QJsonObject last;
    for (const QJsonValue &v : seen) {
        if (isFocusGained(v.toObject()))
            last = v.toObject();
    }
    QCOMPARE(last.value(QStringLiteral("known_role")).toString(), QStringLiteral("password text"));
    QCOMPARE(last.value(QStringLiteral("role")).toString(), QStringLiteral("password text"));
}

void TestAccessAtspi::settingsPasswordIsNeverExposed()
{
    QDialog *settings = dialog("Settings");
    QVERIFY(settings);
    settings->show();
    QVERIFY(QTest::qWaitForWindowActive(settings));
    QLineEdit *pw = child<QLineEdit>(settings, "lePW");
    pw->setFocus();
    QTRY_VERIFY(pw->hasFocus());
    QTRY_COMPARE(probe.focused().value(QStringLiteral("role")).toString(), QStringLiteral("password text"));
    // The screen reader was told of the focus on a password field, before the first key.
    QJsonObject lastFocus;
    QTRY_VERIFY([&] {
        for (const QJsonValue &v : probe.events()) {
            if (isFocusGained(v.toObject()))
                lastFocus = v.toObject();
        }
        return !lastFocus.isEmpty();
    }());
    QCOMPARE(lastFocus.value(QStringLiteral("known_role")).toString(), QStringLiteral("password text"));
    QCOMPARE(lastFocus.value(QStringLiteral("known_name")).toString(), QStringLiteral("Passwort"));
    QVERIFY(type(QStringLiteral("Drache77")));
    QTRY_COMPARE(pw->text(), QStringLiteral("Drache77"));
    QVERIFY(key(QStringLiteral("BackSpace Left Delete")));
    QTRY_COMPARE(pw->text(), QStringLiteral("Drache"));
    QVERIFY(key(QStringLiteral("shift+Tab Tab")));
    QTRY_VERIFY(pw->hasFocus());

    const QJsonArray seen = probe.events();
    QVERIFY(!seen.isEmpty());
    QString where;
    for (const QString &piece :
         {QStringLiteral("Dra"), QStringLiteral("rac"), QStringLiteral("che"), QStringLiteral("e77")})
        QVERIFY2(!mentions(seen, piece, &where), qPrintable(piece + QStringLiteral(" in ") + where));
    QVERIFY2(onlyStars(seen, QStringLiteral("Passwort"), &where), qPrintable(where));
    QVERIFY(!mentions(probe.objects(), QStringLiteral("Drache"), &where));
    settings->close();
}

void TestAccessAtspi::reviewKeyMovesIntoTheOutputAndBack()
{
    QVERIFY(connectWindow(window.get(), *server));
    QByteArray text;
    for (int i = 0; i < 300; ++i)
        text += "Chronik Jahr " + QByteArray::number(i) + "\r\n";
    server->send(text);
    QTRY_VERIFY(consoleText(window.get()).contains(QStringLiteral("Chronik Jahr 299")));
    QComboBox *cmd = child<QComboBox>(window.get(), "cbCmd");
    QTRY_VERIFY(cmd->hasFocus());
    probe.events();

    QVERIFY(key(QStringLiteral("ctrl+l")));
    QTRY_VERIFY(console(window.get())->hasFocus());
    QTRY_COMPARE(probe.focused().value(QStringLiteral("name")).toString(), QStringLiteral("Ausgabe"));
    // A read-only text, whose line at the caret a screen reader reads, not a label.
    QCOMPARE(probe.focused().value(QStringLiteral("role")).toString(), QStringLiteral("text"));
    QVERIFY(probe.focused().value(QStringLiteral("readonly")).toBool());
    QCOMPARE(probe.focused().value(QStringLiteral("line")).toString().trimmed(),
             QStringLiteral("Chronik Jahr 299"));
    // The line the caret starts on is read.
    QVERIFY(heardNotification(QStringLiteral("Chronik Jahr 299")));

    // Line by line upwards; far enough up, the reading pane takes over the caret.
    QVERIFY(key(QStringLiteral("Up Up")));
    QTRY_COMPARE(ConsoleText::lineAt(console(window.get())->document(),
                                     console(window.get())->textCursor().position()),
                 QStringLiteral("Chronik Jahr 297"));
    QVERIFY(key(QStringLiteral("Prior Prior Prior")));
    auto *pane = window->findChild<QReadingPane *>();
    QTRY_VERIFY(pane->isOpen() && pane->hasFocus());
    QTRY_COMPARE(probe.focused().value(QStringLiteral("name")).toString(), QStringLiteral("Lesebereich"));
    QCOMPARE(probe.focused().value(QStringLiteral("role")).toString(), QStringLiteral("text"));
    QCOMPARE(probe.focused().value(QStringLiteral("line")).toString().trimmed(),
             ConsoleText::lineAt(pane->document(), pane->textCursor().position()));
    const QJsonArray seen = probe.events();
    int carets = 0;
    for (const QJsonValue &v : seen) {
        const QJsonObject e = v.toObject();
        if (e.value(QStringLiteral("type")).toString() == QLatin1String("object:text-caret-moved"))
            ++carets;
        // Entering the output reads one line, never the whole document.
        QVERIFY(!e.value(QStringLiteral("name")).toString().contains(QStringLiteral("Chronik Jahr 1\n")));
    }
    QVERIFY(carets >= 3);

    // Ctrl+Home reads the oldest line and End the caret's line (a screen reader would say one
    // character of it, or the line separator at its end).
    const auto caretLine = [&] {
        QTextEdit *view = pane->isOpen() ? static_cast<QTextEdit *>(pane) : console(window.get());
        const QString line = ConsoleText::lineAt(view->document(), view->textCursor().position()).trimmed();
        return line.isEmpty() ? QStringLiteral("leer") : line;
    };
    QVERIFY(key(QStringLiteral("ctrl+Home")));
    QTRY_VERIFY(pane->isOpen() && pane->textCursor().position() == 0);
    QVERIFY(heardNotification(caretLine()));
    QVERIFY(key(QStringLiteral("Down Down Down Down End")));
    QTRY_VERIFY(caretLine().startsWith(QLatin1String("Chronik Jahr ")));
    QVERIFY(heardNotification(caretLine()));
    // Ctrl+End goes back to the live end, and the review key back to the command line.
    QVERIFY(key(QStringLiteral("ctrl+End")));
    QVERIFY(heardNotification(QStringLiteral("Chronik Jahr 299")));
    QTRY_VERIFY(console(window.get())->hasFocus());
    QTRY_VERIFY(!pane->isOpen());
    QCOMPARE(ConsoleText::lineAt(console(window.get())->document(),
                                 console(window.get())->textCursor().position()),
             QStringLiteral("Chronik Jahr 299"));
    QVERIFY(key(QStringLiteral("ctrl+l")));
    QTRY_VERIFY(cmd->hasFocus());
    QTRY_COMPARE(probe.focused().value(QStringLiteral("name")).toString(), QStringLiteral("Befehlszeile"));
}

void TestAccessAtspi::findBarTakesTheFocusBeforeItSelects()
{
    QVERIFY(connectWindow(window.get(), *server));
    server->send("Chronik Jahr 1\r\nChronik Jahr 2\r\n");
    QTRY_VERIFY(consoleText(window.get()).contains(QStringLiteral("Chronik Jahr 2")));
    QComboBox *cmd = child<QComboBox>(window.get(), "cbCmd");
    QTRY_VERIFY(cmd->hasFocus());
    auto *field = child<QLineEdit>(window.get(), "leFind");

    // Opened the first time, and again with the earlier text, which is selected for retyping.
    for (int round = 0; round < 2; ++round) {
        probe.events();
        QVERIFY(key(QStringLiteral("ctrl+f")));
        QTRY_VERIFY(field->hasFocus());
        if (round == 1)
            QTRY_COMPARE(field->selectedText(), QStringLiteral("Jahr"));
        QJsonArray seen;
        QTRY_VERIFY([&] {
            for (const QJsonValue &v : probe.events())
                seen.append(v);
            for (const QJsonValue &v : qAsConst(seen)) {
                if (isFocusGained(v.toObject()) &&
                    v.toObject().value(QStringLiteral("name")).toString() == QLatin1String("Suchen"))
                    return true;
            }
            return false;
        }());
        // A screen reader follows caret and selection only of the object it knows has the
        // focus: the field's first word on the bus is that it has it.
        QJsonObject first;
        for (const QJsonValue &v : qAsConst(seen)) {
            const QJsonObject e = v.toObject();
            if (e.value(QStringLiteral("name")).toString() == QLatin1String("Suchen") &&
                !isType(e, "object:state-changed:showing") && !isType(e, "object:children-changed:add")) {
                first = e;
                break;
            }
        }
        QVERIFY2(isFocusGained(first), qPrintable(compact(first)));
        QCOMPARE(first.value(QStringLiteral("role")).toString(), QStringLiteral("text"));
        if (round == 0) {
            QVERIFY(type(QStringLiteral("Jahr")));
            QTRY_COMPARE(field->text(), QStringLiteral("Jahr"));
            QVERIFY(key(QStringLiteral("Escape")));
            QTRY_VERIFY(!field->isVisible());
        }
    }
    QVERIFY(key(QStringLiteral("Escape")));
    QTRY_VERIFY(!field->isVisible());
}

void TestAccessAtspi::themeBoxSaysItsChoice()
{
    QDialog *settings = dialog("Settings");
    QVERIFY(settings);
    settings->show();
    QVERIFY(QTest::qWaitForWindowActive(settings));
    auto *theme = child<QComboBox>(settings, "cmbTheme");
    theme->setFocus();
    QTRY_VERIFY(theme->hasFocus());
    QTRY_COMPARE(probe.focused().value(QStringLiteral("name")).toString(), QStringLiteral("Theme: Darkmode"));
    probe.events();

    // A new choice by key: the screen reader is told the box's new name, which holds it.
    QVERIFY(key(QStringLiteral("Down")));
    QTRY_COMPARE(theme->currentIndex(), 1);
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (const QJsonValue &v : probe.events()) {
                const QJsonObject e = v.toObject();
                if (isType(e, "object:property-change:accessible-name") &&
                    e.value(QStringLiteral("role")).toString() == QLatin1String("combo box") &&
                    e.value(QStringLiteral("name")).toString() == QLatin1String("Theme: Lightmode"))
                    return true;
            }
            return false;
        },
        10000));
    QCOMPARE(probe.focused().value(QStringLiteral("name")).toString(), QStringLiteral("Theme: Lightmode"));
    theme->setCurrentIndex(0);
    settings->close();
}

void TestAccessAtspi::tabInSettingsTellsTheFocusOnce()
{
    QDialog *settings = dialog("Settings");
    QVERIFY(settings);
    child<QLineEdit>(settings, "leButtonText1")->setText(QStringLiteral("Angriff"));
    child<QLineEdit>(settings, "leCMD1")->setText(QStringLiteral("toete ork"));
    settings->show();
    QVERIFY(QTest::qWaitForWindowActive(settings));
    auto *pw = child<QLineEdit>(settings, "lePW");
    pw->setFocus();
    QTRY_VERIFY(pw->hasFocus());
    QVERIFY(waitForFocusOn(QStringLiteral("Passwort")).size() >= 1);

    // Each Tab is one change of focus on the bus: the field left, the field reached (which
    // selects its text on the way), nothing else a screen reader would speak.
    const QStringList fields{QStringLiteral("Button 1: Buttontext"), QStringLiteral("Button 1: MUD-Befehl"),
                             QStringLiteral("Button 2: Buttontext")};
    for (const QString &field : fields) {
        QVERIFY(key(QStringLiteral("Tab")));
        const QJsonArray seen = waitForFocusOn(field);
        QVERIFY2(!seen.isEmpty(), qPrintable(field));
        QStringList told;
        for (const QJsonValue &v : seen) {
            const QJsonObject e = v.toObject();
            if (!isType(e, "object:state-changed:showing"))
                told << e.value(QStringLiteral("type")).toString() + QLatin1Char(' ') +
                            e.value(QStringLiteral("name")).toString();
        }
        QCOMPARE(told.size(), 2);
        QVERIFY2(told.last() == QStringLiteral("object:state-changed:focused ") + field,
                 qPrintable(told.join('|')));
        QVERIFY2(told.first().startsWith(QLatin1String("object:state-changed:focused ")),
                 qPrintable(told.join('|')));
    }

    // Back in the window: the window and the command line, and no button that changed nothing
    // says so.
    settings->close();
    const QJsonArray back = waitForFocusOn(QStringLiteral("Befehlszeile"));
    QVERIFY(!back.isEmpty());
    for (const QJsonValue &v : back) {
        const QJsonObject e = v.toObject();
        QVERIFY2(!isType(e, "object:property-change:accessible-description"), qPrintable(compact(e)));
        QVERIFY2(!isType(e, "object:text-selection-changed") && !isType(e, "object:text-caret-moved"),
                 qPrintable(compact(e)));
    }
}

void TestAccessAtspi::howToWalkIsSaidOnce()
{
    // The first connection: its message, then how to walk, once.
    QVERIFY(connectWindow(window.get(), *server));
    QStringList heard;
    const auto notifications = [&] {
        for (const QJsonValue &v : probe.events()) {
            const QJsonObject e = v.toObject();
            if (isType(e, "object:state-changed:showing") &&
                e.value(QStringLiteral("detail1")).toInt() == 1 &&
                e.value(QStringLiteral("role")).toString() == QLatin1String("notification"))
                heard += e.value(QStringLiteral("name")).toString().split(QLatin1Char('\n'));
        }
    };
    QTRY_VERIFY((notifications(), heard.contains(WindowAccess::walkingHint())));
    QCOMPARE(heard.count(WindowAccess::walkingHint()), 1);
    const int connected = heard.indexOf(QRegularExpression(QStringLiteral("Verbunden zu .*")));
    QVERIFY2(connected >= 0 && connected < heard.indexOf(WindowAccess::walkingHint()),
             qPrintable(heard.join(QLatin1Char('|'))));

    // Connected again: the message, not the hint.
    server->drop();
    QTRY_VERIFY(statusText(window.get()) == QLatin1String("Getrennt"));
    heard.clear();
    QVERIFY(connectWindow(window.get(), *server));
    QTRY_VERIFY((notifications(), heard.indexOf(QRegularExpression(QStringLiteral("Verbunden zu .*"))) >= 0));
    server->send("Zum Schluss.\r\n");
    QTRY_VERIFY((notifications(), heard.contains(QStringLiteral("Zum Schluss."))));
    QVERIFY2(!heard.contains(WindowAccess::walkingHint()), qPrintable(heard.join(QLatin1Char('|'))));
}

void TestAccessAtspi::menusSayTheirKeys()
{
    // Each entry tells its letter and its key, in German, where a screen reader reads the key
    // it says ("mnemonic;path;accelerator").
    QHash<QString, QString> keys;
    for (const QJsonValue &v : probe.objects()) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("role")).toString() == QLatin1String("menu item"))
            keys.insert(o.value(QStringLiteral("name")).toString(),
                        o.value(QStringLiteral("keys")).toString());
    }
    const QList<QPair<QString, QString>> expected{
        {QStringLiteral("Datei"), QStringLiteral("Alt+D;;")},
        {QStringLiteral("Einstellungen"), QStringLiteral("e;;Strg+S")},
        {QStringLiteral("Regeln…"), QStringLiteral("r;;Strg+R")},
        {QStringLiteral("Beenden"), QStringLiteral("b;;Esc")},
        {QStringLiteral("Hilfe"), QStringLiteral("h;;")},
        {QStringLiteral("Funktionen"), QStringLiteral("f;;F11")},
        {QStringLiteral("Navigation"), QStringLiteral("n;;F12")},
        {QStringLiteral("Info"), QStringLiteral("i;;")},
        {QStringLiteral("Barrierefreiheit"), QStringLiteral("Alt+B;;")},
        {QStringLiteral("Neuen Spieltext ansagen"), QStringLiteral("n;;Strg+Umschalt+A")},
        {QStringLiteral("Ansage anhalten"), QStringLiteral("a;;Strg+.")},
        {QStringLiteral("Ausgabe lesen / zurück zur Befehlszeile"), QStringLiteral("l;;Strg+L")},
    };
    for (const auto &entry : expected)
        QCOMPARE(keys.value(entry.first), entry.second);
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        QVERIFY2(it.value().count(QLatin1Char(';')) == 2 && !it.value().startsWith(QLatin1Char(';')),
                 qPrintable(it.key() + QStringLiteral(": ") + it.value()));

    // By keyboard: Alt+D opens "Datei" on its first entry, which the screen reader is told of;
    // Escape closes the menu and leaves the window as it was.
    auto *menu = window->findChild<QMenu *>(QStringLiteral("menuDatei"));
    QComboBox *cmd = child<QComboBox>(window.get(), "cbCmd");
    cmd->setFocus();
    QTRY_VERIFY(cmd->hasFocus());
    probe.events();
    QVERIFY(key(QStringLiteral("alt+d")));
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (const QJsonValue &v : probe.events()) {
                const QJsonObject e = v.toObject();
                if (isFocusGained(e) &&
                    e.value(QStringLiteral("name")).toString() == QLatin1String("Einstellungen") &&
                    e.value(QStringLiteral("role")).toString() == QLatin1String("menu item"))
                    return true;
            }
            return false;
        },
        10000));
    QVERIFY(key(QStringLiteral("Escape")));
    QTRY_VERIFY(!menu->isVisible());
    QVERIFY(window->isVisible());
}

QTEST_MAIN(TestAccessAtspi)
#include "tst_access_atspi.moc"
