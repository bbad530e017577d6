/*
 * Completes the configuration file at start-up: walks the table of known keys, writes a default
 * where a value is missing or empty, and leaves other values alone.
 */
#include "DefaultSettings.h"

#include "Config.h"

#include <QSettings>
#include <QUuid>

#include <memory>

void DefaultSettings()
{
    std::unique_ptr<QSettings> settings(Config::open());
    const char *group = nullptr;
    for (const Config::Entry &entry : Config::entries()) {
        // Compares addresses, not text: entries of one group share the same constant, so a group
        // is opened once per run of neighbouring entries.
        if (group != entry.group) {
            if (group)
                settings->endGroup();
            group = entry.group;
            settings->beginGroup(QString::fromLatin1(group));
        }
        if (settings->value(entry.name).toString() != QString())
            continue;
        QString value = entry.defaultValue;
        // The key has no fixed default: a random UUID without braces and hyphens leaves 32 hex
        // digits.
        if (entry.name == QLatin1String(Config::Key)) {
            value = QUuid::createUuid().toString();
            value.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
        }
        settings->setValue(entry.name, value);
    }
    if (group)
        settings->endGroup();
}
