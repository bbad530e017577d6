/*
 * Converts the script variables between Lua tables and JSON, and keeps the JSON on disk. On the
 * way in, load fills a QJsonObject and push builds a new table from it, calling pushValue and
 * pushArray in turn for nested values. On the way out, read walks a table with one Reader, whose
 * entry count is shared by all nesting levels, and save writes an object to the file. The two
 * halves do not call each other, so the caller joins them.
 */
#include "automation/ScriptVars.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <lua.hpp>

#include <cmath>

namespace
{

void pushValue(lua_State *L, const QJsonValue &value);

void pushArray(lua_State *L, const QJsonArray &array)
{
    lua_createtable(L, int(array.size()), 0);
    lua_Integer i = 0;
    for (const QJsonValue &v : array) {
        // Skipped without advancing i, so [1, null, 3] becomes {1, 3} and the Lua sequence has no
        // hole.
        if (v.isNull() || v.isUndefined())
            continue;
        pushValue(L, v);
        lua_rawseti(L, -2, ++i);
    }
}

void pushValue(lua_State *L, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        lua_pushboolean(L, value.toBool());
        break;
    case QJsonValue::Double: {
        // 3.0 becomes the integer 3, while 2.5 stays a float. The bound is 2^53: below it a double
        // holds every whole number exactly, and the cast to lua_Integer stays in range.
        const double d = value.toDouble();
        // JSON has one kind of number; whole numbers come back as Lua's integers.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9007199254740992.0)
            lua_pushinteger(L, lua_Integer(d));
        else
            lua_pushnumber(L, d);
        break;
    }
    case QJsonValue::String: {
        const QByteArray utf8 = value.toString().toUtf8();
        lua_pushlstring(L, utf8.constData(), std::size_t(utf8.size()));
        break;
    }
    case QJsonValue::Array:
        pushArray(L, value.toArray());
        break;
    case QJsonValue::Object:
        ScriptVars::push(L, value.toObject());
        break;
    default:
        lua_pushnil(L);
    }
}

struct Reader {
    lua_State *L;
    int entries = 0;

    // False means the value has no JSON form here (a function, NaN, an infinity, a table too
    // deep), and the caller leaves the entry out.
    bool value(int index, int depth, QJsonValue *out)
    {
        switch (lua_type(L, index)) {
        case LUA_TBOOLEAN:
            *out = bool(lua_toboolean(L, index));
            return true;
        case LUA_TNUMBER:
            if (lua_isinteger(L, index))
                *out = double(lua_tointeger(L, index));
            else if (std::isfinite(lua_tonumber(L, index)))
                *out = lua_tonumber(L, index);
            else
                return false;
            return true;
        case LUA_TSTRING: {
            std::size_t length = 0;
            const char *text = lua_tolstring(L, index, &length);
            *out = QString::fromUtf8(text, int(length));
            return true;
        }
        case LUA_TTABLE:
            // The outermost table has depth 1, so one at depth 16 keeps its plain values but loses
            // its subtables. This also ends the recursion on a table that contains itself.
            if (depth >= ScriptVars::MaxDepth || !lua_checkstack(L, 4))
                return false;
            *out = table(lua_absindex(L, index), depth + 1);
            return true;
        default:
            return false;
        }
    }

    // The index must be absolute, because the keys and values pushed during the walk would shift a
    // relative one.
    QJsonValue table(int index, int depth)
    {
        // A list when its keys are exactly 1 to n.
        const lua_Unsigned n = lua_rawlen(L, index);
        lua_Unsigned count = 0;
        bool list = true;
        lua_pushnil(L);
        while (lua_next(L, index)) {
            ++count;
            if (!lua_isinteger(L, -2) || lua_tointeger(L, -2) < 1 || lua_Unsigned(lua_tointeger(L, -2)) > n)
                list = false;
            lua_pop(L, 1);
        }
        // Keys are distinct, so n integer keys within 1 to n fill the range. {10, 20, x = 1} has n
        // = 2 but count = 3 and is read as an object that keeps only x. An empty table becomes an
        // object too.
        if (list && count == n && n > 0) {
            QJsonArray array;
            for (lua_Unsigned i = 1; i <= n && entries < ScriptVars::MaxEntries; ++i) {
                lua_rawgeti(L, index, lua_Integer(i));
                QJsonValue v;
                // A dropped element leaves no gap: {1, print, 3} becomes [1, 3].
                if (value(-1, depth, &v)) {
                    array.append(v);
                    ++entries;
                }
                lua_pop(L, 1);
            }
            return array;
        }
        QJsonObject object;
        lua_pushnil(L);
        while (lua_next(L, index)) {
            // The type is tested first because lua_tolstring would turn a number key into a string
            // in place, which confuses lua_next.
            if (lua_type(L, -2) == LUA_TSTRING && entries < ScriptVars::MaxEntries) {
                std::size_t length = 0;
                const char *key = lua_tolstring(L, -2, &length);
                QJsonValue v;
                if (value(-1, depth, &v)) {
                    object.insert(QString::fromUtf8(key, int(length)), v);
                    ++entries;
                }
            }
            lua_pop(L, 1);
        }
        return object;
    }
};

} // namespace

void ScriptVars::push(lua_State *L, const QJsonObject &values)
{
    lua_createtable(L, 0, int(values.size()));
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.value().isNull() || it.value().isUndefined())
            continue;
        const QByteArray key = it.key().toUtf8();
        lua_pushlstring(L, key.constData(), std::size_t(key.size()));
        pushValue(L, it.value());
        lua_rawset(L, -3);
    }
}

QJsonObject ScriptVars::read(lua_State *L, int index)
{
    if (lua_type(L, index) != LUA_TTABLE || !lua_checkstack(L, 8))
        return {};
    Reader reader{L};
    const QJsonValue v = reader.table(lua_absindex(L, index), 1);
    if (v.isObject())
        return v.toObject();
    // A list at the top is kept under its positions' names.
    QJsonObject object;
    // {5, 6} gives {"1": 5, "2": 6}, as the result has to be an object.
    const QJsonArray array = v.toArray();
    for (int i = 0; i < array.size(); ++i)
        object.insert(QString::number(i + 1), array.at(i));
    return object;
}

bool ScriptVars::load(const QString &path, QJsonObject *values, QString *reason)
{
    *values = QJsonObject();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = QStringLiteral("%1 kann nicht gelesen werden: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // Kept aside, so the next save does not throw away what may still be mended by hand.
        file.close();
        const QString aside = path + QStringLiteral(".defekt");
        // QFile::rename does not overwrite, so an older copy must go first; only the latest
        // damaged file is kept.
        QFile::remove(aside);
        const bool kept = QFile::rename(path, aside);
        *reason = QStringLiteral("%1 ist beschädigt (Stelle %2), die Skriptvariablen beginnen leer%3")
                      .arg(path)
                      .arg(error.offset)
                      .arg(kept ? QStringLiteral("; die Datei liegt jetzt unter %1").arg(aside) : QString());
        return false;
    }
    *values = doc.object();
    return true;
}

bool ScriptVars::save(const QString &path, const QJsonObject &values, QString *reason)
{
    QSaveFile file(path);
    // The old file is replaced only in commit(), which is not reached when opening or writing
    // fails.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(values).toJson()) < 0 ||
        !file.commit()) {
        *reason = QStringLiteral("%1 kann nicht geschrieben werden: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
