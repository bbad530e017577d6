#pragma once

// The second settings file, "Kelvor.extras.kv" beside Kelvor.kv: what the player sets for the
// features beyond the classic client (rules, own commands shown, folded macro rows, speech).
//
// Kelvor.kv keeps exactly its two groups and 28 keys, so a configuration file that other
// installations or backups rely on never changes shape. This file is created only when the
// player first changes one of its settings (a fresh start writes nothing new), readable and
// writable by its owner only. It is an INI file with the "UTF-8" codec like Kelvor.kv, and
// QSettings replaces it atomically (a temporary file renamed over it) on every save.

#include "config/Config.h"

#include <QString>

class QSettings;

namespace Extras
{

// Groups
inline constexpr char GroupView[] = "Anzeige";   // how the window shows things
inline constexpr char GroupRules[] = "Regeln";   // the player's rules (an INI array)
inline constexpr char GroupSpeech[] = "Sprache"; // speech and screen-reader settings

// Keys of group "Anzeige"
inline constexpr char EchoCommands[] = "echo";    // "1": own commands appear in the console
inline constexpr char FoldedButtons[] = "folded"; // "1": the two macro rows are folded away

// Keys of group "Sprache"
inline constexpr char AnnounceText[] = "ansage";  // "0": new game text is not announced (default on)
inline constexpr char SelfVoicing[] = "vorlesen"; // "1": our own voice reads the game text (default off)
inline constexpr char SpeechRate[] = "tempo";     // characters per second the speech manages (default 20)

// A key of this file by group and name; read and written with Config's accessors
// (Config::text, Config::number) and Extras::setText / Extras::setNumber below.
Config::FullKey key(const char *group, const char *name);

// applicationDirPath() + "/Kelvor.extras.kv"
QString filePath();

// A new settings object on the file. Nothing is created by opening it.
QSettings *open();

// Writes one value; the first write creates the file owner-only before QSettings fills it.
void setText(QSettings *settings, const Config::FullKey &key, const QString &value);
void setNumber(QSettings *settings, const Config::FullKey &key, int value);

// Before QSettings writes the file by other means (arrays, removals): makes sure it exists
// owner-only.
void preparePrivateFile();

} // namespace Extras
