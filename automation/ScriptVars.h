#pragma once

// The variables of the player's scripts that survive a restart: the table kelvor.vars.
//
// Kept as JSON in a file of its own beside Kelvor.kv ("Kelvor.vars.json"), never in the
// scripts folder (writing there would reload the scripts). Strings, numbers, true and false
// are kept, and tables of them: a table whose keys are 1 to n as a list, any other by its
// text keys. Functions, keys that are neither text nor a list's, and tables nested deeper
// than MaxDepth are left out. The file is written whole to a temporary file that replaces
// the old one, so a crash in between never leaves half a file; a damaged file is put aside
// as "….defekt" and the variables begin empty, and the player is told.

#include <QJsonObject>
#include <QString>

struct lua_State;

class ScriptVars
{
public:
    static constexpr int MaxDepth = 16;
    static constexpr int MaxEntries = 100000;

    // Pushes a new table holding the values (needs a protected call: it allocates).
    static void push(lua_State *L, const QJsonObject &values);
    // The table at `index` as JSON. Allocates nothing in the state.
    static QJsonObject read(lua_State *L, int index);

    // The file and back; false with a German reason on failure (a missing file is empty and
    // no failure).
    static bool load(const QString &path, QJsonObject *values, QString *reason);
    static bool save(const QString &path, const QJsonObject &values, QString *reason);
};
