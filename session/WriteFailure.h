#pragma once

// Why writing a file of the player's failed, in German, from the error number of the call.

#include <QString>

// The wording every file the program writes for the player shares (the session log, the saved
// evening): a full disk, a file too big, no permission, a read-only disk, a missing folder.
// Each file adds its own words for what only it can meet.
class WriteFailure
{
public:
    // The reason for `error` (an errno value) as the player reads it; `otherwise` for an error
    // without words of its own.
    static QString reason(int error, const QString &otherwise);
};
