#pragma once

// One group of the Extras file kept as an INI array of entries ("1\pattern=...", "2\...",
// "size=2"), as the rules, aliases and timers are stored: read by the entries' numbers,
// loaded forgivingly, and written back in order with what could not be used kept behind.
//
// Entries are read by their numbers, not up to "size", so one missing in the middle costs
// nothing but itself; the numbered ones come in their order, anything else after them by
// name. An entry that is not numbered, or that its kind cannot read, is kept aside as it
// was, so that nothing the player wrote by hand is thrown away by the program.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <vector>

class QSettings;

class NumberedGroup
{
public:
    // One entry's keys ("pattern", "enabled", ...) and their values as read.
    using Entry = QMap<QString, QVariant>;
    struct Item {
        QString name; // as in the file: "1", or whatever stands there instead
        bool numbered;
        Entry entry;
    };

    // Every entry of `group`. A value under a full key of `overrides` ("Regeln/1/pattern")
    // is taken from there instead of from the settings.
    static std::vector<Item> read(const QSettings *settings, const QString &group,
                                  const QMap<QString, QString> &overrides = {});

    // The entries that `fromEntry` reads, in their order. `kept` is then what is kept aside,
    // `problems` one German line per entry with a problem, naming it as `kind` ("Regel").
    // fromEntry fails with the reason when the entry is none of its kind and succeeds with
    // a reason when the entry has a problem.
    template <typename T, typename FromEntry>
    static QVector<T> load(const std::vector<Item> &items, const QString &kind, FromEntry fromEntry,
                           QVector<Entry> *kept, QStringList *problems);

    // Writes `group` anew: `entries` numbered from 1, then the kept ones as they were, then
    // "size". Nothing is synced.
    static void write(QSettings *settings, const QString &group,
                      const QVector<QMap<QString, QString>> &entries, const QVector<Entry> &kept);

    // A flag as stored: "1" or "0".
    static QString flagText(bool on);
    // The flag under `key`, where there is one; false with the German reason when it is
    // neither 0 nor 1 (`out` then stays as it was).
    static bool readFlag(const Entry &entry, const QString &key, bool *out, QString *reason);

private:
    static QString notNumbered(const QString &name);
    static QString skipped(const QString &kind, const QString &name, const QString &reason);
};

template <typename T, typename FromEntry>
QVector<T> NumberedGroup::load(const std::vector<Item> &items, const QString &kind, FromEntry fromEntry,
                               QVector<Entry> *kept, QStringList *problems)
{
    kept->clear();
    problems->clear();
    QVector<T> loaded;
    for (const Item &item : items) {
        T value;
        QString reason;
        if (!item.numbered)
            reason = notNumbered(item.name);
        if (item.numbered && fromEntry(item.entry, &value, &reason))
            loaded.append(value);
        else
            kept->append(item.entry);
        if (!reason.isEmpty())
            problems->append(skipped(kind, item.name, reason));
    }
    return loaded;
}
