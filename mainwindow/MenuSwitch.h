#pragma once

// A switch in a menu that the program remembers in Kelvor.extras.kv.

#include "config/Config.h"

#include <QObject>
#include <QString>

class QAction;
class QMenu;

// A checkable entry put into `menu` in front of `before` (at the end without one), checked at
// start when the file holds "1" under its key. The player's toggling is saved at once; a save
// that fails, or has something to say about the file, is told through problem().
class MenuSwitch : public QObject
{
    Q_OBJECT

public:
    // `what` names the setting in a sentence for the player ("Die Einstellung „…“").
    MenuSwitch(QMenu *menu, QAction *before, const QString &objectName, const QString &text,
               const Config::FullKey &key, QObject *parent);

    bool isOn() const;
    QAction *action() const { return m_action; }

signals:
    // The player switched it; saved (or problem() told why not).
    void switched(bool on);
    void problem(const QString &message);

private:
    QAction *m_action;
    Config::FullKey m_key;
};
