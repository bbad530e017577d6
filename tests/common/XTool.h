#pragma once

// Driving a real X server from outside, as a player would: xdotool for windows, keys and
// the mouse, numlockx and xset for the Num Lock state. Shared by every test that starts the
// built program under tools/x11-run.sh.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace XTool
{

// Runs a helper program to its end and returns its standard output, or a null array if it
// could not run, timed out, crashed or (without exitCode) ended with a code other than 0.
QByteArray run(const QString &program, const QStringList &args, int timeoutMs = 15000,
               int *exitCode = nullptr);

QByteArray xdotool(const QStringList &args, int timeoutMs = 15000);

// The id of the last visible window whose title matches the regular expression, once there
// is one; empty if none shows within the time.
QString findWindow(const QString &title, int timeoutMs = 20000);

// True once no visible window has a matching title any more.
bool waitWindowGone(const QString &title, int timeoutMs = 10000);

// The id of the window that has the input focus (empty if it cannot be asked).
QString focusedWindow();

// Gives the window the input focus. Without a window manager windowactivate fails; giving
// the focus directly is then what a window manager would do.
bool focusWindow(const QString &window);

// Presses the keys (xdotool names, e.g. "ctrl+s KP_8"), to the focused window or, with a
// window id, to that window.
bool key(const QString &keys, const QString &window = QString());
bool type(const QString &text);

// Num Lock as the X server sees it.
bool numLockIsOn();

// Switches Num Lock on (numlockx, or the Num Lock key where numlockx is missing) and waits
// until the X server reports it on. Xvfb resets its keyboard state whenever its last
// client has gone, so call it once the program under test is running.
bool switchNumLockOn();

} // namespace XTool
