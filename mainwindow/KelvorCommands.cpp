// Commands: the one send path, the macro buttons and their captions, and the keys of the
// main window (keypad walking, function keys, history recall).

#include "mainwindow/Kelvor.h"
#include "ui_Kelvor.h"

#include "automation/Automation.h"
#include "config/Config.h"
#include "console/QReadingPane.h"
#include "input/QCmdWidget.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSettings>

namespace
{

struct Walk {
    const char *plain; // nullptr: the key sends nothing without a modifier
    const char *ctrl;
    const char *alt;
};

// Indexed by keypad digit - 1.
constexpr Walk walks[9] = {
    {"suedwesten", "suedwestunten", "suedwestoben"},
    {"sueden", "suedunten", "suedoben"},
    {"suedosten", "suedostunten", "suedostoben"},
    {"westen", "westunten", "westoben"},
    {nullptr, "unten", "oben"},
    {"osten", "ostunten", "ostoben"},
    {"nordwesten", "nordwestunten", "nordwestoben"},
    {"norden", "nordunten", "nordoben"},
    {"nordosten", "nordostunten", "nordostoben"},
};

} // namespace

void Kelvor::TelnetCommand(QString cmd)
{
    TelnetCommand(cmd, GameSession::Source::Button);
}

void Kelvor::TelnetCommand(QString cmd, GameSession::Source source)
{
    session->sendCommand(cmd, source);
}

void Kelvor::onCommand(QString cmd)
{
    // A typed line is one command, ';' and all, unless an alias of the player's takes it.
    // Typed under the mask (the server hides the typing, or did while it was typed), it is a
    // secret line, which no alias ever sees. Not connected, it goes the usual way and says so.
    const bool secret = ui->cbCmd->isSecret() || session->serverEchoes();
    if (session->isEstablished() && m_automation && m_automation->lineTyped(cmd, secret))
        return;
    TelnetCommand(cmd, ui->cbCmd->isSecret() ? GameSession::Source::TypedSecret : GameSession::Source::Typed);
}

void Kelvor::runButton(int n)
{
    // Read before sending: each piece sent may bring a status message or a login step.
    const QString stored = Config::text(config, Config::buttonCmd(n));
    const QStringList pieces = stored.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (const QString &piece : pieces)
        TelnetCommand(piece, GameSession::Source::Button);
}

void Kelvor::btn1()
{
    runButton(1);
}
void Kelvor::btn2()
{
    runButton(2);
}
void Kelvor::btn3()
{
    runButton(3);
}
void Kelvor::btn4()
{
    runButton(4);
}
void Kelvor::btn5()
{
    runButton(5);
}
void Kelvor::btn6()
{
    runButton(6);
}
void Kelvor::btn7()
{
    runButton(7);
}
void Kelvor::btn8()
{
    runButton(8);
}
void Kelvor::btn9()
{
    runButton(9);
}
void Kelvor::btn10()
{
    runButton(10);
}

void Kelvor::LoadButtonTexts()
{
    for (int n = 1; n <= 10; ++n)
        m_macroButtons[n - 1]->setText(QStringLiteral("F%1: ").arg(n) +
                                       Config::text(config, Config::buttonText(n)));
}

void Kelvor::handleNumPadEvent(QKeyEvent *event)
{
    keyPressEvent(event);
}

void Kelvor::keyPressEvent(QKeyEvent *event)
{
    // Stage 1: the key code alone decides, whatever modifiers are held.
    if (event->type() == QEvent::KeyPress) {
        const int key = event->key();
        if (key == Qt::Key_Escape)
            close();
        else if (key == Qt::Key_Up)
            CursorUp();
        else if (key == Qt::Key_Down)
            CursorDown();
        else if (key >= Qt::Key_F1 && key <= Qt::Key_F10)
            runButton(key - Qt::Key_F1 + 1);
    }

    // Text typed while the output has the focus (after a click into the console, a copy in the
    // reading pane, a drag of the scroll bar) is meant for the command line: it goes there,
    // and so does the focus.
    if (event->type() == QEvent::KeyPress && isTypingForCommandLine(event)) {
        ui->cbCmd->setFocus(Qt::OtherFocusReason);
        QCoreApplication::sendEvent(ui->cbCmd, event);
        return;
    }

    // Stage 2: walking, only for digits of the keypad.
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::KeypadModifier) {
        const int key = event->key();
        if (key >= Qt::Key_1 && key <= Qt::Key_9) {
            const Walk &walk = walks[key - Qt::Key_1];
            const char *word = nullptr;
            if (!(mods & Qt::ControlModifier) && !(mods & Qt::AltModifier))
                word = walk.plain;
            else if (mods & Qt::ControlModifier)
                word = walk.ctrl;
            else
                word = walk.alt;
            if (word) {
                TelnetCommand(QString::fromLatin1(word), GameSession::Source::Keypad);
                return;
            }
        }
    }
    QMainWindow::keyPressEvent(event);
}

bool Kelvor::isTypingForCommandLine(const QKeyEvent *event) const
{
    // Printable text only: Ctrl, Alt and Meta combinations are commands (Ctrl+C copies in the
    // reading pane), and keypad keys walk.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier))
        return false;
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!c.isPrint())
            return false;
    }
    const QWidget *focus = focusWidget();
    const auto within = [focus](const QWidget *view) { return focus == view || view->isAncestorOf(focus); };
    return !focus || within(ui->txtConsole) || within(readingPane);
}

void Kelvor::CursorUp()
{
    ui->cbCmd->setFocus(Qt::OtherFocusReason);
    const int count = ui->cbCmd->count();
    if (count == 0)
        ui->cbCmd->clearEditText();
    else
        ui->cbCmd->setCurrentIndex(count - 1);
}

void Kelvor::CursorDown()
{
    ui->cbCmd->setFocus(Qt::OtherFocusReason);
    if (ui->cbCmd->count() == 0)
        ui->cbCmd->clearEditText();
    else
        ui->cbCmd->setCurrentIndex(0);
}
