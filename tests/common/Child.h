#pragma once

// The widget (or other child object) a test works with, found by its object name. A missing
// one ends the test run with its name: every later step would only fail less clearly.

#include <QObject>
#include <QString>

template <typename T> T *child(const QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

template <typename T> T *child(const QObject &parent, const char *name)
{
    return child<T>(&parent, name);
}
