#pragma once

// Waits, on the X server itself, for a top-level window with a given title to be mapped.
// Watching MapNotify on the root window sees the moment the server maps it, without the
// half-second polling that "xdotool search --sync" does between tries.

// Qt before Xlib: Xlib's macros (Bool, None, ...) break Qt's headers.
#include <QElapsedTimer>
#include <QString>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

class XWindowWatch
{
public:
    XWindowWatch() : m_display(XOpenDisplay(nullptr))
    {
        if (m_display)
            XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    }
    ~XWindowWatch()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    XWindowWatch(const XWindowWatch &) = delete;
    XWindowWatch &operator=(const XWindowWatch &) = delete;

    Display *display() const { return m_display; }

    // Drops events that arrived before the measurement starts.
    void drain()
    {
        XSync(m_display, False);
        while (XPending(m_display)) {
            XEvent e;
            XNextEvent(m_display, &e);
        }
    }

    // Returns the window, or 0 after the timeout.
    Window waitMapped(const QString &title, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            while (XPending(m_display)) {
                XEvent e;
                XNextEvent(m_display, &e);
                if (e.type == MapNotify && titleOf(e.xmap.window) == title)
                    return e.xmap.window;
            }
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0)
                return 0;
            pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
            ::poll(&fd, 1, int(left));
        }
    }

private:
    QString titleOf(Window w) const
    {
        char *name = nullptr;
        QString title;
        if (XFetchName(m_display, w, &name) && name) {
            title = QString::fromUtf8(name);
            XFree(name);
        }
        return title;
    }

    Display *m_display;
};
