#pragma once

#include <QString>

#include <array>

class QSettings;

// The configuration file "Kelvor.kv" beside the executable: one INI file with the groups
// "User" and "Buttons". Every component opens its own QSettings on it through open(); all
// key names come from here.
namespace Config {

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

// applicationDirPath() + "/Kelvor.kv"
QString filePath();

// A new settings object on the configuration file (INI format, UTF-8 codec). The file
// holds the game password in recoverable form, so it is created, and kept, readable and
// writable by its owner only.
QSettings *open();

// Creates the file with mode 0600 if it is missing, and narrows its mode to 0600 if not.
void protectFile();

} // namespace Config
