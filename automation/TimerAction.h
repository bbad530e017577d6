#pragma once

// A timer of the player's: commands every so many seconds, or once after them, while the
// connection stands.

#include <QMetaType>
#include <QString>

struct TimerAction {
    // Shorter periods are taken as this long, so a timer can never spin.
    static constexpr double MinimumSeconds = 0.1;
    // About 24 days: what a timer of the toolkit can count in milliseconds.
    static constexpr double MaximumSeconds = 2000000.0;

    double seconds = 60;
    bool repeat = true; // every `seconds`; otherwise once, `seconds` after connecting
    bool enabled = true;
    // Commands separated by ";" (CommandTemplate; $0 to $9 are empty here).
    QString commands;

    // The period in milliseconds, within the bounds above.
    int intervalMs() const;

    // Why the timer cannot be used, in German; empty when it is sound.
    QString problem() const;

    bool operator==(const TimerAction &o) const
    {
        return seconds == o.seconds && repeat == o.repeat && enabled == o.enabled && commands == o.commands;
    }
    bool operator!=(const TimerAction &o) const { return !(*this == o); }
};

Q_DECLARE_METATYPE(TimerAction)
