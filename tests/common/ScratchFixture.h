#pragma once

// The set-up most window and session tests take per test function: an empty temporary working
// directory with a logs/ folder (where the session logs go), and the settings files beside the
// test executable as a first start leaves them: Kelvor.kv complete with its defaults, no
// Kelvor.extras.kv. Used from init() and cleanup():
//
//     void init() { QVERIFY(m_scratch.enter()); }
//     void cleanup() { m_scratch.leave(); }

#include "config/Extras.h"
#include "tests/common/ConfigFile.h"
#include "tests/common/ScratchDir.h"

#include <QDir>
#include <QFile>

#include <memory>

class ScratchFixture
{
public:
    // False if the directory could not be made, entered or given its logs/ folder.
    bool enter()
    {
        m_dir = std::make_unique<ScratchDir>();
        if (!m_dir->isValid() || !QDir().mkpath(m_dir->filePath(QStringLiteral("logs"))))
            return false;
        ConfigFile::reset();
        QFile::remove(Extras::filePath());
        return true;
    }

    // Back to the directory the test started in; the scratch directory goes with everything in
    // it. Whatever the test built on top (a window, a server) must be gone first.
    void leave() { m_dir.reset(); }

    QString path() const { return m_dir ? m_dir->path() : QString(); }
    QString filePath(const QString &name) const { return m_dir ? m_dir->filePath(name) : QString(); }

private:
    std::unique_ptr<ScratchDir> m_dir;
};
