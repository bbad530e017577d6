#include "config/DefaultSettings.h"

#include "config/Config.h"

#include <QSettings>
#include <QUuid>

#include <memory>

void DefaultSettings()
{
    std::unique_ptr<QSettings> settings(Config::open());
    for (const Config::Entry &entry : Config::entries()) {
        const Config::FullKey key{entry.group, entry.name};
        if (Config::text(settings.get(), key) != QString())
            continue;
        // A key that is there with an empty value and an empty default needs no write: a
        // complete file is left as it is (a file the player made read-only stays unwritten).
        if (entry.defaultValue.isEmpty() && entry.name != QLatin1String(Config::Key) &&
            Config::contains(settings.get(), key))
            continue;
        QString value = entry.defaultValue;
        if (entry.name == QLatin1String(Config::Key)) {
            value = QUuid::createUuid().toString();
            value.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
        }
        Config::setText(settings.get(), key, value);
    }
}
