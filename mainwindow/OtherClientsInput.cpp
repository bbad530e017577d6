/*
 * Lets one remembered menu switch decide both how the command line's keys behave and whether
 * Escape asks before quitting. An event filter on the quit entry catches its shortcut and swallows
 * it unless mayQuitOnEscape() agrees, which asks the player only while the switch is on and the
 * connection stands.
 */
#include "mainwindow/OtherClientsInput.h"

#include "config/Extras.h"
#include "input/CommandLineKeys.h"
#include "mainwindow/MenuSwitch.h"

#include <QAction>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

OtherClientsInput::OtherClientsInput(QWidget *window, QMenu *menu, QAction *before, QAction *quit,
                                     CommandLineKeys *keys, std::function<bool()> connected)
    : QObject(window), m_window(window), m_quit(quit), m_keys(keys), m_connected(std::move(connected)),
      m_switch(new MenuSwitch(menu, before, QStringLiteral("actionWieAndereClients"),
                              tr("Eingabe wie in &anderen Clients"),
                              Extras::key(Extras::GroupInput, Extras::LikeOtherClients), this))
{
    setObjectName(QStringLiteral("otherClientsInput"));
    // The switch does not emit switched() for the state it loads, so the starting value is handed
    // over here.
    m_keys->setLikeOtherClients(m_switch->isOn());
    connect(m_switch, &MenuSwitch::switched, this, [this](bool on) { m_keys->setLikeOtherClients(on); });
    connect(m_switch, &MenuSwitch::problem, this, &OtherClientsInput::problem);
    // The quit entry's Escape arrives as a shortcut event on the entry; a click in the menu
    // does not, and quits at once.
    m_quit->installEventFilter(this);
}

bool OtherClientsInput::isOn() const
{
    return m_switch->isOn();
}

QAction *OtherClientsInput::action() const
{
    return m_switch->action();
}

bool OtherClientsInput::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true stops the event before the entry sees it, so the entry is not triggered.
    if (watched == m_quit && event->type() == QEvent::Shortcut)
        return !mayQuitOnEscape();
    return false;
}

bool OtherClientsInput::mayQuitOnEscape()
{
    if (!isOn() || !m_connected())
        return true;
    // A second Escape while the question is open answers it; it is not a second question.
    if (m_asking)
        return false;
    // exec() runs its own event loop, so another Escape can re-enter this method before the box
    // closes; the flag has to be set before that.
    m_asking = true;
    QMessageBox box(QMessageBox::Question, tr("Kelvor beenden?"),
                    tr("Die Verbindung zum Spiel steht noch. Kelvor beenden?"), QMessageBox::NoButton,
                    m_window);
    box.setObjectName(QStringLiteral("quitQuestion"));
    QPushButton *quit = box.addButton(tr("Beenden"), QMessageBox::AcceptRole);
    quit->setObjectName(QStringLiteral("btnQuitYes"));
    QPushButton *stay = box.addButton(tr("Weiterspielen"), QMessageBox::RejectRole);
    stay->setObjectName(QStringLiteral("btnQuitNo"));
    box.setDefaultButton(quit);
    // Escape or closing the box counts as this button, so the comparison at the end gives false
    // and the program keeps running.
    box.setEscapeButton(stay);
    box.setAccessibleName(tr("Kelvor beenden?"));
    box.exec();
    m_asking = false;
    return box.clickedButton() == quit;
}
