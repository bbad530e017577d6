#include "AccessFactory.h"

#include "Announcement.h"
#include "AnnouncementAccessible.h"
#include "CommandLineAccessible.h"
#include "QCmdWidget.h"

#include <QAccessible>

namespace AccessFactory
{

QAccessibleInterface *create(const QString &className, QObject *object)
{
    if (className == QLatin1String("QCmdWidget")) {
        if (auto *line = qobject_cast<QCmdWidget *>(object))
            return new CommandLineAccessible(line);
    } else if (className == QLatin1String("Announcement")) {
        if (auto *announcement = qobject_cast<Announcement *>(object))
            return new AnnouncementAccessible(announcement);
    }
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
