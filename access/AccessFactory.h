#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

// The accessible interfaces of this program's own classes: the command line
// (CommandLineAccessible) and the announcements (AnnouncementAccessible). Every other class
// keeps Qt's.
namespace AccessFactory
{

QAccessibleInterface *create(const QString &className, QObject *object);

// Registers create() with Qt (once per process).
void install();

} // namespace AccessFactory
