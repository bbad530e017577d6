#pragma once

#include <QString>
#include <QStringList>

#include <array>

class QSettings;

// The configuration file "Kelvor.kv" beside the executable: one INI file with the groups
// "User" and "Buttons". Every component opens its own QSettings on it through open(); all
// key names come from here.
namespace Config
{

inline constexpr char GroupUser[] = "User";
inline constexpr char GroupButtons[] = "Buttons";

inline constexpr char Mode[] = "mode";
inline constexpr char Address[] = "address";
inline constexpr char Port[] = "port";
inline constexpr char Tls[] = "tls";
inline constexpr char Autologin[] = "autologin";
inline constexpr char Login[] = "login";
inline constexpr char Pass[] = "pass";
inline constexpr char Key[] = "key";

struct Entry {
    const char *group;
    QString name;
    QString defaultValue; // for "key" the default is generated, see DefaultSettings()
};

// All 28 keys in the order in which DefaultSettings() completes them.
const std::array<Entry, 28> &entries();

// "button<n>text" and "button<n>cmd", n from 1 to 10.
QString buttonTextKey(int n);
QString buttonCmdKey(int n);

// A key by its full name: group and name. Reads and writes go through the accessors below,
// which address the key by its full path; no settings object of the program ever has a group
// open, so no caller depends on, or disturbs, another's group.
struct FullKey {
    const char *group;
    QString name;
};

FullKey userKey(const char *name); // a key of group "User", e.g. userKey(Config::Mode)
FullKey buttonText(int n);
FullKey buttonCmd(int n);

// Whether the key is in the file at all (with any value, the empty one included).
bool contains(const QSettings *settings, const FullKey &key);
// The stored value as text; a missing key reads as the empty text.
QString text(const QSettings *settings, const FullKey &key);
// The stored value converted to an integer; a missing or non-numeric value reads as 0.
int number(const QSettings *settings, const FullKey &key);
void setText(QSettings *settings, const FullKey &key, const QString &value);
// Stored as an integer; in the file it is the same decimal text.
void setNumber(QSettings *settings, const FullKey &key, int value);

// applicationDirPath() + "/Kelvor.kv"
QString filePath();

// A new settings object on the configuration file (INI format, UTF-8 codec). The file
// holds the game password in recoverable form, so it is created, and kept, readable and
// writable by its owner only.
QSettings *open();

// Creates the file with mode 0600 if it is missing. An existing regular file loses the rights
// of group and others and keeps its owner's; anything else at that path is left alone.
void protectFile();

// A settings file is read whole into memory, so none is read past this size (1 MiB; the
// program's own files stay far below it).
inline constexpr qint64 MaxSettingsFile = 1 << 20;

// The same for any settings file of the program, whose INI groups are `groups`; with create
// false a missing file stays missing. A symbolic link in its place is followed when the file
// it leads to holds settings of ours (that file is then kept owner-only) and refused when it
// holds anything else; a file (or a link's file) larger than MaxSettingsFile is refused as
// well: false means the path must not be read or written.
bool protectPath(const QString &path, bool create, const QStringList &groups = QStringList());

// A settings object on a settings file of the program (see protectPath). For a refused path
// the settings live in a private stand-in file for this run, and the refusal is noted for
// takeNotices().
QSettings *openSettings(const QString &path, bool create, const QStringList &groups);

// A German message about a settings file for the player, to be told with the next
// takeNotices().
void addNotice(const QString &message);

// The German messages about settings files since the last call: refused files (each told
// once per run) and those of addNotice().
QStringList takeNotices();

} // namespace Config
