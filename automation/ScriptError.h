#pragma once

// What went wrong in a player's script, and the German line that tells the player.

#include <QString>

struct ScriptError {
    enum class Kind { None, Error, Budget, Memory };

    Kind kind = Kind::None;
    QString file; // the script's file name in the scripts folder ("heal.lua", "lib/util.lua")
    int line = 0; // 0 when not known
    QString text; // Lua's own words, without the place

    bool isError() const { return kind != Kind::None; }

    // Reads Lua's "file:line: text" form; where the message names no place, `file` and
    // `line` (where the failing action was made) are taken instead.
    static ScriptError fromMessage(Kind kind, const QString &message, const QString &file = QString(),
                                   int line = 0);

    // "Skriptfehler in heal.lua, Zeile 5: …", "Skript in heal.lua, Zeile 5 abgebrochen: …".
    QString german() const;
};
