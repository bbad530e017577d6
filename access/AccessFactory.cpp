/*
 * Chooses an accessible interface by the class name Qt passes in, and registers that choice with
 * Qt. Qt asks with the object's own class name first and then with those of its base classes, so a
 * subclass without a branch here can still reach the branch of its base.
 */
#include "access/AccessFactory.h"

#include "access/Announcement.h"
#include "access/AnnouncementAccessible.h"
#include "access/ComboBoxAccessible.h"
#include "access/MenuItemAccessible.h"
#include "access/OutputAccessible.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QTextEdit>

namespace AccessFactory
{

QAccessibleInterface *create(const QString &className, QObject *object)
{
    if (className == QLatin1String("QCmdWidget") || className == QLatin1String("QComboBox")) {
        if (auto *box = qobject_cast<QComboBox *>(object))
            return new ComboBoxAccessible(box);
    } else if (className == QLatin1String("QTextConsole") || className == QLatin1String("QReadingPane")) {
        if (auto *view = qobject_cast<QTextEdit *>(object))
            return new OutputAccessible(view);
    } else if (className == QLatin1String("QAction")) {
        // Entries of menus and the menu bar; an action shown nowhere has none.
        if (auto *action = qobject_cast<QAction *>(object)) {
            if (QWidget *owner = MenuItemAccessible::ownerOf(action))
                return new MenuItemAccessible(owner, action);
        }
    } else if (className == QLatin1String("Announcement")) {
        if (auto *announcement = qobject_cast<Announcement *>(object))
            return new AnnouncementAccessible(announcement);
    }
    // Null declines this name, and Qt goes on to its other factories and the base class names. A
    // failed cast ends here too.
    return nullptr;
}

void install()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QAccessible::installFactory(&create);
}

} // namespace AccessFactory
