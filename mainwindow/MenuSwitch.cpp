/*
 * Ties a checkable menu entry to one number in the extras file: the constructor loads the state,
 * and each later toggle is written back, its problems told, and only then announced through
 * switched().
 */
#include "mainwindow/MenuSwitch.h"

#include "config/Extras.h"

#include <QAction>
#include <QMenu>
#include <QSettings>

#include <memory>

MenuSwitch::MenuSwitch(QMenu *menu, QAction *before, const QString &objectName, const QString &text,
                       const Config::FullKey &key, QObject *parent)
    : QObject(parent), m_action(new QAction(text, menu)), m_key(key)
{
    m_action->setObjectName(objectName);
    m_action->setCheckable(true);
    {
        std::unique_ptr<QSettings> extras(Extras::open());
        m_action->setChecked(Config::number(extras.get(), key) == 1);
    }
    menu->insertAction(before, m_action);
    // Connected after loading, so that loading never writes the file.
    connect(m_action, &QAction::toggled, this, [this, text](bool on) {
        std::unique_ptr<QSettings> extras(Extras::open());
        const bool saved = Extras::setNumber(extras.get(), m_key, on ? 1 : 0);
        for (const QString &notice : Config::takeNotices())
            emit problem(notice);
        if (!saved)
            emit problem(Extras::notSaved(tr("Die Einstellung „%1“").arg(text)));
        // Emitted after a failed save too: the entry keeps the state the player chose and
        // listeners follow it, though the file may still hold the old one.
        emit switched(on);
    });
}

bool MenuSwitch::isOn() const
{
    return m_action->isChecked();
}
