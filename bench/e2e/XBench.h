#pragma once

// The start every X benchmark shares: its application object, the X display watched for the
// client's window (with XTest where keys are pressed), the stand-in game server's listener on
// loopback, and a private copy of the client whose configuration points at that server, in
// temporary directories of the benchmark's own. A step that fails says why, under the
// benchmark's name, and returns false; main() then ends with status 1.

#include "bench/e2e/ClientLaunch.h"
#include "bench/e2e/Flood.h"
#include "bench/e2e/XWindowWatch.h"

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <X11/extensions/XTest.h>

class XBench
{
public:
    XBench(const char *name, int &argc, char **argv)
        : m_app(argc, argv), m_argc(argc), m_argv(argv), m_name(name)
    {
    }

    XBench(const XBench &) = delete;
    XBench &operator=(const XBench &) = delete;

    // Says what went wrong; returns main()'s status for a failed run.
    int fail(const char *what) const
    {
        std::fprintf(stderr, "%s: %s\n", m_name, what);
        return 1;
    }

    // The whole number given as argument `index` of the command line, at least `least`;
    // `fallback` where the command line ends before it.
    int number(int index, int fallback, int least) const
    {
        return m_argc > index ? std::max(least, std::atoi(m_argv[index])) : fallback;
    }

    // The X display, and with `keys` its XTest extension for synthetic key presses. `how`
    // says how to run the benchmark when there is no display.
    bool openDisplay(bool keys, const char *how = "run under tools/x11-run.sh")
    {
        if (!m_watch.display())
            return tell(QStringLiteral("no X display (%1)").arg(QLatin1String(how)));
        int ev, err, major, minor;
        if (keys && !XTestQueryExtension(m_watch.display(), &ev, &err, &major, &minor))
            return tell(QStringLiteral("the X server has no XTest"));
        return true;
    }

    // The stand-in server's listener, and the private copy of `client` pointed at it.
    bool openServer(const QString &client = QStringLiteral(KELVOR_BINARY))
    {
        if (!m_listener.open())
            return tell(QStringLiteral("cannot listen on loopback"));
        return makeClient(m_listener.port, client);
    }

    // The private copy of `client` pointed at a server on 127.0.0.1 at `port`.
    bool makeClient(quint16 port, const QString &client = QStringLiteral(KELVOR_BINARY))
    {
        m_binary = privateClient(m_binDir.path(), client, port);
        if (m_binary.isEmpty())
            return tell(QStringLiteral("cannot make a private copy of the client"));
        return true;
    }

    Display *display() const { return m_watch.display(); }
    XWindowWatch &watch() { return m_watch; }
    const flood::Listener &listener() const { return m_listener; }
    // The private copy of the client and the directory it lives in (with its configuration).
    const QString &binary() const { return m_binary; }
    QString binDir() const { return m_binDir.path(); }
    // The working directory the client is started in (its logs land there).
    QString workDir() const { return m_workDir.path(); }

private:
    bool tell(const QString &what) const
    {
        fail(qPrintable(what));
        return false;
    }

    QCoreApplication m_app;
    // What the application object left of the command line (it takes Qt's own options out).
    int &m_argc;
    char **m_argv;
    const char *m_name;
    XWindowWatch m_watch;
    flood::Listener m_listener;
    QTemporaryDir m_binDir;
    QTemporaryDir m_workDir;
    QString m_binary;
};
