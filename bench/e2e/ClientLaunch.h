#pragma once

#include "bench/e2e/XWindowWatch.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Starts the built client on the X display, in the given working directory, and waits until
// its main window is mapped; gives it the input focus so synthetic keys reach it. Returns the
// window, or 0 when it did not show within 30 s.
inline Window launchClient(QProcess &client, const QString &binary, const QString &workDir,
                           XWindowWatch &watch)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(workDir);
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    watch.drain();
    client.start(binary, QStringList());
    const Window w = watch.waitMapped(QStringLiteral("Skarvenn Kelvor"), 30000);
    if (!w)
        return 0;
    Display *d = watch.display();
    XSync(d, False);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    return w;
}

// A private copy of the client in dir whose configuration already points at a game server on
// 127.0.0.1 at port. Returns the copy's path, or an empty text when it could not be made.
inline QString privateClient(const QString &dir, const QString &client, quint16 port)
{
    const QString binary = dir + QStringLiteral("/kelvor");
    if (!QFile::copy(client, binary))
        return QString();
    QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile config(dir + QStringLiteral("/Kelvor.kv"));
    if (!config.open(QIODevice::WriteOnly))
        return QString();
    config.write(
        QStringLiteral("[User]\naddress=127.0.0.1\nport=%1\ntls=0\nautologin=0\n").arg(port).toUtf8());
    return binary;
}
