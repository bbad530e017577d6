#pragma once

// The switch "Eingabe wie in anderen Clients": the command line's keys as other game clients
// have them, and a question before Escape quits while the game is connected.

#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QWidget;
class CommandLineKeys;
class MenuSwitch;

// Off by default, and then nothing differs from the classic client. On: the command line's
// Up, Return and Tab as CommandLineKeys describes them, and Escape (the quit entry's key, or an
// Escape the window gets itself) asks "Kelvor beenden?" while `connected` says the game is
// connected; "Beenden" (Return) quits, "Weiterspielen" (Escape) does not. The menu entry
// "Beenden" and the quit button quit at once as always.
class OtherClientsInput : public QObject
{
    Q_OBJECT

public:
    // The entry goes into `menu` in front of `before`; `quit` is the window's quit entry,
    // whose key is Escape.
    OtherClientsInput(QWidget *window, QMenu *menu, QAction *before, QAction *quit, CommandLineKeys *keys,
                      std::function<bool()> connected);

    bool isOn() const;
    QAction *action() const;

    // For an Escape that is to quit: true when quitting may go ahead (the switch is off, the
    // game is not connected, or the player said so).
    bool mayQuitOnEscape();

signals:
    void problem(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    QAction *m_quit;
    CommandLineKeys *m_keys;
    std::function<bool()> m_connected;
    MenuSwitch *m_switch;
    bool m_asking = false;
};
