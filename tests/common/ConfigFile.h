#pragma once

// Small helpers around the real configuration file beside the test executable. Every read
// and write goes through a settings object of its own, as a second component of the program
// would, so the tests see exactly what the dialogs have stored.

#include "config/Config.h"
#include "config/DefaultSettings.h"

#include <QFile>
#include <QSettings>
#include <QVariant>

#include <memory>

namespace ConfigFile
{

// Starts from no file at all, then completes it as start-up does.
inline void reset()
{
    QFile::remove(Config::filePath());
    DefaultSettings();
}

inline QVariant read(const char *group, const QString &key)
{
    std::unique_ptr<QSettings> s(Config::open());
    s->beginGroup(QString::fromLatin1(group));
    const QVariant value = s->value(key);
    s->endGroup();
    return value;
}

inline bool contains(const char *group, const QString &key)
{
    std::unique_ptr<QSettings> s(Config::open());
    s->beginGroup(QString::fromLatin1(group));
    const bool found = s->contains(key);
    s->endGroup();
    return found;
}

// Written and synchronised to disk before returning.
inline void write(const char *group, const QString &key, const QVariant &value)
{
    std::unique_ptr<QSettings> s(Config::open());
    s->beginGroup(QString::fromLatin1(group));
    s->setValue(key, value);
    s->endGroup();
}

inline void writeMode(const QString &mode)
{
    write(Config::GroupUser, QString::fromLatin1(Config::Mode), mode);
}

inline QByteArray bytes()
{
    QFile file(Config::filePath());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

} // namespace ConfigFile
