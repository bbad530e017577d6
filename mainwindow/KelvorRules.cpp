// The main window's share of the player's rules: the menu entry and key that open the rules
// dialog, the rules reloaded after it, folding the two rows of macro buttons away (Ctrl+B),
// and the alert that asks for the player's attention while the window is in the background.

#include "mainwindow/Kelvor.h"
#include "ui_Kelvor.h"

#include "config/Config.h"
#include "config/Extras.h"
#include "dialogs/Rules.h"
#include "rules/RuleStore.h"
#include "session/GameSession.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>

#include <array>
#include <functional>
#include <memory>

namespace
{

// Put in front of the title while an alert waits for the player.
const QString AlertMark = QStringLiteral("(*) ");

// Calls back whenever the watched window becomes the active window.
class ActivationWatch : public QObject
{
public:
    ActivationWatch(QWidget *window, std::function<void()> activated)
        : QObject(window), window(window), activated(std::move(activated))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window && event->type() == QEvent::ActivationChange && window->isActiveWindow())
            activated();
        return false;
    }

private:
    QWidget *window;
    std::function<void()> activated;
};

Config::FullKey foldedKey()
{
    return Extras::key(Extras::GroupView, Extras::FoldedButtons);
}

} // namespace

void Kelvor::setupRules()
{
    rulesDialog = new Rules();
    connect(ui->actionRegeln, &QAction::triggered, this, &Kelvor::openRules, Qt::DirectConnection);

    // Ctrl+B works wherever the focus is in the window, like the reading pane's keys.
    auto *fold = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_B), this);
    fold->setContext(Qt::WindowShortcut);
    connect(fold, &QShortcut::activated, this, &Kelvor::toggleButtonsFolded);
    std::unique_ptr<QSettings> extras(Extras::open());
    setButtonsFolded(Config::number(extras.get(), foldedKey()) == 1);

    new ActivationWatch(this, [this] { clearAlertMark(); });
    connect(session, &GameSession::attention, this, &Kelvor::alertPlayer, Qt::DirectConnection);
    rulesChanged();
}

void Kelvor::openRules()
{
    // The dialog saves every change itself; the rules in use follow once it has closed.
    rulesDialog->exec();
    rulesChanged();
}

void Kelvor::rulesChanged()
{
    std::unique_ptr<QSettings> extras(Extras::open());
    RuleStore store(extras.get());
    // The rules live in the session, which judges every received line with them.
    session->setRules(store.load());
    session->setEchoCommands(
        Config::number(extras.get(), Extras::key(Extras::GroupView, Extras::EchoCommands)) == 1);
    // Our own text, on the session's status path like the other messages of the program.
    if (!store.problems().isEmpty())
        session->showStatus(QLatin1Char('\n') + store.problems().join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void Kelvor::setButtonsFolded(bool folded)
{
    const std::array<QPushButton *, 10> buttons = {ui->btn1, ui->btn2, ui->btn3, ui->btn4, ui->btn5,
                                                   ui->btn6, ui->btn7, ui->btn8, ui->btn9, ui->btn10};
    // A button that goes away with the focus hands it to the command line.
    for (QPushButton *button : buttons) {
        if (folded && button->hasFocus())
            ui->cbCmd->setFocus(Qt::OtherFocusReason);
    }
    // Hidden buttons leave the tab chain and their rows give their height to the console;
    // F1-F10 run the macros without them.
    for (QPushButton *button : buttons)
        button->setVisible(!folded);
    // The connection row left below the command line is drawn as compact as its fields, so
    // a laptop screen gets the height for more lines of output.
    static const int designed = ui->btConnect->minimumHeight();
    for (QPushButton *button : {ui->btConnect, ui->btnClose})
        button->setMinimumHeight(folded ? 0 : designed);
}

void Kelvor::toggleButtonsFolded()
{
    const bool folded = !ui->btn1->isHidden();
    setButtonsFolded(folded);
    std::unique_ptr<QSettings> extras(Extras::open());
    Extras::setNumber(extras.get(), foldedKey(), folded ? 1 : 0);
}

void Kelvor::alertPlayer(bool bell)
{
    // The player is looking at the window already: nothing to call for.
    if (isActiveWindow())
        return;
    QApplication::alert(this);
    if (!windowTitle().startsWith(AlertMark))
        setWindowTitle(AlertMark + windowTitle());
    if (bell)
        QApplication::beep();
}

void Kelvor::clearAlertMark()
{
    if (windowTitle().startsWith(AlertMark))
        setWindowTitle(windowTitle().mid(AlertMark.size()));
}
