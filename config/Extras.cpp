#include "config/Extras.h"

#include <QCoreApplication>
#include <QSettings>

namespace Extras
{

Config::FullKey key(const char *group, const char *name)
{
    return Config::FullKey{group, QString::fromLatin1(name)};
}

QString filePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Kelvor.extras.kv");
}

namespace
{

QStringList groups()
{
    return {QString::fromLatin1(GroupView), QString::fromLatin1(GroupRules),
            QString::fromLatin1(GroupSpeech)};
}

} // namespace

QSettings *open()
{
    return Config::openSettings(filePath(), false, groups());
}

void preparePrivateFile()
{
    Config::protectPath(filePath(), true, groups());
}

void setText(QSettings *settings, const Config::FullKey &k, const QString &value)
{
    preparePrivateFile();
    Config::setText(settings, k, value);
}

void setNumber(QSettings *settings, const Config::FullKey &k, int value)
{
    preparePrivateFile();
    Config::setNumber(settings, k, value);
}

} // namespace Extras
