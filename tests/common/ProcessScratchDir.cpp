// Linked into every test executable: from the moment its application object exists the
// process works in a temporary directory of its own, so a test binary run by hand from any
// directory never writes there, whatever the test itself forgets. Tests that write files
// still take a ScratchDir per test function, so each one starts in an empty directory.

#include "tests/common/ScratchDir.h"

#include <QCoreApplication>

namespace
{

ScratchDir *processDir = nullptr;

void leaveProcessScratchDir()
{
    delete processDir;
    processDir = nullptr;
}

void enterProcessScratchDir()
{
    processDir = new ScratchDir;
    if (!processDir->isValid())
        qFatal("cannot work in a temporary directory: %s", qPrintable(processDir->path()));
    qAddPostRoutine(leaveProcessScratchDir);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(enterProcessScratchDir)
