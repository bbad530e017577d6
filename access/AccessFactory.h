#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

// The accessible interfaces Qt's own do not do right here: combo boxes, the command line
// above all (ComboBoxAccessible), the output views (OutputAccessible), menu entries
// (MenuItemAccessible) and the announcements
// (AnnouncementAccessible). Every other class keeps Qt's.
namespace AccessFactory
{

QAccessibleInterface *create(const QString &className, QObject *object);

// Registers create() with Qt (once per process).
void install();

} // namespace AccessFactory
