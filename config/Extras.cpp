#include "Extras.h"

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

QSettings *open()
{
    Config::protectPath(filePath(), false);
    auto *settings = new QSettings(filePath(), QSettings::IniFormat);
    settings->setIniCodec("UTF-8");
    return settings;
}

void preparePrivateFile()
{
    Config::protectPath(filePath(), true);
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
