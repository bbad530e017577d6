#pragma once

// A scripts folder in the test's own temporary directory, with a file for the variables
// beside it, as the program keeps them beside Kelvor.kv.

#include "tests/common/ScratchDir.h"

#include <QDir>
#include <QFile>
#include <QString>

class ScriptFolder
{
public:
    ScriptFolder() { QDir(scratch.path()).mkdir(QStringLiteral("scripts")); }

    bool isValid() const { return scratch.isValid(); }
    QString path() const { return scratch.filePath(QStringLiteral("scripts")); }
    QString varsFile() const { return scratch.filePath(QStringLiteral("Kelvor.vars.json")); }
    QString outside(const QString &name) const { return scratch.filePath(name); }

    // Writes a file below the folder (subfolders are made); false when it cannot.
    bool write(const QString &name, const QByteArray &content) const
    {
        const QString file = path() + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
    }

    // A table row's script as scripts/test.lua; an empty one writes nothing (and succeeds).
    bool writeTestScript(const QString &script) const
    {
        return script.isEmpty() || write(QStringLiteral("test.lua"), script.toUtf8());
    }

private:
    ScratchDir scratch;
};
