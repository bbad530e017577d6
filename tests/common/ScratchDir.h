#pragma once

// A temporary directory the process works in for as long as the object lives. Whatever
// directory a test is started from (a player's game directory, say), everything the code
// under test writes relative to the working directory, such as the session logs in logs/,
// lands here and is removed with it; the previous working directory comes back afterwards.

#include <QDir>
#include <QString>
#include <QTemporaryDir>

class ScratchDir
{
public:
    ScratchDir() : previous(QDir::currentPath()) { entered = dir.isValid() && QDir::setCurrent(dir.path()); }

    // Leaves first: the next test must not start inside a removed directory.
    ~ScratchDir()
    {
        if (entered && !QDir::setCurrent(previous))
            QDir::setCurrent(QDir::tempPath());
    }

    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    // False if the directory could not be made or entered; the working directory is then
    // unchanged.
    bool isValid() const { return entered; }
    QString path() const { return dir.path(); }
    QString filePath(const QString &name) const { return dir.filePath(name); }

private:
    QTemporaryDir dir;
    QString previous;
    bool entered = false;
};
